#pragma once
// The release manifest: which engine version is current, its package per
// platform, the models every installation needs, and the optional audio pack
// and local chat model.
//
// read_manifest(body)   -> Manifest, or nothing: not one JSON value followed by
//                          white space only, a record key given twice, a missing
//                          required key, a wrong type, an integer that is
//                          negative, fractional, with an exponent or beyond 64
//                          bits. Unknown keys are skipped at every level; a
//                          platform key given twice keeps the later package.
// check_manifest(m)     -> "il manifest dell'Vavezoru ha una versione non valida: <quoted>"
//                          "il manifest dell'Vavezoru ha un nome di file non valido: <quoted>"
// fetch_manifest(http, url) -> the HTTP client's failure text, or
//                          "manifest: error decoding response body for url (<url>)",
//                          or check_manifest's text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.hpp"

namespace quilo::archivio {

class Http;

struct Package {
  std::string url;
  std::string signature;
  std::uint64_t size = 0;
};

struct Model {
  std::string file;
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
};

struct AudioPack {
  std::unordered_map<std::string, Package> packages;
  Model model;
};

struct LocalModel {
  Model model;
  std::uint64_t min_ram_gb = 0;
};

struct Manifest {
  std::string version;
  std::unordered_map<std::string, Package> packages;
  std::vector<Model> models;
  std::optional<AudioPack> audio;
  std::optional<LocalModel> local;
};

std::optional<Manifest> read_manifest(std::string_view body);
Result<void> check_manifest(const Manifest& manifest);
Result<Manifest> fetch_manifest(Http& http, const std::string& url);

bool valid_version(std::string_view version);
bool valid_file_name(std::string_view name);
// The value in double quotes, with \" \\ \t \r \n \0 and \u{..} for other
// unprintable characters and combining marks.
std::string quote_value(std::string_view value);

}  // namespace quilo::archivio
