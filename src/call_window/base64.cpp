/*
 * Turns raw bytes into padded base64 and back with OpenSSL's block functions, checking the letters
 * and padding itself before decoding and cutting the padding's bytes off afterwards.
 */
#include "call_window/base64.hpp"

#include <openssl/evp.h>

namespace quilo::call_window {

std::string to_base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, so 4 bytes give 4 * ((4 + 2) / 3) = 8.
  // OpenSSL also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock skips blanks around the text and keeps the bytes of the
  // padding, so both are checked here.
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool letter =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    // "QQ==" passes, "QQ=A" does not.
    const bool padding = c == '=' && at + 2 >= text.size() && (at + 1 == text.size() || text.back() == '=');
    if (!letter && !padding) return std::nullopt;
  }
  std::string out(3 * (text.size() / 4), '\0');
  const int written =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(written);
  // "QQ==" decodes to three bytes, of which only the first is data.
  if (text.ends_with("==")) {
    size -= 2;
  } else if (text.ends_with('=')) {
    size -= 1;
  }
  out.resize(size);
  return out;
}

}  // namespace quilo::call_window
