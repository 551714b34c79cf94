#pragma once
// claude_quote_draft(text, url, token) -> {"answer": <the tool's JSON>,
// "products": [every catalogue product its searches returned]}
// A print-mode run (240 s) with the catalogue as its only MCP server; the
// token reaches the tool only through QUILO_CATALOG_TOKEN.
// Errors: "Serve il testo della richiesta."; "Accesso scaduto: esci e rientra
// nell'app."; "invalid address: <quoted>"; the system text when the working
// folder cannot be made; run_print's texts; "Claude Code non ha finito la
// bozza"; the last result's text; "Claude non ha risposto con i dati della
// richiesta"; the JSON reader's text.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace quilo::claude {

Result<std::vector<std::string>> quote_draft_args(std::string_view url);
Result<OrderedJson> quote_draft_output(std::string_view output);
Result<OrderedJson> quote_draft(const std::string& text, const std::string& url, const std::string& token);

// The instruction that precedes the customer's request in the prompt.
std::string_view quote_instruction();

}  // namespace quilo::claude
