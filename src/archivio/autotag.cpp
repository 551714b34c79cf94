/*
 * Fetches one document from the local engine, has the `claude` tool propose tags and a summary
 * from an anonymised excerpt, and posts the result back. autotag drives the whole path and returns
 * early, before any run, when there is nothing to do. The same Anonymizer must hide the text and
 * reveal the answer, so it lives from the prompt to the final write. answer_object digs the JSON
 * out of whatever the tool printed.
 */
#include "archivio/autotag.hpp"

#include <algorithm>

#include "anon/anonymizer.hpp"
#include "archivio/chat.hpp"
#include "archivio/http.hpp"
#include "archivio/state.hpp"
#include "archivio/text.hpp"
#include "claude/runs.hpp"
#include "common/json.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

namespace {

const char* const prompt_head =
    "Leggi il documento qui sotto e rispondi SOLO con un oggetto JSON, senza altro testo: {\"tags\": [da 2 a "
    "5 "
    "etichette brevi], \"summary\": \"una frase di riassunto\"}. Etichette e riassunto in {LANG}.";
const char* const placeholder_notice =
    " Nomi, contatti e dati sensibili sono sostituiti da segnaposto come [PERSONA_1] o [AZIENDA_1]: se "
    "servono "
    "nelle etichette o nel riassunto, scrivili esattamente così.";
// Counted in characters, not bytes, and applied to the body alone; the title goes in whole.
constexpr std::size_t text_limit = 40000;

// A missing member, a member of another type and an empty string all come back as "", so callers
// need a single emptiness test.
std::string text_member(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The first `count` characters of `text`.
std::string first_characters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  // Each pass takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // splits a character: with count 1, "è!" gives at = 2.
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

}  // namespace

Result<std::string> answer_object(const std::string& output) {
  std::string answer = output;
  // Parsing without exceptions gives a discarded value for plain text, which is no object; the raw
  // output is then searched as it is.
  auto whole = Json::parse(output, nullptr, false);
  if (whole.is_object() && whole.contains("result") && whole["result"].is_string()) answer = whole["result"];
  auto first = answer.find('{');
  auto last = answer.rfind('}');
  // In "} {" the last brace comes before the first, and the length computed below would wrap
  // around.
  if (first == std::string::npos || last == std::string::npos || last < first)
    return fail("risposta senza JSON");
  return answer.substr(first, last - first + 1);
}

Result<bool> autotag(Vavezoru& state, const std::string& document, const std::string& language,
                     const std::vector<std::string>& keep, const std::vector<std::string>& terms,
                     std::chrono::milliseconds limit) {
  // The id goes into the URL path unescaped, so it is checked before the address is built.
  if (!valid_document_id(document)) return fail("documento non valido");
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());

  auto address = "http://127.0.0.1:" + std::to_string(engine->port) + "/api/documents/" + document;
  auto http = Http::loopback();
  auto fetched = http.fetch(address + "/text", engine_request(engine->token));
  if (!fetched) return fail(fetched.error());
  auto content = Json::parse(fetched->body, nullptr, false);
  if (content.is_discarded()) return fail("error decoding response body for url (" + address + "/text)");

  // A document that already has a summary is left alone, before any run is started.
  if (!text_member(content, "summary").empty()) return false;
  auto text = text_member(content, "text");
  if (trim(text).empty()) return false;

  std::string head = prompt_head;
  // 6 is the length of "{LANG}". Any language other than "en" falls back to Italian.
  head.replace(head.find("{LANG}"), 6, language == "en" ? "English" : "italiano");
  anon::Anonymizer anonymizer(terms);
  auto title = anonymizer.apply(text_member(content, "title"));
  if (!title) return fail(title.error());
  // Cut first, then anonymise: the other way round the cut could fall inside a placeholder, which
  // reveal could no longer match.
  auto body = anonymizer.apply(first_characters(text, text_limit));
  if (!body) return fail(body.error());
  auto prompt = head + placeholder_notice + "\n\nTitolo: " + *title + "\n\n" + *body;

  auto work = work_folder();
  if (!work) return fail(work.error());
  auto output = claude::run_print(
      {"-p", "--model", "haiku", "--output-format", "json", "--no-session-persistence", "--tools", ""}, *work,
      prompt, {}, limit);
  if (!output) return fail(output.error());
  auto object_text = answer_object(*output);
  if (!object_text) return fail(object_text.error());
  Json answer;
  try {
    answer = Json::parse(*object_text);
  } catch (const Json::parse_error& e) {
    return fail(e.what());
  }

  // The kept tags come first and win over proposals that differ in ASCII case alone: with
  // "Fatture" kept, a proposed "fatture" is dropped. Proposals are compared with each other too.
  std::vector<std::string> tags = keep;
  if (answer.is_object() && answer.contains("tags") && answer["tags"].is_array()) {
    for (const auto& tag : answer["tags"]) {
      if (!tag.is_string()) continue;
      // Revealed before the comparison, because the kept tags hold real text and not placeholders.
      auto revealed = anonymizer.reveal(tag.get<std::string>());
      if (std::ranges::none_of(
              tags, [&](const std::string& have) { return equal_ignoring_ascii_case(have, revealed); })) {
        tags.push_back(std::move(revealed));
      }
    }
  }
  auto summary = anonymizer.reveal(text_member(answer, "summary"));
  // Kept tags alone are enough to go on to the write, even if the tool proposed nothing.
  if (tags.empty() && summary.empty()) return false;

  OrderedJson write;
  write["summary"] = summary;
  write["tags"] = tags;
  auto request = engine_request(engine->token, "POST", write.dump());
  bool refused = false;
  auto posted = http.stream(
      address + "/tags", request,
      [&](const Http::Response& response) {
        refused = response.status >= 400 && response.status <= 599;
        return !refused;
      },
      [](std::span<const std::uint8_t>) { return true; });
  // Tested before the stream's own outcome, so that a 4xx or 5xx answer is reported as an HTTP
  // status error whatever stream returned after the callback declined the body.
  if (refused) return fail("HTTP status error for url (" + address + "/tags)");
  if (!posted) return fail(posted.error());
  return true;
}

}  // namespace quilo::archivio
