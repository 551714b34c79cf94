// Project folders through the real dispatcher, in a temporary HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "projects/folder_name.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo {
namespace {

namespace fs = std::filesystem;
using testing::invoke;
using testing::Settled;

// A file that cannot be opened reads as an empty string, so a test that expects content also
// notices a missing file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Makes the parent folders first, since a stream does not create them. The file is closed when the
// statement ends, so a command called next sees all of its text.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Points HOME at the test shell's own home folder for the length of each test, so that the project
// commands work below root_ and not in the user's real home. The helpers send each command through
// the dispatcher and hand back its settled answer.
class Projects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string at once, because the setenv on the next line may invalidate what getenv
    // returned.
    old_home_ = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", shell_.folders().home.c_str(), 1);
    root_ = shell_.folders().home / "Quilo";
  }
  void TearDown() override { setenv("HOME", old_home_.c_str(), 1); }

  Settled call(const std::string& name, Json args) {
    auto answer = invoke(shell_, name, std::move(args));
    EXPECT_TRUE(answer) << name;
    // A missing answer marks the test as failed but does not stop it, so an error value stands in
    // and callers can go on reading its fields.
    return answer.value_or(Settled{Settled::Kind::error, "no answer", {}});
  }
  // Unlike the commands that take JSON, project_write gets the file's bytes as its body, so the
  // project and the relative path travel in headers.
  Settled write(const std::string& path, const std::string& rel, const std::string& body) {
    shell::Headers headers;
    headers.add("x-path", path);
    headers.add("x-rel", rel);
    auto answer = invoke(shell_, "project_write", bytes_of(body), headers);
    EXPECT_TRUE(answer);
    return answer.value_or(Settled{Settled::Kind::error, "no answer", {}});
  }
  std::string create(const std::string& company, const std::string& name) {
    auto answer = call("project_create", Json{{"company", company}, {"name", name}});
    EXPECT_EQ(answer.kind, Settled::Kind::json) << answer.text;
    // The answer is the full path of the new folder as a JSON string, which the tests pass back as
    // "path".
    return answer.value().get<std::string>();
  }

  testing::TestShell shell_;
  fs::path root_;
  std::string old_home_;
};

TEST(FolderName, KeepsLettersDigitsAndSeparatorsOnly) {
  // A run of other characters becomes one space, and nothing is left of it at the start or end.
  // The cut to 60 comes after that and is not trimmed again: 59 letters, a space and "b" make 61,
  // so the result ends with the space.
  const std::pair<std::string, std::string> cases[] = {
      {"  Sito   Rossi & Figli ", "Sito Rossi Figli"},
      {"***", "Progetto"},
      {"", "Progetto"},
      {"Caff\xC3\xA8 \xE2\x84\x96"
       "1",
       "Caff\xC3\xA8 1"},
      {"x\xC2\xB2 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0",
       "x\xC2\xB2 \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
      {"a/b.c\td\ne", "a b c d e"},
      {"keep-this_one", "keep-this_one"},
      {std::string(70, 'a'), std::string(60, 'a')},
      {std::string(59, 'a') + "   b", std::string(59, 'a') + " "},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(projects::folder_name(input), expected) << input;
}

TEST_F(Projects, CreateNumbersTakenNamesAndMakesTheHiddenFolder) {
  EXPECT_EQ(create("Rossi", "Sito"), (root_ / "Rossi" / "Sito").string());
  EXPECT_EQ(create("Rossi", "Sito"), (root_ / "Rossi" / "Sito 2").string());
  // A plain file takes a name just as a folder does, so the next project skips 3 and becomes "Sito
  // 4".
  write_file(root_ / "Rossi" / "Sito 3", "a plain file");
  EXPECT_EQ(create("Rossi", "Sito"), (root_ / "Rossi" / "Sito 4").string());
  EXPECT_TRUE(fs::is_directory(root_ / "Rossi" / "Sito 4" / ".quilo"));
  // An empty company goes through the same fallback as an empty name and becomes "Progetto".
  EXPECT_EQ(create("", "x"), (root_ / "Progetto" / "x").string());
}

TEST_F(Projects, ListShowsOnlyFoldersWithAProjectFile) {
  auto empty = call("project_list", Json::object());
  // Having no projects yet is an empty list, not an error.
  EXPECT_EQ(empty.text, "[]");
  const auto a = create("Rossi", "A");
  // B gets its folders but no project.json, which is why it is absent from the list below.
  create("Rossi", "B");
  write_file(fs::path(a) / ".quilo" / "project.json", R"({"name":"A"})");
  auto listed = call("project_list", Json::object());
  // Each entry is a pair of the folder's path and the text of its project file. The text stays a
  // string, so its quotes are escaped and the receiver has to parse it.
  EXPECT_EQ(listed.value(), Json::parse(R"([[")" + a + R"(", "{\"name\":\"A\"}"]])"));
}

TEST_F(Projects, ProjectFolderRules) {
  const auto project = create("Rossi", "Sito");
  write_file(root_ / "Rossi" / "file", "x");
  fs::create_directories(root_ / "Rossi" / "Sito" / "deeper");
  // A project is a real folder exactly two levels below the root, named by an absolute path. The
  // spelling with ".." is refused even though it leads to a valid project, so the path is judged
  // as written.
  const std::string refused[] = {
      (root_ / "Rossi").string(),
      (root_ / "Rossi" / "Sito" / "deeper").string(),
      (root_ / "Rossi" / "file").string(),
      (root_ / "Rossi" / ".." / "Rossi" / "Sito").string(),
      (root_ / "Rossi" / "Missing").string(),
      "Quilo/Rossi/Sito",
      "/tmp/a/b",
  };
  for (const auto& path : refused) {
    auto answer = call("project_notes", Json{{"path", path}});
    EXPECT_EQ(answer.text, "progetto non valido: " + path);
  }
  // Trailing slashes are the one difference in spelling that is accepted.
  for (const auto& spelling : {project, project + "/", project + "//"}) {
    EXPECT_EQ(call("project_notes", Json{{"path", spelling}}).text, "[]") << spelling;
  }
}

TEST_F(Projects, WritesOnlyManagedPaths) {
  const auto project = create("Rossi", "Sito");
  // Only .quilo exists at this point, so the write has to create the missing folders in between,
  // such as .claude/skills/s.
  for (const char* rel : {"CLAUDE.md", ".quilo/notes/x.json", ".claude/skills/s/SKILL.md"}) {
    auto answer = write(project, rel, "content");
    EXPECT_EQ(answer.kind, Settled::Kind::json) << rel << ": " << answer.text;
    EXPECT_EQ(read_file(fs::path(project) / rel), "content") << rel;
  }
  // The match is exact: "./CLAUDE.md" and "claude.md" are refused although they look like the
  // managed name, and so is a path that starts in .quilo but leaves it through "..".
  for (const char* rel :
       {"README.md", "./CLAUDE.md", ".quilo/../x", "/tmp/x", "claude.md", ".claude/other", ""}) {
    auto answer = write(project, rel, "content");
    EXPECT_EQ(answer.text, std::string("percorso non permesso: ") + rel) << rel;
  }
  // Header values are percent-decoded before the path is checked: %2E is a dot and %2F a slash, so
  // this names .quilo/project.json.
  auto encoded = write(project, "%2Equilo%2Fproject.json", "{}");
  EXPECT_EQ(encoded.kind, Settled::Kind::json) << encoded.text;
  EXPECT_EQ(read_file(fs::path(project) / ".quilo" / "project.json"), "{}");

  // No headers are sent either, yet the answer is about the body, so the kind of body is checked
  // before the paths.
  auto json_body = invoke(shell_, "project_write", Json::object());
  EXPECT_EQ(json_body->text, "expected the file's bytes");
}

TEST_F(Projects, SymbolicLinksCannotLeadOutsideTheProject) {
  const auto project = create("Rossi", "Sito");
  const fs::path outside = shell_.root() / "outside";
  fs::create_directories(outside);
  write_file(outside / "secret.txt", "secret");

  // A linked managed file, a linked hidden folder, a linked skills folder.
  fs::create_symlink(outside / "target.md", fs::path(project) / "CLAUDE.md");
  fs::create_directories(fs::path(project) / ".claude");
  fs::create_symlink(outside, fs::path(project) / ".claude" / "skills");
  EXPECT_EQ(write(project, "CLAUDE.md", "x").text, "percorso non permesso: CLAUDE.md");
  EXPECT_EQ(write(project, ".claude/skills/a/SKILL.md", "x").text,
            "percorso non permesso: .claude/skills/a/SKILL.md");
  // target.md never existed, so a write that followed the dangling link would have created it
  // here. In the same way "a" would have appeared through the linked skills folder.
  EXPECT_FALSE(fs::exists(outside / "target.md"));
  EXPECT_FALSE(fs::exists(outside / "a"));

  // Creating the project made a real .quilo folder, which has to go before a link can take its
  // name.
  fs::remove_all(fs::path(project) / ".quilo");
  fs::create_symlink(outside, fs::path(project) / ".quilo");
  EXPECT_EQ(write(project, ".quilo/project.json", "x").text, "percorso non permesso: .quilo/project.json");
  // The file does exist behind the link, so following it would delete secret.txt. The refusal must
  // come from the link, not from a missing file.
  EXPECT_EQ(call("project_remove", Json{{"path", project}, {"rel", ".quilo/secret.txt"}}).text,
            "percorso non permesso: .quilo/secret.txt");
  EXPECT_TRUE(fs::exists(outside / "secret.txt"));
  // Reading has a refusal text of its own, "non valido", where writing and removing say "non
  // permesso".
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", ".quilo/secret.txt"}}).text,
            "percorso non valido: .quilo/secret.txt");

  // A project folder that is itself a link to elsewhere is not a project.
  fs::create_directories(outside / "elsewhere");
  // The link sits at the right depth and leads to a real folder, so being a link is the one thing
  // wrong with it.
  fs::create_symlink(outside / "elsewhere", root_ / "Rossi" / "Linked");
  const auto linked = (root_ / "Rossi" / "Linked").string();
  EXPECT_EQ(write(linked, "CLAUDE.md", "x").text, "progetto non valido: " + linked);
}

TEST_F(Projects, ReadAnyPlainPathOfTheProject) {
  const auto project = create("Rossi", "Sito");
  // Reading is not limited to the managed names: a file anywhere below the project will do, as
  // long as the path stays inside it.
  write_file(fs::path(project) / "src" / "index.html", "<p>hi</p>");
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "src/index.html"}}).value(), "<p>hi</p>");
  // A missing file is answered with null, so callers can tell it from a path that is refused.
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "missing.txt"}}).text, "null");
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "../x"}}).text, "percorso non valido: ../x");
  // The bytes FF FE are not UTF-8 and cannot be passed on as text, so the read ends in an error
  // and not in altered content.
  write_file(fs::path(project) / "binary", std::string("\xff\xfe", 2));
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "binary"}}).kind, Settled::Kind::error);
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "src"}}).kind, Settled::Kind::error);
  // Opening a named pipe for reading normally waits for a writer, and none ever comes here. The
  // read must find out the file's type without that wait.
  ASSERT_EQ(::mkfifo((fs::path(project) / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(call("project_read", Json{{"path", project}, {"rel", "pipe"}}).text, "not a regular file");
}

TEST_F(Projects, NotesAreTheJsonFilesSortedByName) {
  const auto project = create("Rossi", "Sito");
  const fs::path notes = fs::path(project) / ".quilo" / "notes";
  // Written out of order to show the sorting, each with its own name as content. Only the ending
  // counts, so the bare ".json" is a note while the picture and README.md are not.
  for (const char* name : {"c.json", "a.json", "b.json", "a-window.png", "README.md", ".json"}) {
    write_file(notes / name, name);
  }
  // A folder with the right ending is left out of the list without making the whole call fail.
  fs::create_directories(notes / "folder.json");
  // A named pipe once held the whole app waiting for a writer.
  ASSERT_EQ(::mkfifo((notes / "pipe.json").c_str(), 0600), 0);
  auto answer = call("project_notes", Json{{"path", project}});
  // Pairs of file name and text. ".json" comes first because a dot sorts before the letters.
  EXPECT_EQ(answer.value(), Json::parse(R"([[".json", ".json"], ["a.json", "a.json"], ["b.json", "b.json"],
                                            ["c.json", "c.json"]])"));
}

TEST_F(Projects, RemoveManagedFilesOnly) {
  const auto project = create("Rossi", "Sito");
  write(project, ".quilo/notes/a.json", "{}");
  EXPECT_EQ(call("project_remove", Json{{"path", project}, {"rel", ".quilo/notes/a.json"}}).text, "null");
  EXPECT_FALSE(fs::exists(fs::path(project) / ".quilo" / "notes" / "a.json"));
  // Removing a file that is already gone succeeds too, so the call can be repeated.
  EXPECT_EQ(call("project_remove", Json{{"path", project}, {"rel", ".quilo/notes/a.json"}}).text, "null");
  // A folder inside the managed area is an error: this command removes single files, not trees.
  EXPECT_EQ(call("project_remove", Json{{"path", project}, {"rel", ".quilo/notes"}}).kind,
            Settled::Kind::error);
  EXPECT_EQ(call("project_remove", Json{{"path", project}, {"rel", "README.md"}}).text,
            "percorso non permesso: README.md");
}

TEST_F(Projects, TrashMovesTheFolderAndKeepsTheCompany) {
  // The trash lies below this folder, so the test sets it inside the temporary home and can look
  // for the result there.
  setenv("XDG_DATA_HOME", (shell_.folders().home / ".local" / "share").c_str(), 1);
  const auto project = create("Rossi", "Sito");
  auto answer = call("project_trash", Json{{"path", project}});
  EXPECT_EQ(answer.text, "null");
  EXPECT_FALSE(fs::exists(project));
  EXPECT_TRUE(fs::is_directory(root_ / "Rossi"));
  // The folder keeps its own name in the trash, without the company's.
  EXPECT_TRUE(fs::exists(shell_.folders().home / ".local" / "share" / "Trash" / "files" / "Sito"));
}

TEST_F(Projects, EveryCommandNeedsTheHome) {
  // TearDown sets HOME again, so the tests that follow are not affected.
  unsetenv("HOME");
  for (const char* name : {"project_list", "project_create"}) {
    // Both commands get the same arguments, though project_list also works without them. A missing
    // home is thus the only reason to refuse.
    auto answer = call(name, Json{{"company", "a"}, {"name", "b"}});
    EXPECT_EQ(answer.text, "cartella home non trovata") << name;
  }
}

}  // namespace
}  // namespace quilo
