#include "main/commands/row_groups.hpp"

namespace quilo::app {

namespace {

const CommandRow rows[] = {
    {"", RunMode::call, nullptr},  // placeholder until the area's commands arrive
};

}  // namespace

std::span<const CommandRow> archive_rows() { return std::span(rows).first(0); }

}  // namespace quilo::app
