// Review files through the real dispatcher: workspaces, run files with their
// naming rules, the git exclude block, the notes listing, and links below
// the site folder that must not lead anywhere else.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::review {
namespace {

namespace fs = std::filesystem;
using testing::invoke;
using testing::Settled;
using testing::TestShell;

// A file that cannot be opened reads as an empty text, the same as an empty file. Tests that
// expect an empty file therefore check that it exists as well.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Makes the parent folders first, since opening the stream does not create them. The stream is a
// temporary, so the text is flushed and the file closed when the statement ends, before the
// command under test looks at it.
void write_text(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Percent-encodes every byte outside unreserved ASCII, as the front end does.
std::string encoded(const std::string& text) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  // The byte must be unsigned: a negative char would give a negative index into `hex` and is not a
  // valid argument for isalnum. For example 0xC3 gives 0xC3 >> 4 = 12 and 0xC3 & 15 = 3, so "%C3";
  // a space becomes "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Helpers that drive the review commands through the dispatcher. GoogleTest builds a new fixture
// for each test, so folders allowed in one test's shell are not carried over by this object to the
// next.
class ReviewFiles : public ::testing::Test {
 protected:
  // The body travels as bytes, so the site, run and name go in headers. Only the site is
  // percent-encoded; run and name are sent as given, which lets tests pass values that break the
  // naming rules. Without a name the x-name header is left out, which is not the same request as
  // an empty header.
  Settled write(const std::string& site, const std::string& run, std::optional<std::string> name,
                const std::string& body = "{}") {
    shell::Headers headers;
    headers.add("x-site", encoded(site));
    headers.add("x-run", run);
    if (name) headers.add("x-name", *name);
    return *invoke(shell, "review_write_file", bytes_of(body), headers);
  }
  // Reading takes JSON arguments, so the site path goes in as it is, without the encoding that
  // `write` needs for its header.
  Settled read(const std::string& site, const std::string& run) {
    return *invoke(shell, "review_read_notes", Json{{"site", site}, {"run", run}});
  }
  // A folder the user picked in the dialog during this run.
  fs::path picked(const std::string& name) {
    const auto folder = shell.root() / "sites" / name;
    fs::create_directories(folder);
    // Making the folder is not enough: a folder that exists but was not allowed is refused, as
    // TheFolderGateDecidesFirst shows.
    shell.allow(folder);
    return folder;
  }

  TestShell shell;
};

TEST_F(ReviewFiles, WorkspaceIsMadeOnceUnderTheAppData) {
  const auto answer = invoke(shell, "review_workspace", Json{{"company", "12"}, {"instance", "3"}});
  ASSERT_EQ(answer->kind, Settled::Kind::json) << answer->text;
  const auto folder = shell.folders().app_data / "review" / "12-3";
  EXPECT_EQ(answer->value(), folder.string());
  EXPECT_TRUE(fs::is_directory(folder));
  // Asking again for the same pair must give the same folder, not an error because it already
  // exists.
  EXPECT_EQ(invoke(shell, "review_workspace", Json{{"company", "12"}, {"instance", "3"}})->value(),
            folder.string());

  // Both parts must be made of ASCII digits, so a sign, a trailing space and the full-width digit
  // in the last row are refused. The first company has 21 digits, one more than the 20 that pass
  // below.
  const std::pair<const char*, const char*> refused[] = {
      {"123456789012345678901", "1"}, {"", "1"}, {"1", ""}, {"-1", "1"}, {"1", "a"}, {"1", "1 "}, {"1", "１"},
  };
  for (const auto& [company, instance] : refused) {
    EXPECT_EQ(invoke(shell, "review_workspace", Json{{"company", company}, {"instance", instance}})->text,
              "company o istanza non valide")
        << company << "/" << instance;
  }
  EXPECT_EQ(
      invoke(shell, "review_workspace", Json{{"company", "12345678901234567890"}, {"instance", "0"}})->kind,
      Settled::Kind::json);
}

TEST_F(ReviewFiles, WritesRunFilesUnderTheirRules) {
  // The space and the accented letter make this site path depend on the header being decoded:
  // "Sito è bello" is sent as "Sito%20%C3%A8%20bello".
  const auto site = picked("Sito è bello");
  const std::string run = "20250314-093005";
  // A write has no value to return, so success shows as the JSON text "null".
  ASSERT_EQ(write(site.string(), run, "README.md", "# Note").text, "null");
  const auto run_folder = site / ".quilo" / "review" / run;
  EXPECT_EQ(read_text(run_folder / "README.md"), "# Note");
  ASSERT_EQ(write(site.string(), run, "README.md", "").text, "null");
  // Needed next to the check below, because `read_text` also returns an empty text for a missing
  // file.
  EXPECT_TRUE(fs::exists(run_folder / "README.md"));
  EXPECT_EQ(read_text(run_folder / "README.md"), "") << "an empty body replaces the contents";
  // The explicit length 6 keeps the NUL and the byte after it in the body; without it the string
  // would end after the four bytes of "\x89PNG".
  EXPECT_EQ(write(site.string(), run, "shot_1.png", std::string("\x89PNG\0\1", 6)).text, "null");
  EXPECT_EQ(read_text(run_folder / "shot_1.png"), std::string("\x89PNG\0\1", 6));

  // The longest values that pass: a run of 40 characters and a name of 75 + 5 = 80. The refusals
  // below use 41 and 81.
  const std::string long_run(40, 'a');
  const std::string long_name = std::string(75, 'n') + ".json";
  EXPECT_EQ(write(site.string(), long_run, long_name).text, "null");
  EXPECT_TRUE(fs::exists(site / ".quilo" / "review" / long_run / long_name));

  struct Refusal {
    std::string run;
    std::optional<std::string> name;
    std::string error;
  };
  // The first five rows pair a bad run with a good name, the rest a good run with a bad or absent
  // name, so each answer can have only one cause. A run may hold the hyphen seen in `run` but no
  // underscore, dot or slash. A name may hold an underscore, as shot_1.png does, but no leading
  // dot, slash or space.
  const Refusal refusals[] = {
      {std::string(41, 'a'), "a.json", "sessione non valida: \"" + std::string(41, 'a') + "\""},
      {"a_b", "a.json", "sessione non valida: \"a_b\""},
      {"a.b", "a.json", "sessione non valida: \"a.b\""},
      {"../x", "a.json", "sessione non valida: \"../x\""},
      {"", "a.json", "sessione non valida: \"\""},
      {run, ".hidden.json", "nome di file non valido: \".hidden.json\""},
      {run, "a/b.json", "nome di file non valido: \"a/b.json\""},
      {run, "a b.json", "nome di file non valido: \"a b.json\""},
      {run, std::string(81, 'n'), "nome di file non valido: \"" + std::string(81, 'n') + "\""},
      {run, std::nullopt, "nome di file non valido: \"\""},
      {run, "caf\xC3\xA9.json", "nome di file non valido: \"\""},  // not visible ASCII: read as empty
  };
  for (const auto& r : refusals) EXPECT_EQ(write(site.string(), r.run, r.name).text, r.error) << r.run;

  EXPECT_EQ(invoke(shell, "review_write_file", Json{{"x", 1}})->text, "expected the file's bytes");
}

TEST_F(ReviewFiles, TheFolderGateDecidesFirst) {
  const auto unpicked = shell.root() / "elsewhere";
  fs::create_directories(unpicked);
  // The run is fine but the name and the folder are both wrong. The answer speaks of the folder,
  // so the gate comes before the name check.
  EXPECT_EQ(write(unpicked.string(), "bad_run", "bad name").text,
            "Scegli di nuovo la cartella del sito: l'app lavora solo nelle cartelle che hai scelto tu.");
  // A missing folder gets its own text instead of the request to pick again, and a relative path
  // is answered in the same way.
  EXPECT_EQ(write("/no/such/folder", "r", "a.json").text, "la cartella del sito non esiste: /no/such/folder");
  EXPECT_EQ(read("relative/folder", "r").text, "la cartella del sito non esiste: relative/folder");

  // The folder made by review_workspace can be written to without being picked in the dialog.
  const auto workspace =
      invoke(shell, "review_workspace", Json{{"company", "7"}, {"instance", "8"}})->value();
  EXPECT_EQ(write(workspace.get<std::string>(), "r1", "n.json").text, "null");
  // The refused write must not have left its folders behind.
  EXPECT_FALSE(fs::exists(unpicked / ".quilo"));
}

TEST_F(ReviewFiles, GitWorkingCopiesIgnoreTheReviewFiles) {
  const std::string block = "# Quilo App: le segnalazioni passate a Claude\n.quilo/\n";
  struct Case {
    const char* what;
    // Runs after the folder is picked and before the first write, to set up the state of .git that
    // the write will find.
    std::function<void(const fs::path&)> prepare;
    std::optional<std::string> exclude;  // expected text, none when there must be no exclude file
  };
  // With "*.log" and no line feed, one must be added before the block, or the comment would be
  // joined to the pattern. The last row lists ".quilo/" with spaces around it and CRLF line ends;
  // it counts as listed, so the file stays byte for byte as it was.
  const Case cases[] = {
      {"no git", [](const fs::path&) {}, std::nullopt},
      {".git is a file", [](const fs::path& s) { write_text(s / ".git", "gitdir: ../x\n"); }, std::nullopt},
      {"no info folder", [](const fs::path& s) { fs::create_directories(s / ".git"); }, block},
      {"last line without a line feed",
       [](const fs::path& s) { write_text(s / ".git" / "info" / "exclude", "*.log"); }, "*.log\n" + block},
      {"already listed with spaces",
       [](const fs::path& s) { write_text(s / ".git" / "info" / "exclude", "a\r\n  .quilo/  \r\nb\n"); },
       "a\r\n  .quilo/  \r\nb\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto site = picked("git" + std::to_string(n++));
    c.prepare(site);
    ASSERT_EQ(write(site.string(), "r", "a.json").text, "null") << c.what;
    // The second write finds the block left by the first and must not append it again.
    ASSERT_EQ(write(site.string(), "r", "b.json").text, "null") << c.what;
    const auto exclude = site / ".git" / "info" / "exclude";
    if (c.exclude) {
      EXPECT_EQ(read_text(exclude), *c.exclude) << c.what;
    } else {
      EXPECT_FALSE(fs::exists(exclude)) << c.what;
    }
  }
}

// The notes are written with b before a, so the expected order comes from sorting by name. The
// other entries are to be left out: a different extension, a leading dot, an upper-case extension,
// a folder, a pipe, and a lone 0xE8 byte, which is not valid UTF-8.
TEST_F(ReviewFiles, NotesAreTheRunsJsonFilesByName) {
  const auto site = picked("notes");
  const auto run = site / ".quilo" / "review" / "r1";
  write_text(run / "b.json", R"({"b":1})");
  write_text(run / "a.json", R"({"a":1})");
  write_text(run / "README.md", "#");
  write_text(run / ".x.json", "{}");
  write_text(run / "C.JSON", "{}");
  write_text(run / "latin1.json", "\xE8");
  fs::create_directories(run / "d.json");
  // A named pipe once held the whole app waiting for a writer.
  ASSERT_EQ(::mkfifo((run / "pipe.json").c_str(), 0600), 0);
  const auto answer = read(site.string(), "r1");
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  // Each note is a pair of name and contents, and the contents are a text holding the JSON, not a
  // parsed object.
  EXPECT_EQ(answer.text, R"([["a.json","{\"a\":1}"],["b.json","{\"b\":1}"]])");

  // A run that was never written is an error, while the existing but empty run folder below gives
  // an empty list.
  EXPECT_EQ(read(site.string(), "never").text, "No such file or directory");
  EXPECT_EQ(read(site.string(), "bad/run").text, "sessione non valida: \"bad/run\"");
  fs::create_directories(site / ".quilo" / "review" / "empty");
  EXPECT_EQ(read(site.string(), "empty").text, "[]");
}

TEST_F(ReviewFiles, LinksBelowTheSiteFolderLeadNowhere) {
  const auto outside = shell.root() / "outside";
  fs::create_directories(outside / "review" / "r");
  write_text(outside / "review" / "r" / "n.json", R"({"secret":1})");
  write_text(outside / "target.json", "keep");

  // A committed ".quilo" link in a picked repository.
  const auto linked = picked("linked");
  fs::create_symlink(outside, linked / ".quilo");
  // Both commands refuse a link where a folder of their own should be, and the file behind it must
  // keep its contents.
  EXPECT_EQ(write(linked.string(), "r", "n.json", "x").text, "Not a directory");
  EXPECT_EQ(read(linked.string(), "r").text, "Not a directory");
  EXPECT_EQ(read_text(outside / "review" / "r" / "n.json"), R"({"secret":1})");

  // A run folder that is a link, and a file name that is a link.
  const auto deeper = picked("deeper");
  fs::create_directories(deeper / ".quilo" / "review");
  fs::create_symlink(outside / "review" / "r", deeper / ".quilo" / "review" / "r");
  EXPECT_EQ(write(deeper.string(), "r", "n.json", "x").text, "Not a directory");
  const auto files = picked("files");
  fs::create_directories(files / ".quilo" / "review" / "r");
  fs::create_symlink(outside / "target.json", files / ".quilo" / "review" / "r" / "t.json");
  EXPECT_EQ(read(files.string(), "r").text, "[]") << "a linked note is not read";
  // Unlike a linked folder, a linked file name does not stop the write: the link is replaced by a
  // regular file, and its target is left alone.
  EXPECT_EQ(write(files.string(), "r", "t.json", "new").text, "null");
  EXPECT_EQ(read_text(outside / "target.json"), "keep") << "the link is replaced, not followed";
  EXPECT_FALSE(fs::is_symlink(files / ".quilo" / "review" / "r" / "t.json"));

  // A linked .git does not get an exclude file written through it.
  const auto gitlink = picked("gitlink");
  fs::create_directories(outside / "gitdir");
  fs::create_symlink(outside / "gitdir", gitlink / ".git");
  // The write itself still succeeds; only the exclude step is skipped.
  EXPECT_EQ(write(gitlink.string(), "r", "a.json").text, "null");
  EXPECT_FALSE(fs::exists(outside / "gitdir" / "info"));
}

}  // namespace
}  // namespace quilo::review
