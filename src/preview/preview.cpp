/*
 * Starts and stops development servers, one run per project folder. preview_start checks its
 * input, registers the run and leaves the rest to a worker thread, which installs packages if
 * needed, starts the server, forwards its output and reports the exit. The registry entry and the
 * worker share one stop flag: preview_stop sets it through the entry, and the worker reads it
 * between steps and for its last event. On each way out the worker removes the entry before
 * sending the exit event, so a client that restarts on that event is not refused.
 */
#include "preview/preview.hpp"

#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "common/thread.hpp"
#include "preview/registry.hpp"
#include "preview/steps.hpp"
#include "projects/project_paths.hpp"

namespace quilo::preview {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view shop_suffix = ".myshopify.com";

bool valid_store(const std::optional<std::string>& store) {
  if (!store || store->size() < shop_suffix.size() || !store->ends_with(shop_suffix)) return false;
  for (unsigned char c : *store) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// What the worker thread owns for one run. The path is the registry key, and the stop flag is
// shared with the registry entry, so it can still be read after finish has erased that entry.
struct Worker {
  std::string kind;
  fs::path project;
  std::string path;
  std::string program;
  std::vector<std::string> args;
  shell::TextChannel events;
  std::shared_ptr<std::atomic<bool>> stop;
};

void send_exit(const shell::TextChannel& events, Json event) {
  event["type"] = "exit";
  events.send(event.dump());
}

void run_worker(Worker work) {
  const auto& events = work.events;
  std::error_code ignored;
  // symlink_status does not follow links, so a node_modules link counts as present even when its
  // target is missing.
  if (work.kind == "node" && !fs::exists(fs::symlink_status(work.project / "node_modules", ignored))) {
    auto install = step_command(package_manager(work.project), {"install"}, work.project);
    if (!run_step(work.path, std::move(install), events, "install")) {
      finish(work.path);
      // Tells a requested stop from a real failure, since run_step answers false for both.
      const bool stopped = work.stop->load();
      send_exit(events,
                Json{{"code", stopped ? Json(nullptr) : Json(1)}, {"step", "install"}, {"stopped", stopped}});
      return;
    }
  }
  // Catches a stop that came before or during the install, so that no "dev" step is announced for
  // it.
  if (work.stop->load()) {
    finish(work.path);
    send_exit(events, Json{{"code", nullptr}, {"stopped", true}});
    return;
  }
  send_step(events, "dev");
  auto spawned = spawn_step(work.path, step_command(work.program, work.args, work.project));
  if (!spawned) {
    finish(work.path);
    send_line(events, spawned.error());
    send_exit(events, Json{{"code", 127}});
    return;
  }
  // No child here means that the stop came after the check above; spawn_step looks at the flag
  // again under the registry lock.
  auto* child = std::get_if<process::Child>(&*spawned);
  if (child == nullptr) {
    finish(work.path);
    send_exit(events, Json{{"code", nullptr}, {"stopped", true}});
    return;
  }
  // Shared by the stdout and stderr readers so that they send one url event between them. The
  // readers hold it and the events by reference, so both must outlive the joins below.
  std::atomic<bool> address_sent{false};
  std::vector<std::thread> readers;
  const std::shared_ptr<process::Fd> streams[] = {std::make_shared<process::Fd>(child->take_stdout()),
                                                  std::make_shared<process::Fd>(child->take_stderr())};
  for (const auto& stream : streams) {
    auto reader = start_joinable("quilo-dev-out", [stream, &events, &address_sent] {
      forward_server_output(std::move(*stream), events, address_sent);
    });
    if (reader) {
      readers.push_back(std::move(*reader));
    } else {
      send_line(events, reader.error());
    }
  }
  // The readers drain the pipes during this wait. Joining them afterwards puts their last lines
  // ahead of the exit event.
  const auto status = end_step(work.path, *child);
  for (auto& reader : readers) reader.join();
  // Stays null when the server was ended by a signal or its status could not be read.
  Json code = nullptr;
  if (status && status->code()) code = *status->code();
  finish(work.path);
  send_exit(events, Json{{"code", code}, {"stopped", work.stop->load()}});
}

}  // namespace

Result<void> preview_start(const std::string& path, const std::string& kind,
                           const std::optional<std::string>& store, shell::TextChannel events) {
  auto project = projects::project_dir(path);
  if (!project) return fail(project.error());
  // Keyed by the checked folder, so "<project>/" and "<project>" are one run.
  const std::string key = project->string();
  Worker work{kind, *project, key, {}, {}, std::move(events), std::make_shared<std::atomic<bool>>(false)};
  if (kind == "shopify") {
    if (!valid_store(store)) return fail("serve il dominio " + std::string(shop_suffix) + " del negozio");
    work.program = "shopify";
    work.args = {"theme", "dev", "--store", *store};
  } else if (kind == "node") {
    std::error_code ignored;
    if (!fs::exists(*project / "package.json", ignored)) {
      return fail("il progetto non ha ancora un package.json: fai partire prima il build");
    }
    work.program = package_manager(*project);
    work.args = {"run", "dev"};
  } else {
    return fail("anteprima non prevista: " + kind);
  }
  {
    // Check and insertion share one lock, so two starts for the same folder cannot both pass. The
    // entry must exist before the thread starts, because spawn_step refuses to run without it. The
    // block ends before finish is called below, which takes the same non-recursive mutex.
    std::lock_guard lock(running().mutex);
    if (running().runs.contains(key)) return fail("l'anteprima è già avviata");
    running().runs.emplace(key, Run{std::nullopt, work.stop});
  }
  auto owned = std::make_shared<Worker>(std::move(work));
  auto started = start_thread("quilo-preview", [owned] { run_worker(std::move(*owned)); });
  if (!started) {
    // Without this the folder would stay registered with no worker to remove it, and later starts
    // would be refused.
    finish(key);
    return fail(started.error());
  }
  return {};
}

// The folder is not looked up on disk: only trailing slashes are dropped, and the rest must
// already be spelled like the key of the run. The entry stays in place until the worker ends.
Result<void> preview_stop(const std::string& path) {
  std::string_view key = path;
  while (key.size() > 1 && key.back() == '/') key.remove_suffix(1);
  std::lock_guard lock(running().mutex);
  auto entry = running().runs.find(std::string(key));
  if (entry != running().runs.end()) stop_run(entry->second);
  return {};
}

}  // namespace quilo::preview
