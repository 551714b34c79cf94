/*
 * Carries requests to the engine's local HTTP API and brings uploaded files into it. A call looks
 * up the engine's port and token in the shared state, builds a request with the bearer token and
 * sends it through a loopback client of its own. An upload goes further: it starts the engine if
 * needed, writes the bytes to a new inbox folder and hands the engine that path. A background
 * thread then polls until the document is ready, and writes the user's and the engine's tags back
 * as one list.
 */
#include "archivio/engine_api.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "archivio/engine_start.hpp"
#include "archivio/http.hpp"
#include "archivio/state.hpp"
#include "archivio/text.hpp"
#include "common/failure.hpp"
#include "common/thread.hpp"
#include "percent/percent.hpp"
#include "percent/safe_name.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

std::string base_address(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

Http::Request with_token(const std::string& token, std::string method = "GET") {
  return engine_request(token, std::move(method));
}

Http::Request with_json(const std::string& token, const Json& body) {
  return engine_request(token, "POST", body.dump());
}

// A file name from the page, safe as one name, and never longer than a file
// system allows (255 bytes), cut at a character boundary.
std::string inbox_name(std::string_view given) {
  auto name = percent::safe_name(given);
  if (name.size() <= 255) return name;
  // name[cut] is the first byte left out, so the loop steps back while that byte is a UTF-8
  // continuation byte (10xxxxxx). With 254 ASCII letters followed by a two-byte "è", cut starts at
  // 255 on the second byte of "è", moves to 254 and drops the character whole.
  std::size_t cut = 255;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return name.substr(0, cut);
}

void remove_quietly(const fs::path& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// The HTTP status is not consulted: an error answer whose body is JSON comes back as a value, so
// callers test its shape before reading it.
Result<Json> json_answer(Http& http, const std::string& url, const Http::Request& request) {
  auto answer = http.fetch(url, request);
  if (!answer) return fail(answer.error());
  auto value = Json::parse(answer->body, nullptr, false);
  if (value.is_discarded()) return fail("error decoding response body for url (" + url + ")");
  return value;
}

}  // namespace

Result<Json> api(Vavezoru& state, const std::string& method, const std::string& path,
                 const std::optional<Json>& body) {
  if (!path.starts_with("/api/") || path.find("..") != std::string::npos) return fail("percorso non valido");
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());
  if (method != "GET" && method != "POST" && method != "DELETE") return fail("metodo non valido");

  auto url = base_address(engine->port) + path;
  // A POST without a body still sends the JSON text "null"; a body given with GET or DELETE is
  // dropped.
  auto request = method == "POST" ? with_json(engine->token, body.value_or(Json(nullptr)))
                                  : with_token(engine->token, method);
  auto http = Http::loopback();
  auto answer = http.fetch(url, request);
  if (!answer) {
    // This text means the answer broke off after its body had begun, and it passes through as it
    // is; other client failures get the "archivio: " prefix.
    if (answer.error().starts_with("request or response body error")) return fail(answer.error());
    return fail("archivio: " + answer.error());
  }
  if (answer->status >= 200 && answer->status <= 299) {
    auto value = Json::parse(answer->body, nullptr, false);
    return value.is_discarded() ? Json(nullptr) : value;
  }
  if (!answer->body.empty()) return fail(answer->body);
  return fail("archivio: " + status_text(answer->status));
}

Result<Bytes> file(Vavezoru& state, const std::string& id) {
  if (!valid_document_id(id)) return fail("documento non valido");
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());

  auto url = base_address(engine->port) + "/api/documents/" + id + "/file";
  auto http = Http::loopback();
  Bytes bytes;
  long refused = 0;
  auto outcome = http.stream(
      url, with_token(engine->token),
      [&](const Http::Response& response) {
        if (response.status >= 200 && response.status <= 299) return true;
        refused = response.status;
        return false;
      },
      [&](std::span<const std::uint8_t> part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        return true;
      });
  // Refusing in the response handler ends the stream without an error, so this test is needed
  // besides the outcome's: without it a 404 would return as an empty document.
  if (refused != 0) return fail("archivio: " + status_text(refused));
  if (!outcome) {
    if (outcome.error().starts_with("request or response body error")) return fail(outcome.error());
    return fail("archivio: " + outcome.error());
  }
  return bytes;
}

// The list grows while it is searched, so the engine's own repeats are dropped as well: {"Casa"}
// with ["casa", "Luce", 3, "luce"] gives {"Casa", "Luce"}. The user's entries keep their order,
// even if they repeat each other.
std::vector<std::string> merge_tags(std::vector<std::string> user, const Json& engine_tags) {
  if (!engine_tags.is_array()) return user;
  for (const auto& tag : engine_tags) {
    if (!tag.is_string()) continue;
    const auto& text = tag.get_ref<const std::string&>();
    bool known = std::ranges::any_of(
        user, [&](const std::string& have) { return equal_ignoring_ascii_case(have, text); });
    if (!known) user.push_back(text);
  }
  return user;
}

// Works on its own copy of the port and token, without touching the shared state. It sleeps before
// each poll, so the defaults give up after 600 times 3 seconds, half an hour plus the time of the
// requests.
void watch_added_document(AddedDocument added, std::chrono::milliseconds interval, int polls) {
  auto http = Http::loopback();
  for (int poll = 1; poll <= polls; ++poll) {
    std::this_thread::sleep_for(interval);
    auto listing = json_answer(http, added.base + "/api/notebooks/" + added.notebook + "/documents",
                               with_token(added.token));
    if (!listing || !listing->is_array()) break;
    auto found = std::ranges::find_if(*listing, [&](const Json& document) {
      auto id = document.find("id");
      return document.is_object() && id != document.end() && id->is_string() && *id == added.document;
    });
    if (found == listing->end()) break;
    // A status that is missing, not a string or some other word counts as still in progress, and
    // polling goes on.
    auto status = found->find("status");
    bool has_status = status != found->end() && status->is_string();
    if (has_status && *status == "error") break;
    if (has_status && *status == "ready") {
      auto tags = merge_tags(added.tags, found->value("tags", Json()));
      auto summary = found->find("summary");
      Json body = {{"summary", summary != found->end() && summary->is_string() ? *summary : Json("")},
                   {"tags", tags}};
      (void)http.fetch(added.base + "/api/documents/" + added.document + "/tags",
                       with_json(added.token, body));
      break;
    }
  }
  remove_quietly(added.inbox);
}

Result<void> add_file(const shell::ShellHandle& shell, Vavezoru& state, const shell::RawRequest& request) {
  if (!request.body) return fail("expected the file's bytes");
  auto name = inbox_name(percent::percent_decode(request.header_text("x-file-name")));
  std::vector<std::string> tags;
  auto tags_json = Json::parse(percent::percent_decode(request.header_text("x-tags")), nullptr, false);
  // Tags are taken as a whole or not at all: ["casa", 3] fails this test and leaves the list
  // empty, and so does a header that is not JSON. Neither fails the upload.
  if (tags_json.is_array() &&
      std::ranges::all_of(tags_json, [](const Json& tag) { return tag.is_string(); })) {
    for (const auto& tag : tags_json) tags.push_back(tag.get<std::string>());
  }
  auto language = percent::percent_decode(request.header_text("x-language"));

  if (auto started = start(shell, state, language); !started) return fail(started.error());
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());
  auto folder = root(shell);
  if (!folder) return fail(folder.error());

  // A random folder per upload keeps files of the same name apart and lets the cleanup delete the
  // folder whole.
  auto inbox = *folder / "data" / "inbox" / random_hex(8);
  std::error_code error;
  fs::create_directories(inbox, error);
  if (error) return fail(error.message());
  auto copy = inbox / name;
  {
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(request.body->data()),
              static_cast<std::streamsize>(request.body->size()));
    // Closing before the test flushes the buffer, so a write that fails only then, on a full disk
    // for instance, is still noticed.
    out.close();
    if (!out) return fail(std::string(std::strerror(errno)));
  }

  auto base = base_address(engine->port);
  auto http = Http::loopback();
  auto notebooks = json_answer(http, base + "/api/notebooks", with_token(engine->token));
  if (!notebooks) return fail(notebooks.error());
  const Json* notebook = notebooks->is_array() && !notebooks->empty() ? &(*notebooks)[0] : nullptr;
  if (notebook == nullptr || !notebook->is_object() || !notebook->contains("id") ||
      !(*notebook)["id"].is_string()) {
    return fail("l'archivio non ha ancora un quaderno");
  }
  auto notebook_id = (*notebook)["id"].get<std::string>();

  Json paths = {{"paths", {percent::to_utf8_lossy(copy.string())}}};
  auto accepted =
      json_answer(http, base + "/api/notebooks/" + notebook_id + "/paths", with_json(engine->token, paths));
  if (!accepted) return fail(accepted.error());
  // One path was sent, so only the first entry is read. A refused file gets no watcher to delete
  // its folder, which is why the error branch below does it.
  Json result = accepted->is_array() && !accepted->empty() ? (*accepted)[0] : Json(nullptr);
  if (result.is_object() && result.contains("error") && result["error"].is_string()) {
    remove_quietly(inbox);
    return fail(result["error"].get<std::string>());
  }
  if (result.is_object() && result.contains("document") && result["document"].is_object() &&
      result["document"].contains("id") && result["document"]["id"].is_string()) {
    AddedDocument added{base, notebook_id, engine->token, result["document"]["id"].get<std::string>(),
                        tags, inbox};
    // From here the thread has the task of deleting the inbox folder. The engine has already
    // accepted the document, so failing to start the thread is recorded but does not fail the
    // upload.
    auto watch =
        start_thread("quilo-doc-watch", [added = std::move(added)]() { watch_added_document(added); });
    if (!watch) record_failure("cannot watch an added document: " + watch.error(), "archive");
    return {};
  }
  return fail("il motore non ha restituito il documento");
}

}  // namespace quilo::archivio
