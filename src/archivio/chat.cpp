/*
 * Starts `claude` runs that answer questions from the archive, and turns placeholders in their
 * answers back into real values. chat validates the request, writes the terms file for an
 * anonymised run, and names the map and terms paths on the engine's command line. reveal later
 * reads that map, and forget deletes both files. The conversation id ties the three together,
 * since it is the file name they share under anon/.
 */
#include "archivio/chat.hpp"

#include <algorithm>

#include "archivio/state.hpp"
#include "archivio/text.hpp"
#include "claude/private_folder.hpp"
#include "claude/runs.hpp"
#include "common/atomic_file.hpp"
#include "percent/utf8.hpp"

namespace quilo::archivio {

namespace fs = std::filesystem;

namespace {

const char* const chat_prompt =
    "Rispondi alle domande del cliente usando i documenti del suo archivio, che consulti con lo strumento "
    "cerca_archivio: puoi cercare più volte, con parole diverse, finché non hai quello che serve; "
    "elenco_documenti "
    "dice cosa c'è nell'archivio. Cita le fonti tra parentesi quadre con il titolo del documento e la "
    "pagina, per "
    "esempio [Contratto di fornitura, p. 3]. Se nei documenti la risposta non c'è, dillo chiaramente, senza "
    "inventare. Scrivi in markdown, in modo chiaro e sobrio.";

// Added to the prompt for anonymised runs. Placeholders have to come back letter for letter,
// because reveal replaces exact tokens.
const char* const anonymised_notice =
    " I passaggi dell'archivio arrivano anonimizzati dall'app Quilo sul computer del cliente: nomi, contatti "
    "e dati "
    "sensibili sono sostituiti da segnaposto come [PERSONA_1], [AZIENDA_1], [EMAIL_1], [RISERVATO_1]. "
    "Scrivili nella "
    "risposta esattamente così, senza indovinare a chi corrispondono e senza commentarli: l'app rimette i "
    "valori "
    "veri prima di mostrare la risposta al cliente.";

[[noreturn]] void not_a_chat_run(const Json& json) {
  throw Json::type_error::create(302, "invalid type: expected struct ChatRun", &json);
}

}  // namespace

// Missing required keys and wrong types throw the JSON library's exceptions. In array form the
// order is text, model, conversation, anonymize and then, optionally, terms.
void from_json(const Json& json, ChatRun& run) {
  if (json.is_array()) {
    if (json.size() != 4 && json.size() != 5) not_a_chat_run(json);
    json[0].get_to(run.text);
    json[1].get_to(run.model);
    json[2].get_to(run.conversation);
    json[3].get_to(run.anonymize);
    // Cleared first, so that a ChatRun used again does not keep the terms of an earlier request
    // when this one has none.
    run.terms.clear();
    if (json.size() == 5) json[4].get_to(run.terms);
    return;
  }
  if (!json.is_object()) not_a_chat_run(json);
  json.at("text").get_to(run.text);
  json.at("model").get_to(run.model);
  json.at("conversation").get_to(run.conversation);
  json.at("anonymize").get_to(run.anonymize);
  run.terms.clear();
  if (auto terms = json.find("terms"); terms != json.end()) terms->get_to(run.terms);
}

void to_json(OrderedJson& out, const Revealed& revealed) {
  out = OrderedJson::object();
  out["text"] = revealed.text;
  out["hidden"] = revealed.hidden;
}

// The id becomes part of a file name. The allowed characters leave out "/" and ".", so it cannot
// lead out of the anon folder.
bool valid_conversation(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Does not check the id itself; chat and reveal call valid_conversation before they come here.
Result<AnonPaths> anon_paths(const shell::ShellHandle& shell, const std::string& conversation) {
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto anon = *folder / "anon";
  std::error_code error;
  fs::create_directories(anon, error);
  if (error) return fail(error.message());
  return AnonPaths{anon / (conversation + ".json"), anon / (conversation + ".terms")};
}

// The ${...} text stays literal in the configuration. chat puts the real token in the run's
// environment under the same name, so the two names must change together.
std::string mcp_config(const fs::path& engine, const std::vector<std::string>& engine_args) {
  Json server = {{"args", engine_args},
                 {"command", percent::to_utf8_lossy(engine.string())},
                 {"env", {{"QUILO_ARCHIVIO_TOKEN", "${QUILO_ARCHIVIO_TOKEN}"}}},
                 {"type", "stdio"}};
  return Json{{"mcpServers", {{"archivio", server}}}}.dump();
}

Result<fs::path> work_folder() { return claude::private_folder("quilo-archivio-chat"); }

// The checks run from cheap to costly, and the terms file is written after the question, the
// model, the running engine and the installation have all been accepted.
Result<std::uint32_t> chat(const shell::ShellHandle& shell, Vavezoru& state, const ChatRun& run,
                           shell::TextChannel channel) {
  if (trim(run.text).empty()) return fail("la domanda è vuota");
  if (run.model != "haiku" && run.model != "sonnet" && run.model != "opus") return fail("modello non valido");
  auto engine = endpoint(state);
  if (!engine) return fail(engine.error());
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto installed_engine = installed(*folder);
  if (!installed_engine) return fail("Il motore dell'Vavezoru non è installato");

  std::string system_prompt = chat_prompt;
  std::vector<std::string> engine_args = {"mcp", "--port", std::to_string(engine->port)};
  if (run.anonymize) {
    // Checked for anonymised runs alone, because the id is not used otherwise.
    if (!valid_conversation(run.conversation)) return fail("conversazione non valida");
    auto paths = anon_paths(shell, run.conversation);
    if (!paths) return fail(paths.error());
    std::string terms;
    for (const auto& term : run.terms) {
      auto trimmed = trim(term);
      // The file holds one term per line, so a term with a line break inside would turn into two.
      // Such terms and blank ones are skipped: " Rossi ", "" and "Bianchi" give "Rossi\nBianchi".
      if (trimmed.empty() || trimmed.find('\n') != std::string::npos) continue;
      if (!terms.empty()) terms += '\n';
      terms += trimmed;
    }
    // Mode 0600, since the terms are the very words the client wants hidden.
    if (auto written = write_file_atomically(paths->terms, terms, 0600); !written)
      return fail(written.error());
    system_prompt += anonymised_notice;
    // The map is named here but not written by this function; reveal copes with its absence.
    engine_args.insert(engine_args.end(), {"--anon-map", percent::to_utf8_lossy(paths->map.string()),
                                           "--anon-terms", percent::to_utf8_lossy(paths->terms.string())});
  }

  // The empty --tools value turns off the built-in tools, and --strict-mcp-config ignores MCP
  // servers configured elsewhere. "mcp__archivio" in --allowedTools is built from the server name
  // "archivio" in mcp_config, so renaming one without the other would leave the engine's tools
  // without permission.
  std::vector<std::string> args = {"-p",
                                   "--output-format",
                                   "stream-json",
                                   "--verbose",
                                   "--no-session-persistence",
                                   "--strict-mcp-config",
                                   "--mcp-config",
                                   mcp_config(installed_engine->folder / "quilo-archivio", engine_args),
                                   "--append-system-prompt",
                                   system_prompt,
                                   "--model",
                                   run.model,
                                   "--tools",
                                   "",
                                   "--allowedTools",
                                   "mcp__archivio"};
  auto work = work_folder();
  if (!work) return fail(work.error());
  return claude::spawn_run(args, *work, run.text, {{"QUILO_ARCHIVIO_TOKEN", engine->token}},
                           std::move(channel));
}

// Replaces each token of the conversation's map with its real value. Without a readable,
// well-formed map the text comes back unchanged with hidden 0, which is also the normal case
// before a map exists.
Result<Revealed> reveal(const shell::ShellHandle& shell, const std::string& conversation,
                        const std::string& text) {
  if (!valid_conversation(conversation)) return fail("conversazione non valida");
  auto paths = anon_paths(shell, conversation);
  if (!paths) return fail(paths.error());
  Revealed out{text, 0};
  auto content = read_text(paths->map);
  if (!content) return out;
  auto map = Json::parse(*content, nullptr, false);
  if (!map.is_object() || !map.contains("entries") || !map["entries"].is_array()) return out;
  for (const auto& entry : map["entries"]) {
    if (!entry.is_object()) continue;
    auto token = entry.find("token");
    auto real = entry.find("real");
    // A malformed entry is skipped and the others still apply.
    if (token == entry.end() || real == entry.end() || !token->is_string() || !real->is_string()) continue;
    // Entries are applied in map order, each on the result of the one before. The closing bracket
    // keeps [PERSONA_1] from matching inside [PERSONA_10].
    out.text = replace_all(out.text, token->get<std::string>(), real->get<std::string>());
    // Counts usable map entries, not replacements: a map of three entries gives 3 even if the text
    // mentions one of them.
    ++out.hidden;
  }
  return out;
}

Result<void> forget(const shell::ShellHandle& shell, const std::string& conversation) {
  if (!valid_conversation(conversation)) return {};
  // Only removes: after "delete all" the anon folder stays gone.
  auto folder = root(shell);
  if (!folder) return fail(folder.error());
  auto anon = *folder / "anon";
  // A file that is already missing is no error, so forget can be called repeatedly.
  std::error_code ignored;
  fs::remove(anon / (conversation + ".json"), ignored);
  fs::remove(anon / (conversation + ".terms"), ignored);
  return {};
}

}  // namespace quilo::archivio
