/*
 * Finds a newer release, downloads it and puts it in place of the program's executable. The check
 * command fetches the manifest with get, has read_update_manifest judge it, and stores a newer
 * version as the offer in a shared Updater. The install command copies that offer, streams the
 * package into a temporary file, verifies its signature and renames it over the target, so a
 * successful check must come first. Both do their network work on the blocking pool, and a mutex
 * guards the state they share.
 */
#include "shell/plugins/updater_plugin.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/owned.hpp"
#include "common/test_trust.hpp"
#include "minisign/minisign.hpp"
#include "shell/plugin_registry.hpp"
#include "shell/plugins/curl_start.hpp"
#include "shell/plugins/plugin_support.hpp"
#include "shell/plugins/process_plugin.hpp"

namespace quilo::shell {
namespace {

constexpr std::string_view platform_key = "linux-x86_64";

// The three values come from one manifest and are stored and cleared together, so a package is
// checked against the signature announced with its URL.
struct Offer {
  std::string version;
  std::string url;
  minisign::Signature signature;
};

// `config` and `key` are set before the commands are registered and only read afterwards, so they
// need no lock. `offer` and `installing` are touched only under the mutex.
struct Updater {
  UpdaterConfig config;
  minisign::PublicKey key;
  std::mutex mutex;
  std::optional<Offer> offer;
  bool installing = false;
};

// "v1.4.0-beta.2+7" gives the numbers 1, 4, 0 and the identifiers "beta" and "2".
struct Version {
  std::vector<unsigned long> numbers;
  std::vector<std::string> pre;  // pre-release identifiers
};

std::optional<Version> parse_version(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build suffix goes first, so that a dash inside it does not start a pre-release:
  // "1.0.0+a-b" is plain 1.0.0.
  if (auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  Version version;
  auto dash = text.find('-');
  auto core = text.substr(0, dash);
  while (true) {
    auto dot = core.find('.');
    auto part = core.substr(0, dot);
    unsigned long number = 0;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
    // Refuses an empty part ("1..2"), trailing characters ("1.2x") and a number too large for
    // unsigned long.
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    version.numbers.push_back(number);
    if (dot == std::string_view::npos) break;
    core.remove_prefix(dot + 1);
  }
  if (dash != std::string_view::npos) {
    auto pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    while (true) {
      auto dot = pre.find('.');
      version.pre.emplace_back(pre.substr(0, dot));
      if (dot == std::string_view::npos) break;
      pre.remove_prefix(dot + 1);
    }
  }
  return version;
}

// Two numbers compare by length first, which puts "9" before "10" without a conversion that could
// overflow. A number sorts before a word, so "2" comes before "beta", and two words compare
// character by character.
int compare_identifiers(const std::string& a, const std::string& b) {
  auto numeric = [](const std::string& s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
  };
  if (numeric(a) && numeric(b)) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  } else if (numeric(a) != numeric(b)) {
    return numeric(a) ? -1 : 1;
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// GETs `url`; `on_start` gets the status and the announced length once the
// head is in, `on_chunk` each piece of the body (returning false aborts).
struct Download {
  std::function<void(long status, std::optional<std::uint64_t> length)> on_start;
  std::function<bool(const char* data, std::size_t size)> on_chunk;
  // Makes on_start run once per transfer, before the first chunk.
  bool started = false;
  // Set by get so that the write callback can query the transfer; it is valid only while get runs.
  CURL* handle = nullptr;
};

// curl's write callback. A return value that differs from the number of bytes passed in makes curl
// abort, which is how a false from on_chunk ends the transfer.
std::size_t on_download_bytes(char* data, std::size_t size, std::size_t count, void* target) {
  auto* download = static_cast<Download*>(target);
  if (!download->started) {
    download->started = true;
    long status = 0;
    curl_easy_getinfo(download->handle, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(download->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // curl reports -1 when the server announced no length.
    download->on_start(status, length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
  }
  return download->on_chunk(data, size * count) ? size * count : 0;
}

// Answers the final status, or the transfer's failure text.
Result<long> get(const std::string& url, Download& download) {
  if (!curl_started()) return fail("the updater's HTTP client could not start");
  Owned<CURL, curl_easy_cleanup> handle(curl_easy_init());
  if (!handle) return fail("curl could not start");
  // curl writes into this buffer during the transfer, so it has to outlive curl_easy_perform.
  char error_text[CURL_ERROR_SIZE] = {};
  download.handle = handle.get();
  curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error_text);
  // Transfers run on pool threads, so libcurl is told not to use signals for its timeouts.
  curl_easy_setopt(handle.get(), CURLOPT_NOSIGNAL, 1L);
  if (const auto& bundle = test_trust().ca_bundle; !bundle.empty()) {
    curl_easy_setopt(handle.get(), CURLOPT_CAINFO, bundle.c_str());
  }
  curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
  // Together with the next line this limits the first URL and its redirects to HTTP and HTTPS,
  // which rules out schemes such as file.
  curl_easy_setopt(handle.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 30L);
  // A host that stops sending would otherwise hold the check or the download forever.
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, on_download_bytes);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &download);
  // An HTTP error such as 404 still counts as a completed transfer here, so callers must test the
  // returned status.
  auto code = curl_easy_perform(handle.get());
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  // An empty body never reaches the write callback, so the status is passed on here instead.
  if (!download.started && code == CURLE_OK) download.on_start(status, std::nullopt);
  if (code != CURLE_OK)
    return fail(error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code));
  return status;
}

std::string endpoint_url(const UpdaterConfig& config) {
  auto url = config.endpoint;
  auto replace = [&](std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a value that contained its own placeholder
    // could not cause an endless loop.
    for (auto at = url.find(from); at != std::string::npos; at = url.find(from, at + to.size())) {
      url.replace(at, from.size(), to);
    }
  };
  replace("{{target}}", "linux");
  replace("{{arch}}", "x86_64");
  replace("{{current_version}}", config.current_version);
  return url;
}

Result<Json> check(Updater& updater) {
  // Each check replaces the offer: a failed or empty one leaves nothing to install.
  {
    std::lock_guard lock(updater.mutex);
    updater.offer.reset();
  }
  std::string text;
  long status = 0;
  Download download{[&](long code, std::optional<std::uint64_t>) { status = code; },
                    [&](const char* data, std::size_t size) {
                      text.append(data, size);
                      // Reaching 16 MiB aborts the transfer and fails the check, which bounds the
                      // memory an endless answer could take.
                      return text.size() < 16 * 1024 * 1024;
                    }};
  auto got = get(endpoint_url(updater.config), download);
  if (!got) return fail("the update check failed: " + got.error());
  // Status 204 means no update and gives the page null, just as a manifest without a newer version
  // does.
  if (*got == 204) return Json(nullptr);
  if (*got != 200) return fail("the update manifest answered status " + std::to_string(*got));
  auto offer = read_update_manifest(text, updater.config.current_version);
  if (!offer) return fail(offer.error());
  if (!*offer) return Json(nullptr);
  const auto& offered = **offer;
  {
    // The lock is taken again only now, so it is not held during the network transfer.
    std::lock_guard lock(updater.mutex);
    updater.offer = Offer{offered.version, offered.url, offered.signature};
  }
  // The page gets only what it displays; the URL and signature stay in the stored offer.
  return Json{{"version", offered.version},
              {"currentVersion", updater.config.current_version},
              {"date", offered.date},
              {"body", offered.notes}};
}

// Closes the descriptor on early returns. release() hands it over and leaves -1 behind, so that it
// is not closed twice.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Progress goes out in steps of at least this many bytes, so a large package
// does not flood the page with messages; the steps still add up exactly.
constexpr std::uint64_t progress_step = 256 * 1024;

// The installed file stays untouched until the final rename. Failures before that leave the offer
// in place, so the page can try again without a new check.
Result<void> download_and_install(Updater& updater, const ValueChannel& events) {
  std::optional<Offer> offer;
  {
    std::lock_guard lock(updater.mutex);
    // Working on a copy means that a check started meanwhile can reset the shared offer without
    // disturbing this install.
    offer = updater.offer;
  }
  if (!offer) return fail("no update to install: check for one first");
  const auto target = updater.config.executable;
  const auto folder = target.parent_path();
  // The temporary file sits in the target's own folder because rename can replace a file in one
  // step only within a single filesystem. mkstemp writes the final name into this string.
  auto temp_text = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(temp_text.data());
  if (fd < 0)
    return fail("cannot install the update beside " + target.string() + ": " + std::strerror(errno));
  FdCloser closer(fd);
  const std::filesystem::path temp(temp_text);
  auto discard = [&](std::string error) -> Result<void> {
    ::unlink(temp.c_str());
    return fail(std::move(error));
  };

  long status = 0;
  std::uint64_t unreported = 0;
  std::optional<std::string> write_error;
  Download download{[&](long code, std::optional<std::uint64_t> length) {
                      status = code;
                      if (code == 200) {
                        Json data = Json::object();
                        if (length) data["contentLength"] = *length;
                        events.send(Json{{"event", "Started"}, {"data", std::move(data)}});
                      }
                    },
                    [&](const char* data, std::size_t size) {
                      // The body of an error answer is read and dropped, so the transfer ends
                      // normally and the status can be reported below.
                      if (status != 200) return true;
                      // write may take fewer bytes than asked, so the loop goes on from where it
                      // stopped and retries after a signal.
                      for (std::size_t done = 0; done < size;) {
                        auto wrote = ::write(fd, data + done, size - done);
                        if (wrote < 0 && errno == EINTR) continue;
                        if (wrote < 0) {
                          write_error = std::strerror(errno);
                          return false;
                        }
                        done += static_cast<std::size_t>(wrote);
                      }
                      unreported += size;
                      // A package of 600000 bytes arriving in 16384-byte chunks reports 262144
                      // twice, and the last 75712 after the transfer.
                      if (unreported >= progress_step) {
                        events.send(Json{{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
                        unreported = 0;
                      }
                      return true;
                    }};
  auto got = get(offer->url, download);
  // Tested before the transfer's own result: after a failed write curl knows only that it was
  // aborted, while this text names the cause.
  if (write_error)
    return discard("cannot install the update beside " + target.string() + ": " + *write_error);
  if (!got) return discard("the update download failed: " + got.error());
  if (*got != 200) return discard("the update download answered status " + std::to_string(*got));
  if (unreported > 0) events.send(Json{{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
  // Marks the end of the download only; the signature check and the replacement can still fail
  // after it.
  events.send(Json{{"event", "Finished"}});
  if (::fsync(fd) != 0)
    return discard("cannot install the update beside " + target.string() + ": " + std::strerror(errno));

  // Has to pass before the rename, since nothing after that point would stop the new file from
  // being started.
  auto verified = minisign::verify_file(updater.key, offer->signature, temp);
  if (!verified) return discard("the update's signature is not valid: " + verified.error());

  struct stat current {};
  // mkstemp makes a file that only its owner can read and write, so the mode of the installed file
  // is carried over, or 0755 when that cannot be read.
  mode_t mode = ::stat(target.c_str(), &current) == 0 ? (current.st_mode & 07777) : 0755;
  // Adds the owner's execute bit, so 0644 becomes 0744. close is checked because it can report a
  // late write error, and the descriptor is released only if fchmod succeeded.
  if (::fchmod(fd, mode | 0100) != 0 || ::close(closer.release()) != 0) {
    return discard("cannot install the update beside " + target.string() + ": " + std::strerror(errno));
  }
  // Replaces the folder's entry, not the contents of the old file, so the running process keeps
  // executing the old one until it restarts.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return discard("cannot install the update beside " + target.string() + ": " + std::strerror(errno));
  }
  // The rename is durable once the folder's entry is on disk.
  int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so a folder that cannot be opened does not fail the install.
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  std::lock_guard lock(updater.mutex);
  updater.offer.reset();
  return {};
}

}  // namespace

Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view text,
                                                        std::string_view current_version) {
  // With exceptions turned off, bad JSON comes back as a discarded value.
  auto manifest = Json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fail("the update manifest is not valid JSON");
  // A missing field and one that is not a string both read as empty text.
  auto text_of = [](const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  auto version = text_of(manifest, "version");
  auto order = compare_versions(version, current_version);
  // An unreadable current version ends here as well, not only one in the manifest.
  if (!order) return fail("the update manifest has no valid version");
  // The version is judged first, so a manifest for 1.4.0 read by 1.4.0 means "no update" even if
  // it lacks a platform entry or a signature.
  if (*order <= 0) return std::optional<UpdateOffer>();
  const auto no_entry = "the update manifest has no entry for " + std::string(platform_key);
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return fail(no_entry);
  auto entry = platforms->find(platform_key);
  if (entry == platforms->end() || !entry->is_object()) return fail(no_entry);
  auto signature_text = text_of(*entry, "signature");
  if (signature_text.empty()) return fail("the update for " + std::string(platform_key) + " is not signed");
  auto signature = minisign::parse_signature(signature_text);
  if (!signature) return fail("the update's signature cannot be read: " + signature.error());
  auto url = text_of(*entry, "url");
  if (!url.starts_with("https://") && !url.starts_with("http://")) return fail(no_entry);
  return std::optional<UpdateOffer>(
      UpdateOffer{version, url, *signature, text_of(manifest, "pub_date"), text_of(manifest, "notes")});
}

// Gives -1, 0 or 1 as `a` is older than, equal to or newer than `b`, and nothing when either
// cannot be parsed.
std::optional<int> compare_versions(std::string_view a, std::string_view b) {
  auto left = parse_version(a);
  auto right = parse_version(b);
  if (!left || !right) return std::nullopt;
  // Missing numbers count as zero, so "1.2" equals "1.2.0".
  auto size = std::max(left->numbers.size(), right->numbers.size());
  left->numbers.resize(size, 0);
  right->numbers.resize(size, 0);
  if (left->numbers != right->numbers) return left->numbers < right->numbers ? -1 : 1;
  if (left->pre.empty() || right->pre.empty()) {
    if (left->pre.empty() && right->pre.empty()) return 0;
    return left->pre.empty() ? 1 : -1;  // a release is newer than its pre-releases
  }
  // The first difference decides: "beta.2" is older than "beta.11" because 2 comes before 11.
  for (std::size_t i = 0; i < std::min(left->pre.size(), right->pre.size()); ++i) {
    if (auto order = compare_identifiers(left->pre[i], right->pre[i]); order != 0) return order;
  }
  // With all shared identifiers equal, the longer list is newer: "beta" comes before "beta.1".
  if (left->pre.size() == right->pre.size()) return 0;
  return left->pre.size() < right->pre.size() ? -1 : 1;
}

Result<void> register_updater_plugin(UpdaterConfig config) {
  // An unreadable key stops registration before either command exists.
  auto key = minisign::parse_public_key(config.public_key);
  if (!key) return fail("the updater's public key cannot be read: " + key.error());
  // The default target is the path that relaunch_self starts, so a restart after an install runs
  // the new file.
  if (config.executable.empty()) config.executable = launched_executable();
  // Shared by both handlers and by the jobs they queue, so it lives as long as any of them.
  auto updater = std::make_shared<Updater>();
  updater->config = std::move(config);
  updater->key = *key;

  register_plugin_command("updater", "check", [updater](CommandCall& call, PluginContext&) {
    plugin::answer_blocking(call, [updater] { return check(*updater); });
  });
  register_plugin_command("updater", "download_and_install", [updater](CommandCall& call, PluginContext&) {
    auto arguments = ArgReader::object_of(call);
    if (!arguments) {
      call.reply->error(arguments.error());
      return;
    }
    auto id = plugin::reader(**arguments).channel_id("onEvent");
    if (!id) {
      call.reply->error(id.error());
      return;
    }
    auto sink = call.channels ? call.channels->channel(*id) : nullptr;
    {
      std::lock_guard lock(updater->mutex);
      // Tested and set under one lock before the job is queued, so a second call is refused even
      // while the first still waits for a pool thread.
      if (updater->installing) {
        call.reply->error("an update is already being installed");
        return;
      }
      updater->installing = true;
    }
    plugin::answer_blocking(call, [updater, events = ValueChannel(sink)] {
      auto installed = download_and_install(*updater, events);
      std::lock_guard lock(updater->mutex);
      updater->installing = false;
      return installed;
    });
  });
  return {};
}

}  // namespace quilo::shell
