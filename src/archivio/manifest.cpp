/*
 * Fetches the release manifest and turns it into a Manifest, or into a failure. Reading makes two
 * passes over the structure: a parser callback notices repeated keys, which the finished JSON
 * value can no longer show, and then the records are built from that value with a type check on
 * each field. check_manifest then restricts the version and file names, which the install code
 * uses as folder names and marker contents. Callers of fetch_manifest therefore receive only
 * manifests that passed these steps.
 */
#include "archivio/manifest.hpp"

#include <set>

#include "archivio/http.hpp"
#include "common/quoted.hpp"
#include "common/json.hpp"

namespace quilo::archivio {

namespace {

// What an object in the document is, decided from where it sits. Records
// refuse a defined key given twice; maps (platform key -> package) keep the
// later entry; anything under an unknown key is skipped.
enum class Kind { manifest, package_map, package, models, model, audio, local, skip, other };

// One open object or array during parsing. seen collects the defined keys met so far, and
// pending_key is the latest key, which tells what a nested value is.
struct Frame {
  Kind kind;
  std::set<std::string> seen;
  std::string pending_key;
};

// Gives the kind of a value from its parent and, for records, the key before it. In a package map
// the key is a platform and does not matter; in the models array there is no key.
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

// Tells whether a key belongs to a record and so may appear only once. Maps and skipped objects
// define none, so repeats there are let through.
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

// Absent and null are both refused, so a required field must hold a real value. The result refers
// into the document and must not outlive it.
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
// The parser stores non-negative whole numbers as unsigned, so -1, 12.0 and "12" are all refused,
// as is a number too large for 64 bits, which is parsed as floating point.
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
  // A present value of another type, such as false or a list, makes the whole manifest unreadable;
  // it is not taken as none.
  if (!found->is_object()) throw Mismatch{};
  return &*found;
}

}  // namespace

// Answers nothing for malformed JSON, a repeated defined key, or a field that is missing or of the
// wrong type. Unknown keys are ignored.
std::optional<Manifest> read_manifest(std::string_view body) {
  std::vector<Frame> frames;
  bool repeated = false;
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        // The outermost value is taken as the manifest, and nested ones are classified from the
        // enclosing frame. For {"audio":{"model":{...}}} the frames become manifest, audio, model.
        Kind kind = frames.empty() ? Kind::manifest : child_kind(frames.back());
        // Only the models list may be an array. One found elsewhere is skipped here, and the typed
        // reading below refuses it if a record needed an object there.
        if (event == Json::parse_event_t::array_start && kind != Kind::models) kind = Kind::skip;
        if (!frames.empty() && frames.back().kind == Kind::skip) kind = Kind::skip;
        frames.push_back({kind, {}, {}});
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // Each start pushed exactly one frame, so popping one returns to the parent with its seen
        // keys intact.
        if (!frames.empty()) frames.pop_back();
        break;
      case Json::parse_event_t::key: {
        auto& frame = frames.back();
        frame.pending_key = parsed.get<std::string>();
        // insert reports false when the key was already there. A second "url" in one package sets
        // repeated, while the same key in another package has its own frame.
        if (defines(frame.kind, frame.pending_key) && !frame.seen.insert(frame.pending_key).second) {
          repeated = true;
        }
        break;
      }
      default:
        break;
    }
    // Keeps the value in the document; the callback only observes and filters nothing.
    return true;
  };
  Json document = Json::parse(body.begin(), body.end(), watch, false);
  // Parsing runs without exceptions, so broken JSON is recognised by the discarded value.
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

// Accepts "1.2.3" and "1.2.3-rc.1"; refuses "1.2", "1.2.3-", "1.2.3-a..b" and a part of ten
// digits. Slashes cannot pass, so the version stays a single folder name when the install code
// joins it to a path.
bool valid_version(std::string_view version) {
  // major.minor.patch, each 1-9 digits, then an optional "-" and dot-separated
  // identifiers of [0-9A-Za-z-]. Read by hand: a backtracking regex recursed
  // once per character and a long version from the release host ended the app.
  std::size_t at = 0;
  auto digits = [&] {
    std::size_t start = at;
    while (at < version.size() && version[at] >= '0' && version[at] <= '9') ++at;
    // The loop consumes the whole run of digits before the length is judged, so a tenth digit
    // fails here and is not left for the next step.
    return at > start && at - start <= 9;
  };
  auto identifier = [&] {
    std::size_t start = at;
    while (at < version.size()) {
      char c = version[at];
      bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
      if (!ok) break;
      ++at;
    }
    return at > start;
  };
  // Steps past the dot as part of the condition. The incremented position is at least 1, so it
  // counts as true.
  auto dot = [&] { return at < version.size() && version[at] == '.' && ++at; };
  if (!digits() || !dot() || !digits() || !dot() || !digits()) return false;
  if (at == version.size()) return true;
  if (version[at] != '-') return false;
  ++at;
  if (!identifier()) return false;
  // Each turn needs a dot followed by a non-empty identifier, so it either advances or returns.
  // For "-rc.1", "rc" is read above and ".1" here.
  while (at < version.size()) {
    if (!dot() || !identifier()) return false;
  }
  return true;
}

// The name must stay one plain component of a path: no separators, no leading dot (which rules out
// "." and ".."), and at most 200 bytes. Non-ASCII letters are refused as well.
bool valid_file_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.front() == '.') return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Quoted as the review quotes what a caller supplied.
std::string quote_value(std::string_view value) { return quoted_literal(value); }

Result<void> check_manifest(const Manifest& manifest) {
  if (!valid_version(manifest.version)) {
    return fail("il manifest dell'Vavezoru ha una versione non valida: " + quote_value(manifest.version));
  }
  // Gathers pointers to the names from the three places so that one loop applies the same rule.
  // They point into the manifest and are used only during this call.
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

// The body is parsed whatever the HTTP status was, since get does not report it; an error page
// that is not a manifest ends in the decoding failure.
Result<Manifest> fetch_manifest(Http& http, const std::string& url) {
  auto body = http.get(url);
  if (!body) return fail(body.error());
  auto manifest = read_manifest(*body);
  if (!manifest) return fail("manifest: error decoding response body for url (" + url + ")");
  if (auto valid = check_manifest(*manifest); !valid) return fail(valid.error());
  return std::move(*manifest);
}

}  // namespace quilo::archivio
