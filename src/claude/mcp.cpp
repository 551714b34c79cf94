/*
 * Lists, adds and removes the tool's MCP servers and lists its plug-ins by running the tool under
 * a time limit. The parsers and mcp_add_args() work on text alone and start nothing;
 * mcp_servers(), plugins(), mcp_add() and mcp_remove() find the program with locate() and then run
 * it. The two listing calls turn a failure into an empty list, while the two changing calls can
 * return an error. Those two check their input before looking for the program, so bad input is
 * reported even when the tool is not installed.
 */
#include "claude/mcp.hpp"

#include <algorithm>

#include "common/text.hpp"
#include "common/quoted.hpp"
#include "claude/tool.hpp"
#include "process/bounded.hpp"

namespace quilo::claude {

namespace {

using namespace std::chrono_literals;

bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<std::string> ask(const std::filesystem::path& program, std::vector<std::string> args,
                               std::chrono::milliseconds limit) {
  auto command = claude_command(program);
  command.args = std::move(args);
  return process::output_within(std::move(command), limit);
}

// The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b": the loop
// ends once the text is used up, so a final line feed adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto newline = text.find('\n');
    auto line = text.substr(0, newline);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

}  // namespace

void to_json(OrderedJson& out, const McpServer& server) {
  out = OrderedJson::object();
  out["name"] = server.name;
  out["url"] = server.url;
  out["connected"] = server.connected;
}

std::string mcp_config(std::string_view name, std::string_view url, std::string_view key_variable) {
  OrderedJson server = OrderedJson::object();
  server["headers"] = OrderedJson{{"Authorization", "Bearer ${" + std::string(key_variable) + "}"}};
  server["type"] = "http";
  server["url"] = std::string(url);
  return OrderedJson{{"mcpServers", {{std::string(name), server}}}}.dump();
}

std::string_view mcp_key_prefix() { return QUILO_MCP_KEY_PREFIX; }

bool white_or_control(std::string_view text) {
  // Walk characters; a character is white when trim_white removes it alone.
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The first byte tells the length of a UTF-8 sequence: 0xE2, for instance, starts one of 3
    // bytes. Where the text ends inside a sequence, substr returns just the bytes that are left.
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    auto character = text.substr(i, length);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are encoded as 0xC2 followed by 0x80 to 0x9F, so the first byte alone does
    // not decide; higher second bytes are left to is_blank().
    if (c == 0xC2 && character.size() == 2 && static_cast<unsigned char>(character[1]) <= 0x9F) return true;
    if (is_blank(character)) return true;
    i += length;
  }
  return false;
}

Result<void> server_name(std::string_view name) {
  // The emptiness test must come first, as front() on an empty view is undefined. Requiring a
  // letter or digit in front keeps a name from starting with '-', which a command line could take
  // for an option.
  bool valid = !name.empty() && name.size() <= 64 && ascii_alnum(name.front()) &&
               std::all_of(name.begin(), name.end(), [](char c) { return ascii_alnum(c) || c == '-'; });
  if (!valid) return fail("invalid server name: " + quoted_literal(name));
  return {};
}

Result<std::vector<std::string>> mcp_add_args(std::string_view name, std::string_view url,
                                              std::string_view key) {
  if (auto checked = server_name(name); !checked) return fail(checked.error());
  bool prefix = url.starts_with("http://localhost:") || url.starts_with("http://127.0.0.1:") ||
                url.starts_with("https://");
  if (!prefix || white_or_control(url)) return fail("invalid address: " + quoted_literal(url));
  auto key_prefix = mcp_key_prefix();
  // starts_with() must be tested first: the offset into the key is valid only when the key is at
  // least as long as the prefix.
  if (!key.starts_with(key_prefix) ||
      !std::all_of(key.begin() + static_cast<std::ptrdiff_t>(key_prefix.size()), key.end(),
                   [](char c) { return ascii_alnum(c) || c == '-' || c == '_'; })) {
    return fail("invalid key");
  }
  return std::vector<std::string>{"mcp",
                                  "add",
                                  "--transport",
                                  "http",
                                  "--scope",
                                  "user",
                                  std::string(name),
                                  std::string(url),
                                  "--header",
                                  "Authorization: Bearer " + std::string(key)};
}

std::optional<McpServer> parse_mcp_list(std::string_view line) {
  auto colon = line.find(": ");
  if (colon == std::string_view::npos) return std::nullopt;
  auto name_part = line.substr(0, colon);
  auto rest = line.substr(colon + 2);
  // The last " - " is taken, so an earlier one stays with the address part and out of the status.
  auto dash = rest.rfind(" - ");
  if (dash == std::string_view::npos) return std::nullopt;
  auto status = rest.substr(dash + 3);
  auto start = rest.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string_view::npos) return std::nullopt;
  auto word = rest.substr(start);
  word = word.substr(0, word.find_first_of(" \t\n\r\f\v"));
  auto name = trim_white(name_part);
  if (name.empty() || name.find("[mcp-sdk]") != std::string_view::npos) return std::nullopt;
  return McpServer{std::string(name), std::string(word),
                   status.find("\xE2\x9C\x94") != std::string_view::npos};
}

std::vector<McpServer> parse_mcp_output(std::string_view output) {
  std::vector<McpServer> servers;
  for (auto line : split_lines(output)) {
    if (auto server = parse_mcp_list(line)) servers.push_back(std::move(*server));
  }
  return servers;
}

std::vector<std::string> parse_plugins(std::string_view output) {
  // With exceptions turned off, broken JSON yields a discarded value, which is not an array and so
  // ends in the empty list.
  Json parsed = Json::parse(output, nullptr, false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    auto enabled = element.find("enabled");
    // Only an explicit false leaves a plug-in out; one whose "enabled" is missing or not a boolean
    // is listed.
    if (enabled != element.end() && enabled->is_boolean() && !enabled->get<bool>()) continue;
    auto id = element.find("id");
    if (id != element.end() && id->is_string()) ids.push_back(id->get<std::string>());
  }
  return ids;
}

std::vector<McpServer> mcp_servers() {
  auto program = locate();
  if (!program) return {};
  auto output = ask(*program, {"mcp", "list"}, 60s);
  if (!output) return {};
  return parse_mcp_output(*output);
}

std::vector<std::string> plugins() {
  auto program = locate();
  if (!program) return {};
  auto output = ask(*program, {"plugin", "list", "--json"}, 15s);
  if (!output) return {};
  return parse_plugins(*output);
}

Result<void> mcp_add(std::string_view name, std::string_view url, std::string_view key) {
  // The arguments are built before anything runs, so refused input returns ahead of the removal
  // below and leaves an existing server of that name in place.
  auto args = mcp_add_args(name, url, key);
  if (!args) return fail(args.error());
  auto program = locate();
  if (!program) return fail(std::string(kNotInstalled));
  // A server of the same name is replaced: its removal's outcome does not matter.
  (void)ask(*program, {"mcp", "remove", "--scope", "user", std::string(name)}, 15s);
  auto command = claude_command(*program);
  command.args = std::move(*args);
  // ask() hands back only the output; this call also gives the success flag and the error text
  // that the result below is made from.
  auto finished = process::finish_within(std::move(command), 30s);
  if (!finished) return fail("Claude Code non ha risposto in tempo: riprova tra poco");
  if (finished->succeeded) return {};
  return fail(std::string(trim_white(finished->error_text)));
}

// Once the name is valid and the tool is found, the answer is success whatever the removal did, so
// removing a name the tool does not know is no error.
Result<void> mcp_remove(std::string_view name) {
  if (auto checked = server_name(name); !checked) return fail(checked.error());
  auto program = locate();
  if (!program) return fail(std::string(kNotInstalled));
  (void)ask(*program, {"mcp", "remove", "--scope", "user", std::string(name)}, 15s);
  return {};
}

}  // namespace quilo::claude
