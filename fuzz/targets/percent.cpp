// percent_decode and safe_name on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "percent/percent.hpp"
#include "percent/safe_name.hpp"
#include "percent/utf8.hpp"

namespace {

using quilo::fuzz::check;
using namespace quilo::percent;

// Feeds the same raw bytes to the percent decoder and to the file name cleaner and checks what
// each promises. The helpers supply the yardsticks: a UTF-8 test that decodes to code points and
// encodes back, an encoder that escapes each byte, and a white space test on code points.
bool valid_utf8(std::string_view text) { return encode_code_points(decode_code_points(text)) == text; }

std::string encode_every_byte(std::string_view text) {
  std::string out;
  // The byte must be unsigned: a signed char from 0x80 up would give a negative index below. Byte
  // 0xAB comes out as "%Ab", which mixes both cases.
  for (unsigned char byte : text) {
    out += '%';
    out += "0123456789ABCDEF"[byte >> 4];
    out += "0123456789abcdef"[byte & 15];  // either case decodes
  }
  return out;
}

bool white(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::string decoded = percent_decode(input);
  check(valid_utf8(decoded), "percent_decode answers UTF-8");
  // U+FFFD takes three bytes in UTF-8, so a lone 0xFF may grow from one byte to three.
  check(decoded.size() <= input.size() * 3, "percent_decode grows a byte into at most one U+FFFD");
  if (input.find('%') == std::string_view::npos) {
    check(decoded == to_utf8_lossy(input), "without '%' the text is only read as UTF-8");
  }
  const std::string lossy = to_utf8_lossy(input);
  // The round trip starts from the lossy text, because the decoder answers UTF-8 and could not
  // give invalid input bytes back.
  check(percent_decode(encode_every_byte(lossy)) == lossy, "decoding an encoded text gives the text back");

  const std::string name = safe_name(input);
  const std::u32string points = decode_code_points(name);
  check(valid_utf8(name), "safe_name answers UTF-8");
  // This comes before the checks that call front() and back(), which are undefined on an empty
  // string.
  check(!name.empty(), "safe_name never answers an empty name");
  check(name.find('/') == std::string::npos, "safe_name never answers a '/'");
  check(name.find('\\') == std::string::npos, "safe_name never answers a '\\'");
  check(name.find('\0') == std::string::npos, "safe_name never answers a NUL");
  check(name.front() != '.', "safe_name never answers a leading dot");
  check(!white(points.front()) && !white(points.back()), "safe_name never begins or ends with white space");
  check(name.back() != '.', "safe_name never ends with a dot");
  check(name != "." && name != "..", "safe_name never answers a folder reference");
  check(points.size() <= 201, "safe_name keeps at most 200 code points (201 with a reserved name)");
  for (char32_t c : points) check(c >= 0x20 && (c < 0x7f || c > 0x9f), "safe_name drops control characters");
  return 0;
}
