#include <gtest/gtest.h>

#include <string>

#include "percent/safe_name.hpp"

namespace {

using quilo::percent::safe_name;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct NameCase {
  const char* name;
  std::string input;
  std::string expected;
};

class SafeName : public testing::TestWithParam<NameCase> {};

TEST_P(SafeName, Cleans) { EXPECT_EQ(safe_name(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Forbidden, SafeName,
                         testing::Values(NameCase{"slash_and_colon", "a/b:c.txt", "a_b_c.txt"},
                                         NameCase{"every_punctuation", "\"*/:<>?\\|x", "_________x"},
                                         NameCase{"c0_controls",
                                                  std::string("a\0b\x1f"
                                                              "c",
                                                              5),
                                                  "a_b_c"},
                                         NameCase{"del_and_c1_controls",
                                                  "a\x7f"
                                                  "b\xC2\x80"
                                                  "c\xC2\x9F"
                                                  "d",
                                                  "a_b_c_d"},
                                         NameCase{"just_after_c1_stays",
                                                  "a\xC2\xA0"
                                                  "b",
                                                  "a\xC2\xA0"
                                                  "b"},
                                         NameCase{"letters_and_symbols_stay", "caff\xC3\xA8 \xE2\x82\xAC.pdf",
                                                  "caff\xC3\xA8 \xE2\x82\xAC.pdf"},
                                         NameCase{"no_path_climb", "../../etc/passwd", "_.._etc_passwd"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Ends, SafeName,
    testing::Values(NameCase{"empty", "", "file"}, NameCase{"blanks_only", "   ", "file"},
                    NameCase{"dots_only", "...", "file"},
                    NameCase{"leading_blanks_and_dot", "  .hidden", "hidden"},
                    NameCase{"unicode_blanks_trimmed", "\xE3\x80\x80name\xC2\xA0", "name"},
                    NameCase{"dot_blank_dot_never_leads", ". .x", "x"},
                    NameCase{"dot_ideographic_blank_dot", ".\xE3\x80\x80.x", "x"},
                    NameCase{"tab_becomes_underscore_first", "\tx", "_x"},
                    NameCase{"trailing_dots_and_spaces", "report. . ", "report"},
                    NameCase{"a_dot_uncovers_a_unicode_blank", "report\xC2\xA0. ", "report"},
                    NameCase{"inner_dots_stay", "a..b", "a..b"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    Length, SafeName,
    testing::Values(
        NameCase{"ascii_300_keeps_200", repeat("a", 300), repeat("a", 200)},
        NameCase{"counts_code_points_not_bytes", repeat("\xC3\xA8", 250), repeat("\xC3\xA8", 200)},
        NameCase{"cut_then_trailing_dots_go", repeat("a", 199) + "..b", repeat("a", 199)},
        NameCase{"device_prefix_may_make_201", "con." + repeat("x", 196) + "zz", "_con." + repeat("x", 196)}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(Devices, SafeName,
                         testing::Values(NameCase{"con_txt", "con.txt", "_con.txt"},
                                         NameCase{"aux", "Aux", "_Aux"},
                                         NameCase{"com1_log", "com1.log", "_com1.log"},
                                         NameCase{"lpt_superscript_two", "lpt\xC2\xB2", "_lpt\xC2\xB2"},
                                         NameCase{"nul_blank_before_dot", "NUL .txt", "_NUL .txt"},
                                         NameCase{"conin_dollar", "conin$", "_conin$"},
                                         NameCase{"conout_dollar_ext", "CONOUT$.x", "_CONOUT$.x"},
                                         NameCase{"prn_tar_gz", "prn.tar.gz", "_prn.tar.gz"},
                                         NameCase{"com0_stays", "COM0", "COM0"},
                                         NameCase{"com10_stays", "COM10", "COM10"},
                                         NameCase{"console_stays", "console.txt", "console.txt"},
                                         NameCase{"non_ascii_case_stays", "\xC4\x8Con", "\xC4\x8Con"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(SafeName, InvalidUtf8ReadsAsReplacement) {
  EXPECT_EQ(safe_name("a\xFF"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
