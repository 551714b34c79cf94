// The folder gate: which folders Claude may work in, and folders.json.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "claude/folder_gate.hpp"
#include "claude/run_helpers.hpp"

namespace quilo::claude {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::RunnerShell;

// Runs workdir on folders built under a RunnerShell and checks whether it returns the resolved
// folder with its project flag, or an error text. Admitted are a folder exactly two levels below
// Quilo in the home folder, a review workspace in the app's data, and a folder the user picked.
// shell.allow plays the pick; workdir then writes the folder to folders.json, which remembered
// reads back and which admits it in a later run. Folders must exist before workdir is asked, since
// a missing one gets a different error.
const std::string kRefused(kChooseAgain);

// Creates missing parents too and accepts a folder that is already there, so calls may overlap;
// the path comes back for use in the same expression.
fs::path made(const fs::path& folder) {
  fs::create_directories(folder);
  return folder;
}

// Accepted folders stand beside near misses: Quilo/Acme is one level too high,
// Quilo/Acme/Sito/deep one too low, and review/abc has the right place but the wrong kind of name.
TEST(FolderGate, AcceptsAndRefusesByKindOfFolder) {
  RunnerShell shell;
  const fs::path home = shell.folders().home;
  const fs::path data = shell.folders().app_data;
  const fs::path outside = made(shell.root() / "elsewhere" / "site");
  const fs::path picked = made(shell.root() / "picked");
  shell.allow(picked);
  // This also creates 12-345 above it, which the table expects to be admitted while x inside it is
  // refused.
  const fs::path inside_data = made(data / "review" / "12-345" / "x");
  made(data / "review" / "abc");
  made(home / "Quilo" / "Acme" / "Sito" / "deep");
  // A link inside a project folder's place that leads outside.
  fs::create_directory_symlink(outside, home / "Quilo" / "Acme" / "Link");
  // The link's spelling lies under an allowed folder, but it leads to elsewhere/site, which nobody
  // allowed, so it must be refused.
  fs::create_directory_symlink(outside, picked / "link");
  made(data / "review" / "1-2");

  struct Case {
    std::string folder;
    std::optional<bool> project;  // nothing: refused with `error`
    std::string error;
  } cases[] = {
      {(home / "Quilo" / "Acme" / "Sito").string(), true, ""},
      {(home / "Quilo" / "Acme" / "Sito").string() + "/", true, ""},
      {(data / "review" / "12-345").string(), false, ""},
      {(data / "review" / "1-2").string(), false, ""},
      {picked.string(), false, ""},
      {(home / "Quilo" / "Acme").string(), std::nullopt, kRefused},
      {(home / "Quilo" / "Acme" / "Sito" / "deep").string(), std::nullopt, kRefused},
      {inside_data.string(), std::nullopt, kRefused},
      {(data / "review").string(), std::nullopt, kRefused},
      {(data / "review" / "abc").string(), std::nullopt, kRefused},
      {data.string(), std::nullopt, kRefused},
      {outside.string(), std::nullopt, kRefused},
      {(home / "Quilo" / "Acme" / "Link").string(), std::nullopt, kRefused},
      {(picked / "link").string(), std::nullopt, kRefused},
      {(home / "Quilo" / "Acme" / ".." / "Acme" / "Sito").string(), std::nullopt, kRefused},
      {"Sites/alpha", std::nullopt, "la cartella del sito non esiste: Sites/alpha"},
      {(home / "missing").string(), std::nullopt,
       "la cartella del sito non esiste: " + (home / "missing").string()},
      {"", std::nullopt, "la cartella del sito non esiste: "},
  };
  // The row with ".." would resolve to the admitted project Sito and is still refused, while a
  // trailing "/" is accepted. Relative, empty and missing paths get the "does not exist" message
  // instead of kRefused.
  for (const auto& c : cases) {
    auto decided = workdir(shell, c.folder);
    if (c.project) {
      // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not
      // read from a successful result.
      ASSERT_TRUE(decided) << c.folder << ": " << decided.error();
      EXPECT_EQ(decided->project, *c.project) << c.folder;
      // The canonical path has no trailing slash, so both spellings of Sito must give the same
      // folder.
      EXPECT_EQ(decided->folder, fs::canonical(c.folder)) << c.folder;
    } else {
      ASSERT_FALSE(decided) << c.folder;
      EXPECT_EQ(decided.error(), c.error) << c.folder;
    }
  }
}

TEST(FolderGate, APickedFolderIsRememberedAcrossRuns) {
  RunnerShell shell;
  const fs::path picked = made(shell.root() / "Sites" / "alpha");
  const fs::path other = made(shell.root() / "Sites" / "beta");
  shell.allow(picked);
  ASSERT_TRUE(workdir(shell, picked.string()));
  ASSERT_TRUE(workdir(shell, picked.string()));  // listed once
  const fs::path list = shell.folders().app_data / "review" / "folders.json";
  // The whole text is compared, so a second entry from the repeated call would fail here.
  EXPECT_EQ(read_text(list), Json::array({picked.string()}).dump());

  RunnerShell later;  // a new run: the scope has forgotten the pick
  fs::create_directories(later.folders().app_data / "review");
  fs::copy_file(list, later.folders().app_data / "review" / "folders.json",
                fs::copy_options::overwrite_existing);
  // Nothing was allowed in this shell, so only the copied list can admit the folder, also when
  // spelled with a trailing slash.
  for (const auto& spelling :
       {picked.string(), picked.string() + "/", (picked.parent_path() / "" / "alpha").string()}) {
    auto decided = workdir(later, spelling);
    ASSERT_TRUE(decided) << spelling;
    EXPECT_FALSE(decided->project);
  }
  // beta sits next to the listed alpha: an entry must not open its parent or its neighbours.
  auto refused = workdir(later, other.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kRefused);
}

// Remembered entries in any spelling name one folder, never its subfolders;
// an entry ending in "/" once ended the app on the next run in a subfolder.
TEST(FolderGate, RememberedSpellingsNameTheFolderOnly) {
  // "%" stands for the base folder: with base /t/sites, "%//a/b//" becomes /t/sites//a/b//. All
  // five name the same folder.
  const char* const spellings[] = {"%/a/b", "%/a/b/", "%/a//b", "%/a/./b", "%//a/b//"};
  for (const char* spelling : spellings) {
    RunnerShell shell;
    const fs::path base = shell.root() / "sites";
    made(base / "a" / "b" / "c");
    std::string entry(spelling);
    entry.replace(0, 1, base.string());
    const fs::path list = shell.folders().app_data / "review" / "folders.json";
    fs::create_directories(list.parent_path());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before workdir reads it.
    std::ofstream(list) << Json::array({entry}).dump();
    SCOPED_TRACE(entry);

    for (const auto& admitted : {base / "a" / "b", base / "a" / "b" / "", base / "a" / "." / "b"}) {
      auto decided = workdir(shell, admitted.string());
      ASSERT_TRUE(decided) << admitted << ": " << decided.error();
      EXPECT_EQ(decided->folder, base / "a" / "b");
    }
    // One folder below the entry and one above it; both exist, so the refusal comes from the gate
    // and not from a missing folder.
    for (const auto& refused : {base / "a" / "b" / "c", base / "a"}) {
      auto decided = workdir(shell, refused.string());
      ASSERT_FALSE(decided) << refused;
      EXPECT_EQ(decided.error(), kRefused);
    }
    // Picked again in any spelling: written once, in the plain one.
    shell.allow(base / "a" / "b");
    ASSERT_TRUE(workdir(shell, (base / "a" / "b").string() + "/"));
    // Exactly one entry may remain: a planted /t/sites/a//b has to give way to /t/sites/a/b, not
    // stand beside it.
    EXPECT_EQ(remembered(shell.folders().app_data), std::vector<std::string>{(base / "a" / "b").string()});
  }
}

// On Linux the app's config and cache folders lie outside its data folder, and
// the shell's scope holds them; the user picked neither.
TEST(FolderGate, TheAppsOwnFoldersAreNeverAdmitted) {
  RunnerShell shell;
  const auto& folders = shell.folders();
  const fs::path config_child = made(folders.app_config / "sub");
  const fs::path cache = made(folders.app_cache);
  // Each folder is allowed first, so the refusal must come from the gate's own rule and not from
  // the scope.
  for (const auto& own : {folders.app_config, config_child, cache}) {
    shell.allow(own);
    auto decided = workdir(shell, own.string());
    ASSERT_FALSE(decided) << own;
    EXPECT_EQ(decided.error(), kRefused);
  }
  // A refused folder must not reach the list either, or the list could admit it in a later run.
  EXPECT_TRUE(remembered(folders.app_data).empty());
}

TEST(FolderGate, ABrokenListReadsAsEmptyAndIsRewrittenWhole) {
  RunnerShell shell;
  const fs::path list = shell.folders().app_data / "review" / "folders.json";
  fs::create_directories(list.parent_path());
  const fs::path picked = made(shell.root() / "picked");
  // No JSON, an object instead of an array, an entry that is not a string, a byte that is not
  // valid UTF-8, and a text cut off inside a string. One bad entry discards the whole list: "ok"
  // is not kept.
  for (const char* broken : {"not json", "{\"a\":1}", "[\"ok\", 3]", "[\"\xff\"]", "[\"/half"}) {
    std::ofstream(list) << broken;
    EXPECT_TRUE(remembered(shell.folders().app_data).empty()) << broken;
  }
  shell.allow(picked);
  ASSERT_TRUE(workdir(shell, picked.string()));
  // The list still held the cut-off text when the folder was admitted; only the new pick may be in
  // it now.
  EXPECT_EQ(read_text(list), "[\"" + picked.string() + "\"]");
  // The rewrite went through a temporary file and rename: nothing else is left.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(list.parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

// A workspace name is two groups of digits joined by one hyphen, neither group empty. A group of
// 20 digits passes, one of 21 does not.
TEST(FolderGate, ReviewWorkspacesAndTheHomeFolder) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {{"12-345", true},
               {"1-2", true},
               {"-2", false},
               {"1-", false},
               {"1-2-3", false},
               {"a-1", false},
               {"12345", false},
               {"123456789012345678901-1", false},
               {"12345678901234567890-12345678901234567890", true}};
  for (const auto& c : cases) EXPECT_EQ(workspace_name(c.name), c.valid) << c.name;

  RunnerShell shell;
  const fs::path workspace = made(shell.folders().app_data / "review" / "12-345");
  // The workspace is valid by itself, so the missing HOME is the only cause of the error. Declared
  // after the shell, this is destroyed first and puts HOME back before the shell goes away.
  testing::ScopedEnv no_home("HOME", std::nullopt);
  auto refused = workdir(shell, workspace.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "cartella home non trovata");
}

}  // namespace
}  // namespace quilo::claude

namespace quilo::claude {
namespace {

// A child process keeps rewriting the list while this one reads it, so each read is a chance to
// catch a half-written file; the kill at the end adds a death at an arbitrary moment.
TEST(FolderGate, AListBeingRewrittenWhenTheAppDiesIsNeverTorn) {
  RunnerShell shell;
  std::vector<fs::path> picks;
  // The 400 names alone come to over 10 KB, which makes the rewrites long. All are allowed before
  // the fork because the child works on its own copy of the shell.
  for (int i = 0; i < 400; ++i) {
    picks.push_back(made(shell.root() / "picks" / ("folder-with-a-long-name-" + std::to_string(i))));
    shell.allow(picks.back());
  }
  const fs::path list = shell.folders().app_data / "review" / "folders.json";
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The child admits one new folder after another, rewriting the list each
    // time, until it is killed in the middle of it.
    for (;;) {
      for (const auto& pick : picks) (void)workdir(shell, pick.string());
      // Starts the list over, so the next round has new entries to write again; the reader may
      // therefore find no file at all.
      fs::remove(list);
    }
  }
  // A failing ASSERT leaves the test at once; this guard then still kills and reaps the endless
  // child.
  struct Reap {
    pid_t pid;
    ~Reap() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{writer};
  // Watch the list grow until it has been rewritten many times.
  std::size_t seen = 0;
  // The time limit keeps a child that writes nothing from hanging the test.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen < 40 && std::chrono::steady_clock::now() < deadline) {
    auto text = read_text(list);
    if (text.empty()) continue;  // absent (or removed by the child's loop)
    // With exceptions off, broken text gives a discarded value, for which is_array() is false, so
    // a torn list fails the assertion below instead of throwing.
    Json parsed = Json::parse(text, nullptr, false);
    ASSERT_TRUE(parsed.is_array()) << text.substr(0, 80);
    // The list shrinks whenever the child starts over, so the largest size seen is kept.
    seen = std::max(seen, parsed.size());
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  // The child has been reaped and its pid may be given to another process, so the guard must not
  // signal it.
  reap.pid = 0;
  EXPECT_GT(seen, 0u);
  // The kill may have landed between the removal and the next write; a missing list is fine, a
  // partial one is not.
  if (fs::exists(list)) {
    EXPECT_TRUE(Json::parse(read_text(list), nullptr, false).is_array());
  }
}

}  // namespace
}  // namespace quilo::claude
