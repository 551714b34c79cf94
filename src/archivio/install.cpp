/*
 * Installs the engine, the audio pack and the local model from one release manifest under the
 * archive's root folder. The three commands share a shape: take the install slot, find the root,
 * fetch the manifest, then download, and write a small marker file last. That order matters,
 * because a run that fails midway returns before writing its marker. Packages are verified in
 * memory before they are unpacked, and the engine is unpacked beside its final folder and renamed
 * into place. The slot is a local variable, so every return gives it up.
 */
#include "archivio/install.hpp"

#include <atomic>

#include "archivio/build_settings.hpp"
#include "archivio/download.hpp"
#include "archivio/manifest.hpp"
#include "archivio/state.hpp"
#include "archivio/unpack.hpp"
#include "common/atomic_file.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

const char* const unavailable_text = "L'Vavezoru non è disponibile su questo computer";

// The install commands share the models folder and its temporary files: one
// at a time, a second is refused rather than left to corrupt the first.
class InstallSlot {
 public:
  // The exchange sets the flag and reads its old value in one step, so of two callers arriving
  // together just one sees false and gets the slot. The other gets an empty optional at once and
  // does not wait.
  static std::optional<InstallSlot> take() {
    if (busy().exchange(true)) return std::nullopt;
    return InstallSlot();
  }
  // Ownership has to leave the source: take() moves a temporary into its optional, and that
  // temporary's destructor would otherwise clear the flag while the install is still running.
  InstallSlot(InstallSlot&& other) noexcept : owner_(other.owner_) { other.owner_ = false; }
  InstallSlot(const InstallSlot&) = delete;
  InstallSlot& operator=(const InstallSlot&) = delete;
  InstallSlot& operator=(InstallSlot&&) = delete;
  ~InstallSlot() {
    if (owner_) busy().store(false);
  }

 private:
  InstallSlot() = default;
  // The flag is static, so install, install_audio and install_local exclude one another, not just
  // a second run of the same command.
  static std::atomic<bool>& busy() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool owner_ = true;
};

const char* const busy_text = "È già in corso un'installazione: attendi che finisca";

// A folder that already exists counts as success, so the commands call this without looking first.
Result<void> create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return {};
}

Result<void> write_text(const fs::path& file, const std::string& content) {
  return write_file_atomically(file, content);
}

// A missing path is no error here. A removal that fails is not reported either; the caller carries
// on with its next step.
void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Replaces the engine with the manifest's version. Until the staging folder has been unpacked and
// checked, only that folder is touched, so a failed download, signature or unpack leaves the
// installed version and "current" as they were.
Result<void> install_engine(Http& http, const fs::path& root, const Manifest& manifest,
                            const Package& package, const shell::ValueChannel& progress) {
  auto fetched = download(http, package.url, std::nullopt, package.size, "engine", progress,
                          package_limit(package.size));
  if (!fetched) return fail(fetched.error());
  // The signature is checked over the whole downloaded body before a byte of it reaches unpack or
  // the disk.
  if (auto valid = verify(fetched->body, package.signature); !valid) return valid;

  auto engines = root / "engine";
  auto staging = engines / (manifest.version + ".part");
  auto final_folder = engines / manifest.version;
  // Leftovers of an interrupted run must go first, or their files would mix with the newly
  // unpacked ones.
  remove_quietly(staging);
  if (auto made = create_folder(staging); !made) return made;
  if (auto unpacked = unpack(fetched->body, staging); !unpacked) return unpacked;
  if (!is_file(staging / "quilo-archivio")) return fail("il pacchetto del motore è incompleto");

  // A rename cannot replace a folder that has content, so one already present under this version
  // is cleared first. Staging lies in the same parent folder, which makes the move a plain rename.
  remove_quietly(final_folder);
  std::error_code error;
  fs::rename(staging, final_folder, error);
  if (error) return fail(error.message());
  // Written after the rename, so that the new version is named only once its folder is in place.
  if (auto written = write_text(engines / "current", manifest.version); !written) return written;

  // Older versions and leftover staging folders go only once "current" names
  // the new version.
  fs::directory_iterator entries(engines, error);
  // The new engine is already in use at this point, so failing to list old folders does not fail
  // the install.
  if (error) return {};
  for (const auto& entry : entries) {
    std::error_code entry_error;
    // "current" is a file and so passes the directory test unharmed; the folder just installed is
    // kept by its name.
    if (entry.is_directory(entry_error) && entry.path().filename() != manifest.version)
      remove_quietly(entry.path());
  }
  return {};
}

}  // namespace

Result<std::string> install(const shell::ShellHandle& shell, const shell::ValueChannel& progress) {
  auto key = platform_key();
  if (!key) return fail(unavailable_text);
  // Taken before the root is looked up or anything is fetched, and held until the function
  // returns.
  auto slot = InstallSlot::take();
  if (!slot) return fail(busy_text);
  auto root = archivio::root(shell);
  if (!root) return fail(root.error());
  Http http(release_ca_file());
  auto manifest = fetch_manifest(http, manifest_url());
  if (!manifest) return fail(manifest.error());
  auto package = manifest->packages.find(*key);
  if (package == manifest->packages.end()) return fail(unavailable_text);

  auto current = installed(*root);
  // The engine is fetched when none is installed or the version differs in either direction, so a
  // manifest with an older version also replaces it. The models below are gone through in both
  // cases.
  if (!current || current->version != manifest->version) {
    if (auto done = install_engine(http, *root, *manifest, package->second, progress); !done)
      return fail(done.error());
  }

  auto models = *root / "models";
  if (auto made = create_folder(models); !made) return fail(made.error());
  // The model file names, one per line with no newline at the end: a.bin and b.bin give "a.bin", a
  // newline, "b.bin". Manifest checking keeps newlines out of the names.
  std::string listing;
  for (const auto& model : manifest->models) {
    if (auto ready = ensure_model(http, models, model, "model", progress); !ready) return fail(ready.error());
    if (!listing.empty()) listing += '\n';
    listing += model.file;
  }
  // Reached only when every model in the manifest succeeded; the first failure returns before
  // this.
  if (auto written = write_text(models / "ready", listing); !written) return fail(written.error());
  return manifest->version;
}

Result<void> install_audio(const shell::ShellHandle& shell, const shell::ValueChannel& progress) {
  auto key = platform_key();
  if (!key) return fail(unavailable_text);
  auto slot = InstallSlot::take();
  if (!slot) return fail(busy_text);
  auto root = archivio::root(shell);
  if (!root) return fail(root.error());
  Http http(release_ca_file());
  auto manifest = fetch_manifest(http, manifest_url());
  if (!manifest) return fail(manifest.error());
  if (!manifest->audio) return fail("Audio e video non sono ancora disponibili");
  auto package = manifest->audio->packages.find(*key);
  if (package == manifest->audio->packages.end())
    return fail("Audio e video non sono disponibili su questo computer");

  const auto& pack = package->second;
  auto fetched =
      download(http, pack.url, std::nullopt, pack.size, "audio", progress, package_limit(pack.size));
  if (!fetched) return fail(fetched.error());
  if (auto valid = verify(fetched->body, pack.signature); !valid) return valid;

  auto audio = *root / "audio";
  // Removing the folder also removes its "ready" file, so a run that fails after this point leaves
  // no marker from the earlier pack.
  remove_quietly(audio);
  if (auto made = create_folder(audio); !made) return made;
  if (auto unpacked = unpack(fetched->body, audio); !unpacked) return unpacked;

  auto models = *root / "models";
  if (auto made = create_folder(models); !made) return made;
  const auto& model = manifest->audio->model;
  if (auto ready = ensure_model(http, models, model, "model", progress); !ready) return ready;
  // The marker holds the model's file name and comes last, after both the unpacked pack and the
  // model.
  return write_text(audio / "ready", model.file);
}

Result<void> install_local(const shell::ShellHandle& shell, const shell::ValueChannel& progress) {
  auto slot = InstallSlot::take();
  if (!slot) return fail(busy_text);
  auto root = archivio::root(shell);
  if (!root) return fail(root.error());
  Http http(release_ca_file());
  auto manifest = fetch_manifest(http, manifest_url());
  if (!manifest) return fail(manifest.error());
  if (!manifest->local) return fail("Il modello sul computer non è ancora disponibile");
  // Checked before the model download starts. The minimum itself is enough: with a minimum of 16,
  // a machine reporting 16 passes and one reporting 15 is refused.
  if (ram_gb() < manifest->local->min_ram_gb) {
    return fail("Servono almeno " + std::to_string(manifest->local->min_ram_gb) + " GB di memoria");
  }
  auto models = *root / "models";
  if (auto made = create_folder(models); !made) return made;
  const auto& model = manifest->local->model;
  if (auto ready = ensure_model(http, models, model, "local", progress); !ready) return ready;
  if (auto made = create_folder(*root / "local"); !made) return made;
  return write_text(*root / "local" / "ready", model.file);
}

}  // namespace quilo::archivio
