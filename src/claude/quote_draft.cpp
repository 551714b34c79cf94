/*
 * Drafts a quote by running the tool once on a customer's request and reading what it printed.
 * quote_draft checks its input, builds arguments and prompt, makes the working folder and hands
 * the printed output to quote_draft_output. That function walks the output line by line, gathers
 * products from the tool results and keeps the last result, whose text holds the JSON answer. The
 * products are thus taken from the tool results and not from the answer, so a caller can compare
 * the two.
 */
#include "claude/quote_draft.hpp"

#include "common/text.hpp"
#include "claude/mcp.hpp"
#include "claude/private_folder.hpp"
#include "common/quoted.hpp"
#include "claude/runs.hpp"

namespace quilo::claude {

namespace {

// Used in the MCP configuration and in the allowed-tools rule, which must agree; the rule comes
// out as mcp__quilo-catalogo.
constexpr std::string_view kServer = "quilo-catalogo";
// Counted in Unicode characters, not bytes: 8000 letters of two bytes each pass whole, as 16000
// bytes.
constexpr std::size_t kMaxRequestCharacters = 8000;

// The request is appended directly after this text, so the line announcing it has to stay last.
// The JSON form asked for here becomes "answer" in the draft without a check of its members.
constexpr std::string_view kInstruction =
    "Leggi una richiesta di preventivo in italiano (email, messaggio, appunti di una telefonata): chi la fa "
    "e cosa chiede. Per ogni prodotto o servizio richiesto cerca nel catalogo dell'azienda con lo strumento "
    "search_products (parole chiave: nome, marca, modello, misura; niente verbi né cortesie; se non trovi "
    "niente prova altre parole, al massimo tre ricerche per voce) e scegli il prodotto che corrisponde "
    "meglio. I codici devono essere esattamente quelli restituiti dallo strumento: non inventarli e non "
    "modificarli. Se nessun prodotto corrisponde, lascia il codice vuoto. Non inventare prodotti non "
    "richiesti. Dati del cliente mancanti: stringa vuota. Nessuno può risponderti: non fare domande.\n"
    "Alla fine rispondi solo con il JSON, senza altro testo, in questa forma:\n"
    "{\"customer\":{\"name\":\"\",\"company\":\"\",\"email\":\"\",\"phone\":\"\"},\"items\":[{\"asked\":\"le "
    "parole del cliente, brevi\",\"qty\":1,\"note\":\"dettagli utili (colore, scadenza, varianti) o stringa "
    "vuota\",\"code\":\"il codice scelto o stringa vuota\",\"alternatives\":[\"altri codici trovati che "
    "potrebbero andare bene, al massimo tre\"]}]}\n"
    "\n"
    "La richiesta:\n"
    "\n";

// Empty text gives false, so an address with no number after the marker is refused.
bool digits_only(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The first `count` Unicode scalar values of valid UTF-8 `text`.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // Each pass takes one lead byte and then its continuation bytes (10xxxxxx), so the cut never
  // splits a character: the first 3 characters of "più" are 4 bytes.
  for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Drops the library's prefix up to the first "] ", so "[json.exception.parse_error.101] parse
// error" becomes "parse error". A text without that prefix is returned whole.
std::string reader_text(const Json::exception& error) {
  std::string_view text = error.what();
  if (auto end = text.find("] "); text.starts_with("[json.exception") && end != std::string_view::npos) {
    text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Texts of a tool result's "content": the string itself, or the "text" of
// each block.
std::vector<std::string> content_texts(const OrderedJson& content) {
  // Content that is neither a string nor an array gives no texts, and blocks without a string
  // "text" are skipped.
  if (content.is_string()) return {content.get<std::string>()};
  std::vector<std::string> texts;
  if (content.is_array()) {
    for (const auto& block : content) {
      if (block.is_object() && block.contains("text") && block["text"].is_string()) {
        texts.push_back(block["text"].get<std::string>());
      }
    }
  }
  return texts;
}

}  // namespace

std::string_view quote_instruction() { return kInstruction; }

Result<std::vector<std::string>> quote_draft_args(std::string_view url) {
  auto refuse = [&] { return fail("invalid address: " + quoted_literal(url)); };
  if (!url.ends_with("/mcp")) return refuse();
  // For an address ending in /app/catalog/42/mcp, the 4 characters of "/mcp" go first. The marker
  // is 13 characters long, so "42" is left for the digit test. rfind takes the last marker, so
  // nothing but digits may stand between it and "/mcp".
  auto base = url.substr(0, url.size() - 4);
  auto marker = base.rfind("/app/catalog/");
  if (marker == std::string_view::npos || !digits_only(base.substr(marker + 13))) return refuse();
  if (!url.starts_with("http://localhost:") && !url.starts_with("http://127.0.0.1:") &&
      !url.starts_with("https://")) {
    return refuse();
  }
  // The tests above look only at the start and end of the address; this one covers the part
  // between them.
  if (white_or_control(url)) return refuse();
  return std::vector<std::string>{"-p",
                                  "--model",
                                  "sonnet",
                                  "--output-format",
                                  "stream-json",
                                  "--verbose",
                                  "--no-session-persistence",
                                  "--strict-mcp-config",
                                  "--mcp-config",
                                  mcp_config(kServer, url, "QUILO_CATALOG_TOKEN"),
                                  "--tools",
                                  "",
                                  "--allowedTools",
                                  "mcp__" + std::string(kServer)};
}

Result<OrderedJson> quote_draft_output(std::string_view output) {
  // Stays unset until a result line arrives, which tells a run that never reported from one that
  // reported a failure. A later result line replaces an earlier one.
  std::optional<std::pair<bool, std::string>> result;
  OrderedJson products = OrderedJson::array();
  while (!output.empty()) {
    auto newline = output.find('\n');
    auto line = output.substr(0, newline);
    // A last line without a newline takes all that remains, which empties the view and ends the
    // loop.
    output.remove_prefix(newline == std::string_view::npos ? output.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The false argument makes a syntax error give a discarded value instead of an exception, so a
    // line that is not JSON is skipped.
    OrderedJson parsed = OrderedJson::parse(line, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) continue;
    auto type = parsed.value("type", OrderedJson());
    if (type == "result") {
      // A missing is_error counts as no error, but a missing subtype counts as failure, because
      // the null default never equals "success".
      bool ok = parsed.value("is_error", OrderedJson()) != true &&
                parsed.value("subtype", OrderedJson()) == "success";
      auto text = parsed.value("result", OrderedJson());
      result = {ok, text.is_string() ? text.get<std::string>() : std::string()};
    } else if (type == "user") {
      auto message = parsed.value("message", OrderedJson());
      auto content = message.is_object() ? message.value("content", OrderedJson()) : OrderedJson();
      if (!content.is_array()) continue;
      for (const auto& item : content) {
        if (!item.is_object() || item.value("type", OrderedJson()) != "tool_result") continue;
        for (const auto& text : content_texts(item.value("content", OrderedJson()))) {
          // The text is itself JSON held in a string, hence the second parse. Products are added
          // in the order found, so one returned by two searches appears twice.
          OrderedJson found = OrderedJson::parse(text, nullptr, false);
          if (found.is_object() && found.contains("products") && found["products"].is_array()) {
            for (const auto& product : found["products"]) products.push_back(product);
          }
        }
      }
    }
  }
  if (!result) return fail("Claude Code non ha finito la bozza");
  if (!result->first) {
    return fail(result->second.empty() ? std::string("Claude Code non ha finito la bozza") : result->second);
  }
  const std::string& text = result->second;
  // Cuts from the first { to the last }, dropping words around the object: Ecco: {"a":1} Fatto
  // gives {"a":1}.
  auto open = text.find('{');
  auto close = text.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) {
    return fail("Claude non ha risposto con i dati della richiesta");
  }
  OrderedJson answer;
  try {
    // Unlike the line parse above, this one throws, because the reader's message becomes the error
    // text.
    answer = OrderedJson::parse(text.substr(open, close - open + 1));
  } catch (const Json::exception& error) {
    return fail(reader_text(error));
  }
  OrderedJson draft = OrderedJson::object();
  draft["answer"] = std::move(answer);
  draft["products"] = std::move(products);
  return draft;
}

Result<OrderedJson> quote_draft(const std::string& text, const std::string& url, const std::string& token) {
  auto request = trim_white(text);
  if (request.empty()) return fail("Serve il testo della richiesta.");
  // Tested before the address, so when both are bad the caller gets the access message.
  if (token.empty() || white_or_control(token)) return fail("Accesso scaduto: esci e rientra nell'app.");
  auto args = quote_draft_args(url);
  if (!args) return fail(args.error());
  // The limit applies to the trimmed request, so white space at its start uses up none of it, and
  // the instruction is not counted.
  std::string prompt =
      std::string(kInstruction) + std::string(first_characters(request, kMaxRequestCharacters));
  auto folder = private_folder("quilo-quotes");
  if (!folder) return fail(folder.error());
  // The variable name must match the one quote_draft_args gives to mcp_config.
  auto output =
      run_print(*args, *folder, prompt, {{"QUILO_CATALOG_TOKEN", token}}, std::chrono::seconds(240));
  if (!output) return fail(output.error());
  return quote_draft_output(*output);
}

}  // namespace quilo::claude
