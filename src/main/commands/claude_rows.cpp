/*
 * Connects the page's claude commands to the claude functions and registers their exit stop. Most
 * bodies read their arguments, call one function and pass its failure on to the page. The three
 * that only list or report go through or_value instead, which swaps a thrown fault for a harmless
 * value. Runs send their output through a channel that is moved into the call.
 */
#include <exception>

#include "claude/claude.hpp"
#include "common/failure.hpp"
#include "main/commands/row_groups.hpp"
#include "main/exit_stops.hpp"

namespace quilo::app {

namespace {

// The list and status commands never fail towards the page: a fault inside
// their work is recorded and answered as the empty or "not installed" value.
template <class F, class V>
auto or_value(const char* place, F work, V fallback) -> decltype(work()) {
  // Catches thrown exceptions only; a failure that `work` returns as a value passes through
  // untouched. If claude::status throws, the text is recorded under "claude_status" and the page
  // gets `installed` as false.
  try {
    return work();
  } catch (const std::exception& error) {
    record_failure(error.what(), place);
    return fallback;
  }
}

const CommandRow rows[] = {
    {"claude_mcp_add", RunMode::task_blocking,
     [](Args& a) {
       // Read one statement at a time, so with several bad arguments `name` is reported before
       // `url`, and `url` before `key`.
       const std::string name = a.text("name");
       const std::string url = a.text("url");
       const std::string key = a.text("key");
       return answer(claude::mcp_add(name, url, key));
     }},
    {"claude_mcp_remove", RunMode::task_blocking,
     [](Args& a) {
       const std::string name = a.text("name");
       return answer(claude::mcp_remove(name));
     }},
    {"claude_mcp_servers", RunMode::task_blocking,
     [](Args&) {
       // After a fault the page receives an empty JSON array, the same as when no servers are set
       // up.
       return answer(or_value("claude_mcp_servers", claude::mcp_servers, std::vector<claude::McpServer>{}));
     }},
    {"claude_open_terminal", RunMode::call,
     [](Args& a) {
       const auto job = a.record<claude::TerminalJob>("job");
       return answer(claude::open_terminal(job));
     }},
    {"claude_plugins", RunMode::task_blocking,
     [](Args&) { return answer(or_value("claude_plugins", claude::plugins, std::vector<std::string>{})); }},
    {"claude_prompt_run", RunMode::task_long,
     [](Args& a) {
       const auto run = a.record<claude::PromptRun>("run");
       auto channel = a.text_channel("onEvent");
       return answer(claude::prompt_run(run, std::move(channel)));
     }},
    {"claude_quote_draft", RunMode::task_blocking,
     [](Args& a) {
       const std::string text = a.text("text");
       const std::string url = a.text("url");
       const std::string token = a.text("token");
       return answer(claude::quote_draft(text, url, token));
     }},
    {"claude_run", RunMode::task_long,
     [](Args& a) {
       const auto request = a.record<claude::RunRequest>("request");
       auto channel = a.text_channel("onEvent");
       return answer(claude::claude_run(a.shell(), request, std::move(channel)));
     }},
    {"claude_status", RunMode::task_blocking,
     [](Args&) {
       // The inner braces make a key and value pair, so the fallback is an object and not an
       // array.
       return answer(or_value("claude_status", claude::status, Json{{"installed", false}}));
     }},
    {"claude_stop", RunMode::call,
     [](Args& a) {
       // Accepts 0 to 4294967295; a negative or fractional id is refused before any run is looked
       // for.
       const std::uint32_t id = a.u32("id");
       return answer(claude::stop_run(id));
     }},
};

// Every streamed and print-mode run is stopped when the app exits.
const bool claude_stop_registered = register_exit_stop(ExitStop::claude_runs, claude::stop_all);

}  // namespace

std::span<const CommandRow> claude_rows() { return rows; }

}  // namespace quilo::app
