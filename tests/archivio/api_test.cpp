// The engine's API, a document's file and adding documents, through the
// dispatcher against the stand-in engine.
#include <gtest/gtest.h>

#include <chrono>

#include "archivio/engine_api.hpp"
#include "archivio/engine_start.hpp"
#include "archivio/fake_engine.hpp"
#include "archivio/http.hpp"
#include "support/call_recorder.hpp"

namespace quilo {
namespace {

using namespace std::chrono_literals;
using testing::EngineHome;
using testing::invoke;
using testing::Settled;

// Each test gets its own home folder with a running engine. If the start fails, the ASSERT in
// SetUp keeps the test body from running.
class EngineApi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(archivio::start(home.shell, *home.state, "it")); }
  Settled call(const Json& args) { return *invoke(home.shell, "archivio_api", args); }
  EngineHome home;
};

TEST_F(EngineApi, ForwardsMethodPathAndBodyWithTheToken) {
  // The echo path answers with what the engine received, so this checks the request as sent: the
  // query stays on the path and the body arrives as compact JSON text.
  auto answer = call({{"method", "POST"}, {"path", "/api/echo?q=1"}, {"body", {{"b", 2}}}});
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_EQ(answer.value(), Json({{"body", R"({"b":2})"},
                                  {"method", "POST"},
                                  {"path", "/api/echo?q=1"},
                                  {"type", "application/json"}}));
  // A POST without a body sends the JSON text "null", not an empty body.
  EXPECT_EQ(call({{"method", "POST"}, {"path", "/api/echo"}}).value()["body"], "null");
  auto get = call({{"method", "GET"}, {"path", "/api/echo"}, {"body", {1}}}).value();
  EXPECT_EQ(get["body"], "");  // a GET sends no body, whatever was given
  EXPECT_EQ(call({{"method", "DELETE"}, {"path", "/api/echo/7"}}).value()["method"], "DELETE");
}

TEST_F(EngineApi, AnswersMapStatusAndBody) {
  struct Case {
    const char* path;
    Settled::Kind kind;
    const char* text;
  };
  // A success without JSON to hand on becomes null. For an error status, the body is the message
  // if there is one; otherwise it is the code with its standard phrase, or the code alone, as for
  // 599, which has none.
  const Case cases[] = {
      {"/api/", Settled::Kind::json, "null"},
      {"/api/plain", Settled::Kind::json, "null"},
      {"/api/status/204", Settled::Kind::json, "null"},
      {"/api/status/500?body=guasto", Settled::Kind::error, "guasto"},
      {"/api/status/404", Settled::Kind::error, "archivio: 404 Not Found"},
      {"/api/status/422", Settled::Kind::error, "archivio: 422 Unprocessable Entity"},
      {"/api/status/418", Settled::Kind::error, "archivio: 418 I'm a teapot"},
      {"/api/status/451", Settled::Kind::error, "archivio: 451 Unavailable For Legal Reasons"},
      {"/api/status/507", Settled::Kind::error, "archivio: 507 Insufficient Storage"},
      {"/api/status/599", Settled::Kind::error, "archivio: 599"},
  };
  for (const auto& [path, kind, text] : cases) {
    auto answer = call({{"method", "GET"}, {"path", path}});
    EXPECT_EQ(answer.kind, kind) << path;
    EXPECT_EQ(answer.text, text) << path;
  }
}

TEST_F(EngineApi, RefusesPathsAndMethodsOutsideTheApi) {
  struct Case {
    const char* method;
    const char* path;
    const char* error;
  };
  // "/api" fails without its closing slash, while "/api/" passed above. Two dots are refused
  // wherever they stand, even inside the query value "a..b", and methods must be in capitals.
  const Case cases[] = {
      {"GET", "/api", "percorso non valido"},           {"GET", "/other/api/", "percorso non valido"},
      {"GET", "/api/../secret", "percorso non valido"}, {"GET", "/api/search?q=a..b", "percorso non valido"},
      {"get", "/api/echo", "metodo non valido"},        {"PUT", "/api/echo", "metodo non valido"},
  };
  for (const auto& [method, path, error] : cases) {
    EXPECT_EQ(call({{"method", method}, {"path", path}}).text, error) << method << " " << path;
  }
  // With the engine off, the same bad method gets the engine's message instead, so that check
  // comes before the one on the method.
  archivio::stop_engine(*home.state);
  EXPECT_EQ(call({{"method", "PUT"}, {"path", "/api/echo"}}).text, "Il motore dell'Vavezoru è spento");
}

TEST_F(EngineApi, FileAnswersTheStoredBytesRaw) {
  shell::RawRequest request;
  std::string content = "%PDF-1.7\n\x00\xff binary";
  request.body = Bytes(content.begin(), content.end());
  request.headers.add("x-file-name", "fattura.pdf");
  // The file is added by a direct call with a hand-built request; only the reading goes through
  // the dispatcher. As the first document in a new home it is found as doc-1.
  ASSERT_TRUE(archivio::add_file(home.shell, *home.state, request));
  auto answer = invoke(home.shell, "archivio_file", Json{{"id", "doc-1"}});
  ASSERT_EQ(answer->kind, Settled::Kind::bytes) << answer->text;
  EXPECT_EQ(std::string(answer->bytes.begin(), answer->bytes.end()), content);

  // A well-formed but unknown id reaches the engine and brings back its 404. The malformed ids
  // below get a different message, from the check on the id itself.
  EXPECT_EQ(invoke(home.shell, "archivio_file", Json{{"id", "Doc-404"}})->text, "archivio: 404 Not Found");
  for (const char* id : {"", "doc_1", "doc/1", "doc-è"}) {
    EXPECT_EQ(invoke(home.shell, "archivio_file", Json{{"id", id}})->text, "documento non valido") << id;
  }
}

class AddFile : public ::testing::Test {
 protected:
  Settled add(const std::string& content, std::vector<std::pair<std::string, std::string>> headers) {
    shell::Headers list;
    for (auto& [name, value] : headers) list.add(name, value);
    return *invoke(home.shell, "archivio_add_file", Bytes(content.begin(), content.end()), list);
  }
  std::vector<std::filesystem::path> inbox_folders() const {
    std::vector<std::filesystem::path> out;
    // With an error code passed in, a missing inbox gives an empty range instead of an exception,
    // so "no inbox yet" and "inbox cleared" both count as no folders.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(home.root / "data/inbox", error)) {
      out.push_back(entry.path());
    }
    return out;
  }
  Json documents() const {
    // Empty text is not valid JSON, so it is turned into an empty list before parsing.
    auto text = home.read("data/documents.json");
    return text.empty() ? Json::array() : Json::parse(text);
  }
  EngineHome home;
};

TEST_F(AddFile, StartsTheEngineCopiesTheFileAndWritesMergedTags) {
  // Of these tags only "Cliente" adds anything: "fattura" repeats the user's "Fattura", "cliente"
  // repeats "Cliente", and 7 is not a string.
  home.put("data/fake-tags.json", R"({"tags":["fattura","Cliente","cliente",7],"summary":"Una fattura."})");
  // Header values are percent-encoded. The tags decode to ["Fattura","2024"] and the name to
  // "fattura marzo.pdf", with a space.
  auto answer = add("contenuto", {{"x-file-name", "fattura%20marzo.pdf"},
                                  {"x-tags", "%5B%22Fattura%22%2C%222024%22%5D"},
                                  {"x-language", "en"}});
  ASSERT_EQ(answer.text, "null");
  EXPECT_EQ(home.args()[2], "en");  // the engine was started with the file's language
  auto folders = inbox_folders();
  ASSERT_EQ(folders.size(), 1u);
  // Each upload has a folder of its own with a 16-character name, and the file keeps its readable
  // name inside it.
  EXPECT_EQ(folders[0].filename().string().size(), 16u);
  EXPECT_EQ(home.read("data/inbox/" + folders[0].filename().string() + "/fattura marzo.pdf"), "contenuto");

  // The follow-up polls 3 s later, writes the tags, then clears the inbox.
  ASSERT_TRUE(testing::eventually([&] { return documents()[0].value("tagged", false); }, 30s));
  EXPECT_EQ(documents()[0]["tags"], Json({"Fattura", "2024", "Cliente"}));
  EXPECT_EQ(documents()[0]["summary"], "Una fattura.");
  // Clearing comes after the tags are written, so seeing the tags does not yet mean that the
  // folder is gone.
  EXPECT_TRUE(testing::eventually([&] { return inbox_folders().empty(); }));
}

TEST_F(AddFile, HeadersFallBackToSafeDefaults) {
  // Documents left pending keep the follow-ups polling, so the copies stay in the inbox long
  // enough to be counted.
  home.put("data/fake-status", "pending");
  // Unreadable tags do not refuse the file; it is added as if none had been given.
  ASSERT_EQ(add("a", {{"x-tags", "not json"}}).text, "null");
  ASSERT_EQ(add("a", {}).text, "null");
  auto folders = inbox_folders();
  ASSERT_EQ(folders.size(), 2u);  // the same file twice: two folders
  // Without a name header the copy is simply called "file".
  for (const auto& folder : folders) EXPECT_TRUE(std::filesystem::exists(folder / "file")) << folder;
  EXPECT_EQ(home.args()[2], "it");

  // 300 two-byte letters: safe_name keeps 200 characters, 400 bytes, more
  // than a file name may hold.
  std::string long_name;
  for (int i = 0; i < 300; ++i) long_name += "%C3%A8";
  ASSERT_EQ(add("a", {{"x-file-name", long_name}}).text, "null");
  bool found = false;
  for (const auto& folder : inbox_folders()) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      auto name = entry.path().filename().string();
      // The two earlier uploads are still in the inbox under the name "file"; they are passed
      // over.
      if (!name.starts_with("\xC3\xA8")) continue;
      found = true;
      // A file name may hold 255 bytes on Linux. Each letter takes two, so 127 letters make 254
      // bytes, and a 255th byte would split a letter.
      EXPECT_EQ(name.size(), 254u);  // cut at a character boundary
      EXPECT_EQ(name.substr(252), "\xC3\xA8");
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(AddFile, RefusalsKeepOrClearTheCopyAsTheyShould) {
  // The command wants raw bytes, so a JSON payload is turned down before any copy is made.
  EXPECT_EQ(invoke(home.shell, "archivio_add_file", Json::object())->text, "expected the file's bytes");

  home.put("data/fake-paths", "reject");
  EXPECT_EQ(add("a", {{"x-file-name", "x.exe"}}).text, "formato non supportato");
  // When the engine rejects the file, its copy is removed again.
  EXPECT_TRUE(inbox_folders().empty());

  home.put("data/notebooks.json", "[]");
  archivio::stop_engine(*home.state);  // the engine reads its notebooks at start
  EXPECT_EQ(add("a", {{"x-file-name", "x.pdf"}}).text, "l'archivio non ha ancora un quaderno");
  // Without a notebook the copy stays. The rejected file left none behind, so this one folder
  // belongs to x.pdf.
  EXPECT_EQ(inbox_folders().size(), 1u);
}

TEST(AddFileWithoutEngine, TheStartErrorIsTheAnswer) {
  EngineHome home;
  // The program is removed before anything has started, so the start that adding a file triggers
  // must fail, and its message comes back unchanged.
  std::filesystem::remove(home.engine / "quilo-archivio");
  auto answer = invoke(home.shell, "archivio_add_file", Bytes{1}, {});
  EXPECT_EQ(answer->text, "Il motore dell'Vavezoru non è installato");
}

TEST(AddedDocumentFollowUp, StopsAfterItsPollsOrOnErrorAndClearsTheInbox) {
  struct Case {
    const char* status;
    std::size_t listings;
  };
  // A pending document uses up all 5 polls, hence 5 listings; an error ends the follow-up at the
  // first one.
  for (auto [status, expected_listings] : {Case{"pending", 5}, Case{"error", 1}}) {
    EngineHome home;
    home.put("data/fake-status", status);
    ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
    auto engine = *archivio::endpoint(*home.state);
    auto base = "http://127.0.0.1:" + std::to_string(engine.port);
    auto inbox = home.root / "data/inbox/0123456789abcdef";
    home.put("data/inbox/0123456789abcdef/doc.txt", "testo");
    auto http = archivio::Http::loopback();
    // The file is handed to the engine directly. Adding it by command would start a follow-up of
    // its own, whose listings would spoil the count below.
    archivio::Http::Request take{"POST",
                                 {"Authorization: Bearer " + engine.token},
                                 Json{{"paths", {(inbox / "doc.txt").string()}}}.dump()};
    ASSERT_TRUE(http.fetch(base + "/api/notebooks/nb-1/paths", take));

    // The interval and the number of polls are arguments, so the test takes milliseconds. The call
    // runs on this thread and has cleared the inbox by the time it returns.
    archivio::watch_added_document({base, "nb-1", engine.token, "doc-1", {"a"}, inbox}, 10ms, 5);
    EXPECT_FALSE(std::filesystem::exists(inbox)) << status;
    std::size_t listings = 0;
    for (const auto& request : home.requests())
      listings += request["path"] == "/api/notebooks/nb-1/documents";
    EXPECT_EQ(listings, expected_listings) << status;
    auto documents = Json::parse(home.read("data/documents.json"));
    // Neither ending may write tags: only a document that became ready gets them.
    EXPECT_FALSE(documents[0].value("tagged", false)) << status;
  }
}

TEST(MergeTags, UserTagsFirstThenNewEngineTags) {
  // The user's spelling wins over the engine's, and among the engine's own tags the first spelling
  // stays.
  EXPECT_EQ(archivio::merge_tags({"Fattura", "2024"}, Json({"fattura", "Cliente", "cliente"})),
            (std::vector<std::string>{"Fattura", "2024", "Cliente"}));
  // The user's tags are kept as given, repeats included, and an engine value that is not a list
  // adds nothing.
  EXPECT_EQ(archivio::merge_tags({"a", "a"}, Json("x")), (std::vector<std::string>{"a", "a"}));
  // Case is ignored for ASCII letters only, so "É" and "é" count as two tags. The number is
  // dropped.
  EXPECT_EQ(archivio::merge_tags({}, Json({1, "É", "é"})), (std::vector<std::string>{"É", "é"}));
}

}  // namespace
}  // namespace quilo
