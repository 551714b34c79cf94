// The toolkit stays behind the shell's backend: GTK, GDK and WebKit headers
// only under src/shell/gtk/, libsecret only there and in src/secrets/. Arrows
// point down: no area includes src/main/ (start-up assembles the areas, not
// the other way round), and nothing outside src/shell/gtk/ reaches into the
// backend's own headers: the rest of the tree sees the toolkit-free headers
// in src/shell/ only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
  std::string include;               // the start of the include's path
  std::vector<std::string> allowed;  // folders below src/ where it may appear
};

// Every include under src/ that breaks one of the rules, as "file:line: text".
std::vector<std::string> offenders_of(const std::vector<Rule>& rules) {
  const fs::path src = fs::path(QUILO_SOURCE_DIR) / "src";
  std::vector<std::string> offenders;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    if (extension != ".cpp" && extension != ".hpp" && extension != ".h") continue;
    const std::string relative = fs::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (!line.starts_with("#include")) continue;
      for (const auto& rule : rules) {
        if (line.find(rule.include) == std::string::npos) continue;
        bool allowed = false;
        for (const auto& folder : rule.allowed) allowed = allowed || relative.starts_with(folder);
        if (!allowed) offenders.push_back(relative + ":" + std::to_string(number) + ": " + line);
      }
    }
  }
  return offenders;
}

std::string listed(const std::vector<std::string>& offenders) {
  std::string all;
  for (const auto& offender : offenders) all += offender + "\n";
  return all;
}

TEST(Layout, ToolkitHeadersStayInTheirFolders) {
  const auto offenders = offenders_of({
      {"<gtk/", {"shell/gtk/"}},
      {"<gdk/", {"shell/gtk/"}},
      {"<webkit2/", {"shell/gtk/"}},
      {"<libsecret/", {"shell/gtk/", "secrets/"}},
  });
  EXPECT_TRUE(offenders.empty()) << listed(offenders);
}

TEST(Layout, IncludesPointDownward) {
  const auto offenders = offenders_of({
      {"\"main/", {"main/"}},
      {"\"shell/gtk/", {"shell/gtk/"}},
  });
  EXPECT_TRUE(offenders.empty()) << listed(offenders);
}

}  // namespace
