// The archive's release manifest: parsed to values within their limits or refused.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archivio/manifest.hpp"
#include "check.hpp"

namespace {

using quilo::fuzz::check;

// Reads the whole input as a manifest body and passes the result to check_manifest. Only a
// manifest that clears both steps is held to the promises about its version and its models,
// whether listed, audio or local. Input that cannot be read ends the run without a finding.
void check_model(const quilo::archivio::Model& model) {
  check(quilo::archivio::valid_file_name(model.file), "an accepted manifest names only valid model files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace archivio = quilo::archivio;
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto manifest = archivio::read_manifest(body);
  if (!manifest) return 0;
  const auto checked = archivio::check_manifest(*manifest);
  if (!checked) {
    // Compared byte for byte, so rewording the refusal means changing this prefix too.
    check(checked.error().starts_with("il manifest dell'Vavezoru ha "), "a refused manifest says why");
    return 0;
  }
  check(archivio::valid_version(manifest->version), "an accepted manifest has a valid version");
  for (const auto& model : manifest->models) check_model(model);
  if (manifest->audio) check_model(manifest->audio->model);
  if (manifest->local) check_model(manifest->local->model);
  // Quoting shows any value on one line.
  check(archivio::quote_value(body).find('\n') == std::string::npos, "a quoted value is one line");
  return 0;
}
