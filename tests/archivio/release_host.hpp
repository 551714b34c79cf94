/*
 * Runs a Node server as a child process for as long as the object lives. Construction makes the
 * certificates, starts the server, waits for the JSON line with its port, and then rewrites the
 * shared release settings to match. Tests afterwards place packages and a manifest in the served
 * folder, sign with the public signer, and read the logged request paths back. The settings are
 * shared by the whole process and reset here, so a test has to create the host before it changes
 * any of them.
 */
#pragma once
// The stand-in release host (testing/release-host/server.js) over https with a
// CA made for this run, serving a folder the test fills. Also points the
// install suites' build settings at it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archivio/release_fixtures.hpp"
#include "archivio/release_settings.hpp"
#include "common/json.hpp"
#include "process/process.hpp"
#include "support/temp_dir.hpp"

namespace quilo::testing {

class ReleaseHost {
 public:
  ReleaseHost() {
    std::filesystem::create_directories(files());
    auto certs = process::finish_within(
        {.program = "/bin/sh",
         .args = {std::string(QUILO_SOURCE_DIR) + "/testing/release-host/make-certs.sh",
                  dir_.path().string()}},
        std::chrono::seconds(60));
    if (!certs || !certs->succeeded) throw std::runtime_error("cannot make the test certificates");

    process::Command command{.program = "/usr/bin/node",
                             .args = {std::string(QUILO_SOURCE_DIR) + "/testing/release-host/server.js",
                                      files().string(), (dir_.path() / "server.pem").string(),
                                      (dir_.path() / "server.key").string(), log().string()}};
    // The input pipe is held open for the life of the object, since the server exits when it
    // closes. The output pipe carries the port.
    command.in = process::Stdio::pipe;
    command.out = process::Stdio::pipe;
    auto child = process::spawn(std::move(command));
    if (!child) throw std::runtime_error("cannot start the release host: " + child.error());
    child_.emplace(std::move(*child));
    stdin_ = child_->take_stdin();

    // The port line, within a limit; the reader then drains to the end.
    auto port = std::make_shared<std::promise<int>>();
    // The thread is detached and may outlive the constructor, for instance when the wait below
    // times out. It therefore shares ownership of the pipe and the promise and does not touch this
    // object.
    auto out = std::make_shared<process::Fd>(child_->take_stdout());
    std::thread([out, port] {
      bool sent = false;
      process::read_lines(*out, [&](std::string_view line) {
        // Parsing is told not to throw, so a line that is not JSON yields a value that is no
        // object and is passed over.
        auto value = Json::parse(line, nullptr, false);
        // The flag keeps the promise from being set twice, which would throw inside the thread and
        // end the process.
        if (!sent && value.is_object() && value.contains("port")) {
          port->set_value(value["port"].get<int>());
          sent = true;
        }
        // Reading goes on after the port has arrived, so that the server cannot block on a full
        // output pipe.
        return true;
      });
      // The output ended without a port. The value -1 wakes the constructor at once, without
      // waiting out the 30 seconds.
      if (!sent) port->set_value(-1);
    }).detach();
    auto ready = port->get_future();
    if (ready.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      throw std::runtime_error("the release host did not start in time");
    }
    port_ = ready.get();
    if (port_ < 0) throw std::runtime_error("the release host ended before listening");

    auto& settings = release_settings();
    settings = ReleaseSettings{};
    settings.host = origin();
    settings.ca_file = (dir_.path() / "ca.pem").string();
    settings.public_key = base64(signer.public_key_file());
  }

  ~ReleaseHost() {
    stdin_.reset();  // the host exits when its input closes
    if (child_) {
      child_->kill();
      (void)child_->wait();
    }
  }

  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }
  std::filesystem::path files() const { return dir_.path() / "files"; }

  // The name is relative to the served folder. Opening a file does not create folders, so any
  // subfolder has to exist beforehand, as put_manifest ensures for its own.
  void put(const std::string& name, const Bytes& content) const {
    std::ofstream(files() / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  void put_manifest(const Json& manifest) const {
    std::filesystem::create_directories(files() / "archivio");
    auto text = manifest.dump();
    put("archivio/manifest.json", Bytes(text.begin(), text.end()));
  }

  // The request paths so far, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> out;
    std::ifstream in(log());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  ReleaseSigner signer;

 private:
  std::filesystem::path log() const { return dir_.path() / "requests.log"; }

  // Declared before the child and its input, so it is destroyed after them and the folder outlasts
  // the server that uses it.
  TempDir dir_;
  std::optional<process::Child> child_;
  process::Fd stdin_;
  int port_ = 0;
};

}  // namespace quilo::testing
