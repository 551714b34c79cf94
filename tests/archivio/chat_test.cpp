// Archive chat and tagging through the stand-in `claude`, and the local chat
// through the stand-in engine, all via the dispatcher.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "anon/anonymizer.hpp"
#include "archivio/autotag.hpp"
#include "archivio/chat.hpp"
#include "archivio/engine_start.hpp"
#include "archivio/fake_engine.hpp"
#include "archivio/local_chat.hpp"
#include "claude/fake_claude.hpp"
#include "support/call_recorder.hpp"

namespace quilo {
namespace {

using namespace std::chrono_literals;
using testing::EngineHome;
using testing::invoke;
using testing::Settled;

// Only the openings of the two prompt texts are held here, so the rest can be reworded without
// touching the tests. The second begins with a space because it is joined straight onto the
// sentence before it.
const std::string chat_prompt_start = "Rispondi alle domande del cliente usando i documenti del suo archivio";
const std::string notice_start = " I passaggi dell'archivio arrivano anonimizzati dall'app Quilo";

class Chat : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(archivio::start(home.shell, *home.state, "it")); }

  // A valid run that tests alter one field at a time. The conversation id matters beyond the
  // request: it names the files anon/c-1.json and anon/c-1.terms. The terms are left out, which a
  // run allows.
  Json run(std::string text = "Quanto costa?", bool anonymize = false) {
    return {{"text", text}, {"model", "sonnet"}, {"conversation", "c-1"}, {"anonymize", anonymize}};
  }
  // Starts a chat and waits for the tool's exit on the channel.
  Settled chat(const Json& run) {
    auto channels = std::make_shared<testing::TestChannels>();
    auto answer =
        invoke(home.shell, "archivio_chat", Json{{"run", run}, {"onEvent", "__CHANNEL__:1"}}, {}, channels);
    EXPECT_TRUE(answer);
    // Only an accepted run ends with an exit message. A refused one starts no tool, so waiting
    // there would run into the timeout.
    if (answer->kind == Settled::Kind::json) {
      EXPECT_TRUE(channels->sink(1)->wait_for([](const std::vector<Json>& messages) {
        return std::ranges::any_of(messages, [](const Json& m) {
          // Each message is a JSON string that holds the event as text, so the exit is found by
          // searching in it.
          return m.get<std::string>().find("app.exit") != std::string::npos;
        });
      }));
    }
    return *answer;
  }

  EngineHome home;
  testing::FakeClaude claude;
};

TEST_F(Chat, AnonymisedRunHasTheEngineAsItsOnlyToolServer) {
  auto given = run("  Chi è il fornitore?\n", true);
  // Terms are trimmed, and those that are empty, blank or contain a line break are dropped. The
  // file holds one term per line, so "a\nb" would otherwise turn into two terms.
  given["terms"] = {"  Mario Rossi ", "", "a\nb", "   ", "Aurora"};
  auto answer = chat(given);
  ASSERT_EQ(answer.kind, Settled::Kind::json) << answer.text;
  EXPECT_GE(answer.value().get<std::uint32_t>(), 1u);

  ASSERT_EQ(claude.calls(), 1);
  auto args = claude.args(1);
  auto engine = *archivio::endpoint(*home.state);
  auto map = home.root / "anon/c-1.json";
  auto terms = home.root / "anon/c-1.terms";
  // Seven fixed arguments, the server configuration, the system prompt with its switch, and the
  // six from --model on: 7 + 1 + 2 + 6 = 16. The positions used below depend on this layout.
  ASSERT_EQ(args.size(), 16u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 7),
            (std::vector<std::string>{"-p", "--output-format", "stream-json", "--verbose",
                                      "--no-session-persistence", "--strict-mcp-config", "--mcp-config"}));
  // Compared as text, so the alphabetical key order is part of the check. The token appears only
  // as a ${...} reference; its real value travels in the environment, as checked below.
  EXPECT_EQ(args[7], R"({"mcpServers":{"archivio":{"args":["mcp","--port",")" + std::to_string(engine.port) +
                         R"(","--anon-map",")" + map.string() + R"(","--anon-terms",")" + terms.string() +
                         R"("],"command":")" + (home.engine / "quilo-archivio").string() +
                         R"(","env":{"QUILO_ARCHIVIO_TOKEN":"${QUILO_ARCHIVIO_TOKEN}"},"type":"stdio"}}})");
  EXPECT_EQ(args[8], "--append-system-prompt");
  EXPECT_TRUE(args[9].starts_with(chat_prompt_start));
  // The notice follows directly on the end of the ordinary prompt, and only in an anonymised run;
  // the plain run below checks that it is absent.
  EXPECT_NE(args[9].find("e sobrio." + notice_start), std::string::npos);
  // The empty value after --tools has to stay an argument of its own; dropping it would make
  // --allowedTools the value of --tools.
  EXPECT_EQ(
      std::vector<std::string>(args.begin() + 10, args.end()),
      (std::vector<std::string>{"--model", "sonnet", "--tools", "", "--allowedTools", "mcp__archivio"}));
  for (const auto& arg : args)
    EXPECT_EQ(arg.find(engine.token), std::string::npos);  // never on a command line

  // The question goes in through standard input exactly as typed, with its spaces and line break;
  // only the terms are trimmed.
  EXPECT_EQ(claude.stdin_of(1), "  Chi è il fornitore?\n");
  EXPECT_EQ(claude.env(1)["QUILO_ARCHIVIO_TOKEN"], engine.token);
  // Terms are separated by a line break, with none after the last.
  EXPECT_EQ(testing::read_text(terms), "Mario Rossi\nAurora");

  // The run works in a private folder of this user, not a shared fixed name.
  std::filesystem::path work = claude.env(1)["PWD"];
  // Only the beginning of the name is fixed; the rest is left open, since the folder must not be a
  // shared fixed name.
  EXPECT_TRUE(work.filename().string().starts_with("quilo-archivio-chat")) << work;
  struct stat info {};
  // lstat does not follow links, so a symbolic link to a folder would fail the directory check.
  ASSERT_EQ(lstat(work.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(Chat, PlainRunWritesNothingAndPassesOnlyThePort) {
  auto given = run();
  // A run that is not anonymised takes an empty conversation id, because it writes no files named
  // after it.
  given["conversation"] = "";
  ASSERT_EQ(chat(given).kind, Settled::Kind::json);
  auto args = claude.args(1);
  // Parsed rather than compared as text, so that only the server's arguments matter here.
  auto config = Json::parse(args[7]);
  EXPECT_EQ(config["mcpServers"]["archivio"]["args"],
            Json({"mcp", "--port", std::to_string(archivio::endpoint(*home.state)->port)}));
  EXPECT_EQ(args[9].find(notice_start), std::string::npos);
  // This is the name an empty id would give if the terms were written after all.
  EXPECT_FALSE(std::filesystem::exists(home.root / "anon/.terms"));
}

TEST_F(Chat, RefusalsComeInTheirOrder) {
  struct Case {
    const char* name;
    Json run;
    const char* error;
  };
  // A question made only of spaces, tabs and line breaks counts as empty.
  auto blank = run(" \n\t ");
  auto wrong_case = run();
  wrong_case["model"] = "Sonnet";
  auto long_id = run("q", true);
  long_id["conversation"] = std::string(65, 'a');
  // These two runs are anonymised because the plain run above shows that the id is not held to the
  // same rule there.
  auto underscore = run("q", true);
  underscore["conversation"] = "a_b";
  const Case cases[] = {
      {"blank question", blank, "la domanda è vuota"},
      {"model in another case", wrong_case, "modello non valido"},
      {"65 characters", long_id, "conversazione non valida"},
      {"underscore", underscore, "conversazione non valida"},
  };
  for (const auto& [name, given, error] : cases) EXPECT_EQ(chat(given).text, error) << name;
  // A refusal comes before the tool is started, so none of the four cases has left a run.
  EXPECT_EQ(claude.calls(), 0);

  archivio::stop_engine(*home.state);
  EXPECT_EQ(chat(underscore).text, "Il motore dell'Vavezoru è spento");  // engine checks come first
}

TEST_F(Chat, ARunGivenAsAnArrayIsReadToo) {
  // The array gives the fields by position: text, model, conversation, anonymize. The terms at the
  // end may be missing, but with only three values anonymize is missing too, and the error names
  // the structure.
  ASSERT_EQ(chat(Json::array({"Domanda", "haiku", "", false})).kind, Settled::Kind::json);
  EXPECT_EQ(claude.args(1)[11], "haiku");
  auto answer = chat(Json::array({"Domanda", "haiku", ""}));
  EXPECT_EQ(answer.kind, Settled::Kind::error);
  EXPECT_NE(answer.text.find("struct ChatRun"), std::string::npos) << answer.text;
}

TEST_F(Chat, RevealPutsRealValuesBackAndForgetDeletesTheFiles) {
  auto reveal = [&](const std::string& text) {
    return invoke(home.shell, "archivio_reveal", Json{{"conversation", "c-1"}, {"text", text}})->value();
  };
  // Without a map file for the conversation the text comes back unchanged, placeholders included;
  // it is not an error.
  EXPECT_EQ(reveal("Nessun [PERSONA_1]"), Json({{"hidden", 0}, {"text", "Nessun [PERSONA_1]"}}));

  // A real value may itself contain a placeholder: [PERSONA_1] gives "Mario [AZIENDA_1]", and that
  // becomes "Mario Rossi". The entry without a real value and the one that is not an object are
  // passed over instead of making the map unreadable.
  home.put("anon/c-1.json", R"({"entries":[{"token":"[PERSONA_1]","real":"Mario [AZIENDA_1]"},
      {"token":"[EMAIL_1]"},{"token":"[AZIENDA_1]","real":"Rossi"},"x"],"other":1})");
  home.put("anon/c-1.terms", "Aurora");
  auto answer = invoke(home.shell, "archivio_reveal",
                       Json{{"conversation", "c-1"}, {"text", "[PERSONA_1], [PERSONA_1]"}});
  // Compared as text, which also fixes the order of the two keys; the comparison of parsed values
  // above would not.
  EXPECT_EQ(answer->text, R"({"text":"Mario Rossi, Mario Rossi","hidden":2})");
  EXPECT_EQ(invoke(home.shell, "archivio_reveal", Json{{"conversation", "c_1"}, {"text", ""}})->text,
            "conversazione non valida");

  // Forgetting answers null for an invalid id too, where reveal reports an error, so the file
  // checks are what show that nothing was deleted.
  EXPECT_EQ(invoke(home.shell, "archivio_forget", Json{{"conversation", "../c-1"}})->text, "null");
  EXPECT_TRUE(std::filesystem::exists(home.root / "anon/c-1.json"));
  EXPECT_EQ(invoke(home.shell, "archivio_forget", Json{{"conversation", "c-1"}})->text, "null");
  EXPECT_FALSE(std::filesystem::exists(home.root / "anon/c-1.json"));
  EXPECT_FALSE(std::filesystem::exists(home.root / "anon/c-1.terms"));
  // Forgetting again is not an error, even with both files already gone.
  EXPECT_EQ(invoke(home.shell, "archivio_forget", Json{{"conversation", "c-1"}})->text, "null");

  // After "delete all" removed the folder, forgetting the open conversation
  // leaves it removed.
  std::filesystem::remove_all(home.root / "anon");
  EXPECT_EQ(invoke(home.shell, "archivio_forget", Json{{"conversation", "c-1"}})->text, "null");
  EXPECT_FALSE(std::filesystem::exists(home.root / "anon"));
}

class Autotag : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document is written before the engine starts. Tests that need another one stop the
    // engine, replace the file and start again.
    document("Doc-1a", "Fattura per Mario Rossi, mario@example.it", "Fattura Mario Rossi", "");
    ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  }
  void document(const std::string& id, const std::string& text, const std::string& title,
                const std::string& summary) {
    // The file is written whole, so the new document replaces whatever was there.
    Json documents = Json::array();
    documents.push_back({{"id", id},
                         {"file", "/none"},
                         {"bytes", ""},
                         {"status", "ready"},
                         {"tags", Json::array()},
                         {"summary", summary},
                         {"text", text},
                         {"title", title}});
    home.put("data/documents.json", documents.dump());
  }
  void claude_answers(const std::string& output) {
    auto file = claude.dir() / "out.json";
    // The temporary stream closes at the end of this statement, so the output is complete on disk
    // before a run can read it.
    std::ofstream(file) << output;
    claude.set("FAKE_CLAUDE_OUT", file.string());
  }
  Settled tag(const Json& args) { return *invoke(home.shell, "archivio_autotag", args); }
  // Gives the first tag write for Doc-1a, or null if there was none. Later writes are not seen, so
  // a test can check only one. The recorded body is a string with JSON inside, hence the second
  // parse.
  Json written() const {
    for (const auto& request : home.requests()) {
      if (request["path"] == "/api/documents/Doc-1a/tags")
        return Json::parse(request["body"].get<std::string>());
    }
    return nullptr;
  }

  EngineHome home;
  testing::FakeClaude claude;
};

TEST_F(Autotag, SendsTheDocumentAnonymisedAndWritesRevealedTags) {
  // The tool's output is an object whose "result" is prose, with the wanted object between its
  // braces. "fatture" and "FATTURE" repeat the kept "Fatture", and 7 is not a string, so none of
  // the three is added.
  claude_answers(
      Json{{"type", "result"},
           {"result", R"(Ecco: {"tags":["fatture","FATTURE","Contratti",7,"[PERSONA_1]","[PERSONA_9]"],)"
                      R"("summary":"Fattura di [PERSONA_1]."} fine)"}}
          .dump());
  auto answer =
      tag({{"document", "Doc-1a"}, {"language", "en"}, {"keep", {"Fatture"}}, {"terms", {"Rossi"}}});
  // true means that tags were written, not merely that the run succeeded.
  ASSERT_EQ(answer.text, "true");
  EXPECT_EQ(claude.args(1), (std::vector<std::string>{"-p", "--model", "haiku", "--output-format", "json",
                                                      "--no-session-persistence", "--tools", ""}));
  auto prompt = claude.stdin_of(1);
  EXPECT_TRUE(prompt.starts_with("Leggi il documento qui sotto")) << prompt;
  EXPECT_NE(prompt.find("Etichette e riassunto in English. Nomi, contatti"), std::string::npos) << prompt;
  // The title and the text are hidden as one: "Rossi" gets the same placeholder in both. As a
  // given term it becomes [RISERVATO_1], and "Mario" alone stays readable.
  EXPECT_NE(prompt.find(
                "così.\n\nTitolo: Fattura Mario [RISERVATO_1]\n\nFattura per Mario [RISERVATO_1], [EMAIL_1]"),
            std::string::npos)
      << prompt;
  EXPECT_EQ(prompt.find("Rossi"), std::string::npos);
  EXPECT_EQ(prompt.find("mario@example.it"), std::string::npos);
  // No [PERSONA_...] was handed out for this document, so the two in the answer have no value to
  // go back to and are written as they stand.
  EXPECT_EQ(
      written().dump(),
      R"({"summary":"Fattura di [PERSONA_1].","tags":["Fatture","Contratti","[PERSONA_1]","[PERSONA_9]"]})");
}

// What reaches the tool is the test: values followed by a number that is not
// a decimal digit once went out unhidden.
TEST_F(Autotag, ValuesFollowedByOtherNumbersAreHiddenInThePrompt) {
  struct Case {
    std::string text;
    std::string hidden;
  };
  // In the first five rows the value touches a superscript, a fraction or a Roman numeral sign,
  // which must not keep it from being recognised. In the last, a company name and a number stand
  // together with no space.
  const Case cases[] = {
      {"Firmato da Paolo Bianchi\u00b9.", "Paolo Bianchi"},
      {"Contatto: paolo@example.it\u00bd", "paolo@example.it"},
      {"Telefono 333 1234567\u2161", "333 1234567"},
      {"Codice RSSMRA85T10A562S\u00b9", "RSSMRA85T10A562S"},
      {"Partita IVA 01234567890\u00b2", "01234567890"},
      {"Fornitore Edilnord S.r.l.01234567890", "Edilnord"},
  };
  int call = 0;
  for (const auto& c : cases) {
    archivio::stop_engine(*home.state);
    document("Doc-1a", c.text, "Documento", "");
    ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
    // Here the answer is the bare object without the surrounding "result", which is accepted too.
    claude_answers(R"({"tags":["x"],"summary":"s"})");
    ASSERT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}}).text, "true") << c.text;
    auto prompt = claude.stdin_of(++call);
    EXPECT_EQ(prompt.find(c.hidden), std::string::npos) << c.text << "\n" << prompt;
    EXPECT_EQ(prompt.find("_1]PIVA"), std::string::npos) << prompt;
  }
}

TEST_F(Autotag, PlaceholdersInTheAnswerGoBackToTheirValues) {
  claude_answers(R"({"tags":["[PERSONA_1]","[RISERVATO_1]"],"summary":"Per [EMAIL_1]"})");
  // The term covers the whole name, so "Mario Rossi" becomes [RISERVATO_1] and no person
  // placeholder is handed out. That is why [PERSONA_1] stays in the tags while the other two are
  // put back.
  ASSERT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}, {"terms", {"Mario Rossi"}}}).text, "true");
  EXPECT_NE(claude.stdin_of(1).find("in italiano."), std::string::npos);
  EXPECT_EQ(written(), Json({{"summary", "Per mario@example.it"}, {"tags", {"[PERSONA_1]", "Mario Rossi"}}}));
}

TEST_F(Autotag, NothingToDoAnswersFalseWithoutARun) {
  struct Case {
    const char* text;
    const char* summary;
  };
  // A summary of one space already counts as a summary, so the first document is left alone. The
  // second has only white space to read.
  for (auto [text, summary] : {Case{"testo", " "}, Case{" \n\t", ""}}) {
    archivio::stop_engine(*home.state);
    document("Doc-1a", text, "t", summary);
    ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
    EXPECT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}}).text, "false") << text;
  }
  EXPECT_EQ(claude.calls(), 0);

  archivio::stop_engine(*home.state);
  document("Doc-1a", "testo", "t", "");
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  // This time the tool does run, but it offers neither tags nor a summary. With nothing to keep
  // either, there is nothing to write.
  claude_answers(R"({"tags":[],"summary":""})");
  EXPECT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}}).text, "false");
  EXPECT_EQ(written(), nullptr);
  // A kept tag is enough for a write, even when the tool adds nothing and the summary stays empty.
  EXPECT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}, {"keep", {"Fatture"}}}).text, "true");
  EXPECT_EQ(written(), Json({{"summary", ""}, {"tags", {"Fatture"}}}));
}

TEST_F(Autotag, FailuresEndTheCallWithoutWriting) {
  struct Case {
    const char* name;
    std::string output;
    const char* error;
  };
  // Both braces must be there, the opening one first; otherwise the answer is refused before any
  // parsing.
  const Case cases[] = {
      {"no braces", "nessun oggetto", "risposta senza JSON"},
      {"closing before opening", "} e poi {", "risposta senza JSON"},
  };
  for (const auto& [name, output, error] : cases) {
    claude_answers(output);
    EXPECT_EQ(tag({{"document", "Doc-1a"}, {"language", "it"}}).text, error) << name;
  }
  // Here the braces are in order but the text between them is not JSON, so the parser's own
  // message comes through.
  claude_answers("{ non json }");
  EXPECT_NE(tag({{"document", "Doc-1a"}, {"language", "it"}}).text.find("parse error"), std::string::npos);
  EXPECT_EQ(written(), nullptr);

  for (const char* id : {"", "doc_1", "doc-è"}) {
    EXPECT_EQ(tag({{"document", id}, {"language", "it"}}).text, "documento non valido") << id;
  }
}

TEST_F(Autotag, ARunThatTakesTooLongIsStopped) {
  claude.set("FAKE_CLAUDE_SLEEP", "30");
  claude_answers("{}");
  auto result = archivio::autotag(*home.state, "Doc-1a", "it", {}, {}, 1s);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Claude Code non ha risposto in tempo");
}

TEST_F(Autotag, TextTheAnonymiserCannotFinishIsNeverSent) {
  // One unbroken run of 800 letters with alternating case after "Via", which brings the anonymiser
  // to its limit. The call must then fail with the limit's text, since a half-hidden document may
  // not go out.
  std::string text = "Via ";
  for (int i = 0; i < 400; ++i) text += "Ab";
  archivio::stop_engine(*home.state);
  document("Doc-1a", text, "t", "");
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  auto answer = tag({{"document", "Doc-1a"}, {"language", "it"}});
  EXPECT_EQ(answer.text, anon::anonymize_limit_text);
  EXPECT_EQ(claude.calls(), 0);
}

TEST(AutotagText, OnlyTheFirst40000CharactersAreSent) {
  EngineHome home;
  testing::FakeClaude claude;
  std::string text;
  for (int i = 0; i < 40001; ++i) {
    // 40,000 letters of two bytes each, then a "Z" as character 40,001. A limit counted in bytes
    // would stop after 20,000 letters, and one that is off by one would let the "Z" through.
    text += i == 40000 ? "Z" : "\xC3\xA8";
  }
  Json documents = Json::array({{{"id", "d"},
                                 {"file", "/none"},
                                 {"bytes", ""},
                                 {"status", "ready"},
                                 {"summary", ""},
                                 {"text", text},
                                 {"title", ""}}});
  home.put("data/documents.json", documents.dump());
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));
  auto out = claude.dir() / "out.json";
  std::ofstream(out) << "{}";
  claude.set("FAKE_CLAUDE_OUT", out.string());
  // The empty object gives nothing to write, hence "false", but the prompt has been sent by then
  // and can be examined.
  EXPECT_EQ(invoke(home.shell, "archivio_autotag", Json{{"document", "d"}, {"language", "it"}})->text,
            "false");
  auto prompt = claude.stdin_of(1);
  EXPECT_TRUE(prompt.ends_with("\xC3\xA8"));
  // The search starts at the title, so a "Z" in the instructions before it would not matter.
  EXPECT_EQ(prompt.find('Z', prompt.find("Titolo: ")), std::string::npos);
}

TEST(AutotagStop, WithNothingRunningIsNull) {
  // A bare shell is enough: stopping needs neither an engine nor a run.
  testing::TestShell shell;
  EXPECT_EQ(invoke(shell, "archivio_autotag_stop")->text, "null");
}

// Bytes as the stand-in engine's raw pieces take them: one character per byte.
std::string as_piece(std::string_view bytes) {
  std::string out;
  for (unsigned char byte : bytes) {
    // JSON text must be valid UTF-8, so a lone half of a letter cannot be stored as it is. Each
    // byte from 0x80 up becomes the character with that number: 0xC3 turns into the two bytes 0xC3
    // 0x83.
    if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

class LocalChat : public ::testing::Test {
 protected:
  struct Outcome {
    Settled answer;
    std::vector<Json> events;
  };
  Outcome ask(const Json& args = {{"notebook", ""}, {"question", ""}}) {
    // The engine is started only when it is not running, so a test can write its files first and
    // then ask several times against one engine.
    if (!archivio::alive(*home.state)) {
      EXPECT_TRUE(archivio::start(home.shell, *home.state, "it"));
    }
    auto channels = std::make_shared<testing::TestChannels>();
    auto payload = args;
    payload["onEvent"] = "__CHANNEL__:1";
    auto answer = invoke(home.shell, "archivio_local_chat", payload, {}, channels);
    // The messages are read after the call has returned, when the stream is over, so no waiting is
    // needed.
    return {*answer, channels->sink(1)->messages()};
  }
  EngineHome home;
};

TEST_F(LocalChat, RelaysDataLinesAsTheyComeAndSendsTheRequest) {
  // The breaks fall on purpose in awkward places: between "data:" and "[2]", and between the two
  // bytes of "è". Comments, event lines and data that is not JSON are skipped, and the last line
  // is lost because no line break ends it. Three events remain.
  Json pieces = {as_piece("data: {\"a\":1}\r\n"), as_piece(": comment\n\nevent: x\ndata: not json\ndata:"),
                 as_piece("[2]\ndata: {\"t\":\"\xC3"), as_piece("\xA8\"}\n"),
                 as_piece("data: {\"lost\":true}")};
  home.put("data/chat-pieces.json", pieces.dump());
  auto [answer, events] = ask({{"notebook", "nb-1"}, {"question", " Chi? "}, {"chat", "chat-7"}});
  EXPECT_EQ(answer.text, "null");
  EXPECT_EQ(Json(events), Json({{{"a", 1}}, {2}, {{"t", "è"}}}));
  auto request = home.requests().back();
  // The question is passed on untrimmed.
  EXPECT_EQ(request["body"], R"({"chat_id":"chat-7","notebook_id":"nb-1","question":" Chi? "})");
  ask();
  // Without a chat id the key is still sent, as null, and an empty notebook or question is not
  // refused here.
  EXPECT_EQ(home.requests().back()["body"], R"({"chat_id":null,"notebook_id":"","question":""})");
}

TEST_F(LocalChat, EngineRefusalsAreTheBodyText) {
  for (const char* status : {"404 quaderno sconosciuto", "500"}) {
    home.put("data/chat-status", status);
    auto [answer, events] = ask();
    EXPECT_EQ(answer.kind, Settled::Kind::error);
    // The text after the three-digit status and its space is the expected message. "500" has only
    // 3 characters, so the start is set to 3, which substr allows and which gives an empty text; a
    // start of 4 would throw.
    EXPECT_EQ(answer.text, std::string(status).substr(4 < std::strlen(status) ? 4 : std::strlen(status)));
  }
}

TEST_F(LocalChat, WithTheEngineOffTheCounterStays) {
  testing::TestShell shell;
  // The counter is shared by the whole process and other tests may have moved it, so the value
  // before the call is noted rather than assumed. A refused chat must leave it as it was.
  auto before = archivio::local_chat_generation().load();
  auto answer = invoke(shell, "archivio_local_chat",
                       Json{{"notebook", ""}, {"question", "q"}, {"onEvent", "__CHANNEL__:1"}});
  EXPECT_EQ(answer->text, "Il motore dell'Vavezoru è spento");
  EXPECT_EQ(archivio::local_chat_generation().load(), before);
}

TEST_F(LocalChat, AStopOrANewerChatEndsTheRunningOne) {
  // A hundred delayed events give a stream long enough to be cut off in the middle.
  Json events = Json::array();
  for (int i = 0; i < 100; ++i) events.push_back({{"n", i}});
  home.put("data/chat.json", events.dump());
  home.put("data/chat-delay", "100");
  ASSERT_TRUE(archivio::start(home.shell, *home.state, "it"));

  for (const char* how : {"stop", "newer chat"}) {
    auto channels = std::make_shared<testing::TestChannels>();
    std::optional<Settled> first;
    std::thread chat([&] {
      first = invoke(home.shell, "archivio_local_chat",
                     Json{{"notebook", ""}, {"question", "q"}, {"onEvent", "__CHANNEL__:1"}}, {}, channels);
    });
    // Two events show that the first chat is really streaming; a stop sent earlier could arrive
    // before there was anything to end.
    ASSERT_TRUE(channels->sink(1)->wait_for([](const std::vector<Json>& m) { return m.size() >= 2; })) << how;
    auto stopped_at = std::chrono::steady_clock::now();
    std::thread newer;
    if (std::string(how) == "stop") {
      EXPECT_EQ(invoke(home.shell, "archivio_local_chat_stop")->text, "null");
    } else {
      // The newer chat streams as well and would block this thread until its end, so it runs on
      // its own.
      newer = std::thread([&] {
        invoke(home.shell, "archivio_local_chat",
               Json{{"notebook", ""}, {"question", "q"}, {"onEvent", "__CHANNEL__:2"}});
      });
    }
    // The first chat is joined before the newer one is stopped, so it must have ended because of
    // the newer chat and not because of the stop further down.
    chat.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 2s) << how;
    // Filled in by the other thread, so it may be read only after the join.
    ASSERT_TRUE(first) << how;
    // Being stopped or replaced is an ordinary end for a chat, not an error.
    EXPECT_EQ(first->text, "null") << how;
    // Far fewer than the 100 events have arrived, so the stream was cut short rather than played
    // to its end.
    EXPECT_LT(channels->sink(1)->messages().size(), 50u) << how;
    if (newer.joinable()) {
      // Ends the newer chat too; otherwise the join would wait for its whole stream.
      invoke(home.shell, "archivio_local_chat_stop");
      newer.join();
    }
  }
}

}  // namespace
}  // namespace quilo
