#pragma once
// Marks of the start-up's milestones, for the start-up benchmark. When the
// environment variable QUILO_STARTUP_MARKS names a file, each mark appends
// one line "<name> <milliseconds since 1970, with fractions>" to it (wall
// clock, so that a driver in another process can set the marks beside its own
// launch time). Without the variable a mark costs one flag test.
#include <string_view>

namespace quilo {

void startup_mark(std::string_view name);

}  // namespace quilo
