/*
 * Joins the five row groups into one table sorted by name, built on first use, which find_command
 * searches by halving.
 */
#include <algorithm>
#include <vector>

#include "main/commands/row_groups.hpp"
#include "main/dispatcher.hpp"

namespace quilo::app {

namespace {

std::vector<CommandRow> build_table() {
  std::vector<CommandRow> rows;
  for (auto group : {shell_rows(), claude_rows(), project_rows(), review_rows(), archive_rows()}) {
    rows.insert(rows.end(), group.begin(), group.end());
  }
  // The lookup's binary search relies on this order.
  std::ranges::sort(rows, {}, &CommandRow::name);
  return rows;
}

}  // namespace

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = build_table();
  return table;
}

const CommandRow* find_command(std::string_view name) {
  auto table = command_table();
  auto found = std::ranges::lower_bound(table, name, {}, &CommandRow::name);
  // lower_bound gives the first name not below the one asked for, so equality is still to be
  // checked.
  if (found == table.end() || found->name != name) return nullptr;
  return &*found;
}

}  // namespace quilo::app
