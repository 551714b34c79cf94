/*
 * Renders text as a double-quoted literal in which invisible or ambiguous characters show as
 * escapes. The loop decodes one character at a time and copies it, gives it a short escape, or
 * writes its code point in hex.
 */
#include "common/quoted.hpp"

#include <glib.h>

#include <cstdio>

namespace quilo {

namespace {

bool prints_on_its_own(gunichar c) {
  if (c == ' ') return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
      return false;
    default:
      return true;
  }
}

void append_escaped(std::string& out, gunichar c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out += buffer;
}

}  // namespace

std::string quoted_literal(std::string_view text) {
  std::string out = "\"";
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (at < end) {
    if (*at == '\0') {  // GLib's decoder reports NUL as malformed
      out += "\\0";
      ++at;
      continue;
    }
    const gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Not UTF-8: the byte reads as U+FFFD, which prints.
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a sequence cut short after two bytes, such as E2 82, gives
      // two replacement characters.
      ++at;
      continue;
    }
    // The character has been validated against the end, so this length stays within the text.
    const auto length = static_cast<std::size_t>(g_utf8_next_char(at) - at);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        if (prints_on_its_own(c)) {
          out.append(at, length);
        } else {
          append_escaped(out, c);
        }
    }
    at += length;
  }
  out += '"';
  return out;
}

}  // namespace quilo
