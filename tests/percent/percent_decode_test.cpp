#include <gtest/gtest.h>

#include <string>

#include "percent/percent.hpp"

namespace {

using quilo::percent::percent_decode;

struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;
};

class PercentDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(PercentDecode, Decodes) { EXPECT_EQ(percent_decode(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PercentDecode,
    testing::Values(
        DecodeCase{"space", "a%20b", "a b"}, DecodeCase{"lower_and_upper_hex", "%2f%2F", "//"},
        DecodeCase{"percent_at_end", "50%", "50%"}, DecodeCase{"percent_with_one_char", "a%4", "a%4"},
        DecodeCase{"percent_not_hex", "%zz1", "%zz1"},
        DecodeCase{"percent_half_hex_keeps_following", "%4g%41", "%4gA"},
        DecodeCase{"percent_before_valid_escape", "%%41", "%A"}, DecodeCase{"plus_stays", "a+b", "a+b"},
        DecodeCase{"two_byte_letter", "%C3%A8", "\xC3\xA8"}, DecodeCase{"lone_ff", "%FF", "\xEF\xBF\xBD"},
        DecodeCase{"truncated_sequence_then_ascii", "%E2%82x", "\xEF\xBF\xBDx"},
        DecodeCase{"surrogate_is_invalid", "%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"overlong_is_invalid", "%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        DecodeCase{"four_byte", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        DecodeCase{"nul_is_decoded", "a%00b", std::string("a\0b", 3)},
        DecodeCase{"raw_invalid_byte", "\xFF", "\xEF\xBF\xBD"}, DecodeCase{"empty", "", ""}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
