#pragma once
// A test shell with the stand-in engine (testing/fake-archivio) installed in
// its archive folder, and helpers to read what the engine left behind.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "support/eventually.hpp"
#include "archivio/state.hpp"
#include "archivio/vavezoru.hpp"
#include "common/json.hpp"
#include "support/test_shell.hpp"

namespace quilo::testing {

class EngineHome {
 public:
  EngineHome() : state(std::make_shared<archivio::Vavezoru>()) {
    shell.manage(state);
    root = shell.folders().app_data / "archivio";
    engine = root / "engine" / "0.3.0";
    std::filesystem::create_directories(engine);
    for (const char* file : {"quilo-archivio", "engine.mjs"}) {
      std::filesystem::copy_file(std::filesystem::path(QUILO_SOURCE_DIR) / "testing/fake-archivio" / file,
                                 engine / file);
    }
    put("engine/current", "0.3.0\n");
    std::filesystem::create_directories(root / "data");
  }
  // The body runs before the members are destroyed, so shell and state still exist while the
  // engine is stopped.
  ~EngineHome() { archivio::stop_engine(*state); }

  void put(const std::string& relative, const std::string& content = "") const {
    auto path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk when put
    // returns.
    std::ofstream(path, std::ios::binary) << content;
  }
  // A missing file reads as an empty string: starts() then gives 0, while engine_pid() throws
  // because std::stol finds no digits.
  std::string read(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Json args() const { return Json::parse(read("data/args.json")); }
  // One JSON object per request the engine received.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::ifstream in(root / "data/requests.log");
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }
  int starts() const {
    auto text = read("data/starts.log");
    return static_cast<int>(std::ranges::count(text, '\n'));
  }
  pid_t engine_pid() const { return static_cast<pid_t>(std::stol(read("data/pid"))); }

  TestShell shell;
  std::shared_ptr<archivio::Vavezoru> state;
  std::filesystem::path root;
  std::filesystem::path engine;
};

}  // namespace quilo::testing
