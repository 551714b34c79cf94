/*
 * Hands over the stored crash report as text and deletes its file, so a report is normally taken
 * once. Without an earlier prepare() there is no path and the result is empty.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "crash/crash.hpp"
#include "crash/raw_report.hpp"
#include "crash/report_writer.hpp"
#include "percent/utf8.hpp"

namespace quilo::crash {

namespace {
constexpr std::size_t max_characters = 4000;
}

std::optional<std::string> take_crash_report() {
  if (!detail::ready()) return std::nullopt;
  const std::filesystem::path path = detail::report_path();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return std::nullopt;
  in.close();
  if (auto named = detail::symbolised(text)) text = std::move(*named);
  // Not UTF-8: left for a later report to overwrite.
  const std::u32string characters = percent::decode_code_points(text);
  if (percent::encode_code_points(characters) != text) return std::nullopt;
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (characters.size() <= max_characters) return text;
  // Cuts by code points, not bytes, so no character is split; the file is already removed, so the
  // rest is gone.
  return percent::encode_code_points(std::u32string_view(characters).substr(0, max_characters));
}

}  // namespace quilo::crash
