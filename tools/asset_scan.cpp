/*
 * Turns a build folder into in-memory records that hold each file's raw bytes beside their Brotli
 * form, and finds and hashes the inline scripts of a page. scan_build_folder walks, reads,
 * compresses and sorts, and the first failure ends the scan with an error instead of a partial
 * list. inline_scripts cuts the script texts out of a page, and script_hash turns such a text into
 * the quoted form that a content security policy lists. The functions share no state between
 * calls.
 */
#include "asset_scan.hpp"

#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace quilo::tools {
namespace fs = std::filesystem;

Result<std::string> brotli_compress(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  // Goes in as the room available and comes back as the bytes written, to which the buffer is then
  // cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return fail("Brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string script_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 gives four characters for every three bytes begun, and EVP_EncodeBlock also writes a
  // final NUL that its result does not count. For the 32 digest bytes that is 4 * 11 + 1 = 45, cut
  // to 44 below.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, static_cast<int>(length));
  encoded.resize(static_cast<std::size_t>(written));
  return "'sha256-" + encoded + "'";
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Whether the attribute text of an opening script tag names a src attribute.
bool has_src_attribute(std::string_view attributes) {
  const std::string attrs = lower(attributes);
  // Only a whole name counts, so "data-src" and "srcset" are passed over and the search goes on
  // behind them.
  for (std::size_t at = attrs.find("src"); at != std::string::npos; at = attrs.find("src", at + 1)) {
    const bool starts_name = at == 0 || std::isspace(static_cast<unsigned char>(attrs[at - 1]));
    const std::size_t after = at + 3;
    const bool ends_name = after == attrs.size() || attrs[after] == '=' ||
                           std::isspace(static_cast<unsigned char>(attrs[after]));
    if (starts_name && ends_name) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  // Lowercasing works byte by byte and keeps the length, so offsets found in this copy also fit
  // html. The returned views point into html, not into the copy, and the caller must keep that
  // text alive.
  const std::string folded = lower(html);
  std::size_t at = 0;
  while ((at = folded.find("<script", at)) != std::string::npos) {
    const std::size_t name_end = at + 7;
    if (name_end < folded.size() && folded[name_end] != '>' &&
        !std::isspace(static_cast<unsigned char>(folded[name_end]))) {
      at = name_end;
      continue;
    }
    const std::size_t open_end = folded.find('>', name_end);
    if (open_end == std::string::npos) break;
    const std::size_t close = folded.find("</script", open_end + 1);
    if (close == std::string::npos) break;
    if (!has_src_attribute(std::string_view(folded).substr(name_end, open_end - name_end))) {
      scripts.push_back(html.substr(open_end + 1, close - open_end - 1));
    }
    at = close + 8;
  }
  return scripts;
}

Result<std::vector<ScannedFile>> scan_build_folder(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    return fail("the front end's build folder " + folder.string() +
                " is missing: run `npm run build` in frontend/");
  }
  std::vector<ScannedFile> files;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that did not open has its fail bit set without end of file and stops here. An empty
    // file sets the fail bit on bytes, not on in, so it passes with empty content.
    if (!in && !in.eof()) return fail("cannot read " + it->path().string());
    ScannedFile file;
    file.path = "/" + fs::relative(it->path(), folder).generic_string();
    file.content = std::move(bytes).str();
    auto compressed = brotli_compress(file.content);
    if (!compressed) return fail(file.path + ": " + compressed.error());
    file.compressed = std::move(*compressed);
    files.push_back(std::move(file));
  }
  if (ec) return fail("cannot walk " + folder.string() + ": " + ec.message());
  // Directory iteration has no specified order, so sorting is what makes the result repeatable.
  std::ranges::sort(files, {}, &ScannedFile::path);
  if (std::ranges::find(files, std::string("/index.html"), &ScannedFile::path) == files.end()) {
    return fail(folder.string() + " has no index.html: is it the front end's build?");
  }
  return files;
}

}  // namespace quilo::tools
