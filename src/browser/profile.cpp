#include "browser/profile.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/json.hpp"

namespace quilo::browser {

namespace {

std::string profile_error(int error) {
  return "Can't prepare the browser profile: " + std::string(std::strerror(error));
}

// The file's text; nothing when it does not exist; an error when it exists
// but cannot be read (then it must not be replaced).
Result<std::optional<std::string>> read_if_present(const std::filesystem::path& path) {
  std::error_code error;
  const bool present = std::filesystem::exists(path, error);
  if (error) return fail(error.message());
  if (!present) return std::optional<std::string>();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf()) || in.bad()) return fail("unreadable");
  return std::optional<std::string>(text.str());
}

}  // namespace

std::optional<std::string> translate_off(const std::optional<std::string>& existing) {
  // nlohmann refuses invalid UTF-8, so a file that is not UTF-8 stays as it is.
  Json document = Json::parse(existing.value_or("{}"), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  auto translate = document.find("translate");
  if (translate != document.end() && translate->is_object()) {
    auto enabled = translate->find("enabled");
    if (enabled != translate->end() && enabled->is_boolean() && !enabled->get<bool>()) return std::nullopt;
    (*translate)["enabled"] = false;
  } else {
    document["translate"] = Json{{"enabled", false}};
  }
  return document.dump();
}

Result<void> create_profile(const std::filesystem::path& profile) {
  std::vector<std::filesystem::path> missing;
  for (auto folder = profile; !folder.empty(); folder = folder.parent_path()) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return fail(profile_error(ENOTDIR));
      break;
    }
    if (errno != ENOENT) return fail(profile_error(errno));
    missing.push_back(folder);
    if (folder == folder.parent_path()) break;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    if (::mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) return fail(profile_error(errno));
  }
  return {};
}

Result<process::Child> launch(const std::filesystem::path& executable, const std::filesystem::path& profile,
                              const std::vector<std::string>& extra, std::string_view start_address) {
  if (auto created = create_profile(profile); !created) return fail(created.error());

  const auto preferences = profile / "Default" / "Preferences";
  if (auto existing = read_if_present(preferences)) {
    if (auto text = translate_off(*existing)) {
      std::error_code ignored;
      std::filesystem::create_directories(preferences.parent_path(), ignored);
      (void)write_file_atomically(preferences, *text, 0600);
    }
  }

  process::Command command;
  command.program = executable;
  command.args = {"--user-data-dir=" + profile.string(), "--no-first-run", "--no-default-browser-check"};
  command.args.insert(command.args.end(), extra.begin(), extra.end());
  command.args.emplace_back(start_address);
  // A group of its own, so that its helper processes end with it when the app
  // stops the browser's group (a crash, a kill).
  command.own_group = true;
  auto child = process::spawn(std::move(command));
  if (!child) return fail("Couldn't start the browser: " + child.error());
  return child;
}

}  // namespace quilo::browser
