#pragma once
// Looking at real processes from tests: whether a process group still has a
// live (not zombie) member, and which. Waiting on it: support/eventually.hpp.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/eventually.hpp"

namespace quilo::testing {

// The live (not zombie) processes of group `pgid`.
inline std::vector<pid_t> group_members(pid_t pgid) {
  std::vector<pid_t> members;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') members.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return members;
}

// "pid (name) state" for each of `pids`, for a failure message.
inline std::string describe(const std::vector<pid_t>& pids) {
  std::string out;
  for (pid_t pid : pids) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) continue;
    if (!out.empty()) out += ", ";
    out += line.substr(0, close + 1) + " " + line[close + 2];
  }
  return out.empty() ? "none left" : out;
}

// True while any process of group `pgid` runs (zombies do not count).
inline bool group_alive(pid_t pgid) { return !group_members(pgid).empty(); }

}  // namespace quilo::testing
