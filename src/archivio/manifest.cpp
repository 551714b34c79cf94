#include "archivio/manifest.hpp"

#include <regex>
#include <set>

#include "archivio/http.hpp"
#include "common/json.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

namespace {

// What an object in the document is, decided from where it sits. Records
// refuse a defined key given twice; maps (platform key -> package) keep the
// later entry; anything under an unknown key is skipped.
enum class Kind { manifest, package_map, package, models, model, audio, local, skip, other };

struct Frame {
  Kind kind;
  std::set<std::string> seen;
  std::string pending_key;
};

Kind child_kind(const Frame& parent) {
  const auto& key = parent.pending_key;
  switch (parent.kind) {
    case Kind::manifest:
      if (key == "packages") return Kind::package_map;
      if (key == "models") return Kind::models;
      if (key == "audio") return Kind::audio;
      if (key == "local") return Kind::local;
      return Kind::skip;
    case Kind::package_map:
      return Kind::package;
    case Kind::models:
      return Kind::model;
    case Kind::audio:
      if (key == "packages") return Kind::package_map;
      if (key == "model") return Kind::model;
      return Kind::skip;
    case Kind::local:
      return key == "model" ? Kind::model : Kind::skip;
    default:
      return Kind::skip;
  }
}

bool defines(Kind kind, const std::string& key) {
  static const std::set<std::string> manifest = {"version", "packages", "models", "audio", "local"};
  static const std::set<std::string> package = {"url", "signature", "size"};
  static const std::set<std::string> model = {"file", "url", "sha256", "size"};
  static const std::set<std::string> audio = {"packages", "model"};
  static const std::set<std::string> local = {"model", "minRamGb"};
  switch (kind) {
    case Kind::manifest:
      return manifest.contains(key);
    case Kind::package:
      return package.contains(key);
    case Kind::model:
      return model.contains(key);
    case Kind::audio:
      return audio.contains(key);
    case Kind::local:
      return local.contains(key);
    default:
      return false;
  }
}

// Thrown inside this file only, when a value does not fit its record.
struct Mismatch {};

const Json& member(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) throw Mismatch{};
  return *found;
}
std::string text(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_string()) throw Mismatch{};
  return value.get<std::string>();
}
std::uint64_t integer(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_number_unsigned()) throw Mismatch{};
  return value.get<std::uint64_t>();
}
const Json& object_member(const Json& object, const char* key) {
  const auto& value = member(object, key);
  if (!value.is_object()) throw Mismatch{};
  return value;
}

Package package(const Json& value) {
  if (!value.is_object()) throw Mismatch{};
  return {text(value, "url"), text(value, "signature"), integer(value, "size")};
}
Model model(const Json& value) {
  if (!value.is_object()) throw Mismatch{};
  return {text(value, "file"), text(value, "url"), text(value, "sha256"), integer(value, "size")};
}
std::unordered_map<std::string, Package> packages(const Json& value) {
  std::unordered_map<std::string, Package> out;
  for (const auto& [key, entry] : value.items()) out[key] = package(entry);
  return out;
}
// An optional record: absent and null both mean none.
const Json* optional_object(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  if (!found->is_object()) throw Mismatch{};
  return &*found;
}

bool unprintable_or_mark(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x300 && c <= 0x36F) ||
         (c >= 0x483 && c <= 0x489) || (c >= 0x591 && c <= 0x5BD) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xD800 && c <= 0xDFFF) ||
         (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

std::optional<Manifest> read_manifest(std::string_view body) {
  std::vector<Frame> frames;
  bool repeated = false;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        Kind kind = frames.empty() ? Kind::manifest : child_kind(frames.back());
        if (event == Json::parse_event_t::array_start && kind != Kind::models) kind = Kind::skip;
        if (!frames.empty() && frames.back().kind == Kind::skip) kind = Kind::skip;
        frames.push_back({kind, {}, {}});
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Json::parse_event_t::key: {
        auto& frame = frames.back();
        frame.pending_key = parsed.get<std::string>();
        if (defines(frame.kind, frame.pending_key) && !frame.seen.insert(frame.pending_key).second) {
          repeated = true;
        }
        break;
      }
      default:
        break;
    }
    return true;
  };
  Json document = Json::parse(body.begin(), body.end(), watch, false);
  if (repeated || document.is_discarded() || !document.is_object()) return std::nullopt;
  try {
    Manifest out;
    out.version = text(document, "version");
    out.packages = packages(object_member(document, "packages"));
    const auto& models = member(document, "models");
    if (!models.is_array()) throw Mismatch{};
    for (const auto& entry : models) out.models.push_back(model(entry));
    if (const auto* audio = optional_object(document, "audio")) {
      out.audio = AudioPack{packages(object_member(*audio, "packages")), model(member(*audio, "model"))};
    }
    if (const auto* local = optional_object(document, "local")) {
      out.local = LocalModel{model(member(*local, "model")), integer(*local, "minRamGb")};
    }
    return out;
  } catch (const Mismatch&) {
    return std::nullopt;
  }
}

bool valid_version(std::string_view version) {
  // std::regex's ECMAScript "$" only matches at the very end (no multiline),
  // so a version followed by a line feed fails as it must.
  static const std::regex pattern(
      R"(^[0-9]{1,9}\.[0-9]{1,9}\.[0-9]{1,9}(-[0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*)?$)");
  return std::regex_match(version.begin(), version.end(), pattern);
}

bool valid_file_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string quote_value(std::string_view value) {
  std::string out = "\"";
  for (char32_t c : percent::decode_code_points(value)) {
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
      case 0:
        out += "\\0";
        break;
      default:
        if (unprintable_or_mark(c)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += percent::encode_code_points(std::u32string(1, c));
        }
    }
  }
  return out + "\"";
}

Result<void> check_manifest(const Manifest& manifest) {
  if (!valid_version(manifest.version)) {
    return fail("il manifest dell'Vavezoru ha una versione non valida: " + quote_value(manifest.version));
  }
  std::vector<const std::string*> names;
  for (const auto& entry : manifest.models) names.push_back(&entry.file);
  if (manifest.audio) names.push_back(&manifest.audio->model.file);
  if (manifest.local) names.push_back(&manifest.local->model.file);
  for (const auto* name : names) {
    if (!valid_file_name(*name))
      return fail("il manifest dell'Vavezoru ha un nome di file non valido: " + quote_value(*name));
  }
  return {};
}

Result<Manifest> fetch_manifest(Http& http, const std::string& url) {
  auto body = http.get(url);
  if (!body) return fail(body.error());
  auto manifest = read_manifest(*body);
  if (!manifest) return fail("manifest: error decoding response body for url (" + url + ")");
  if (auto valid = check_manifest(*manifest); !valid) return fail(valid.error());
  return std::move(*manifest);
}

}  // namespace quilo::archivio
