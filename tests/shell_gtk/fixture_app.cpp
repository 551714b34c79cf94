// The real application (start-up, shell, dispatcher, run events) on a small
// fixture front end from tests/fixtures/shell_gtk, with a few test commands
// through which the fixture pages drive and report:
//
//   test_report {entry}            appends the entry as one JSON line to $QUILO_TEST_REPORT
//   test_exit                      asks the application to exit (as Ctrl+Q)
//   test_raw <bytes>, x-name       answers the bytes reversed followed by the header's text
//   test_stream {count, onEvent}   sends 0..count-1 on the value channel from a task thread
//   test_echo_event {event, payload}  a global event sent by the core
//   test_probe                     reports that it ran (and from which window)
//   test_hang                      never answers until test_release_hung; sends the event "hung"
//   test_release_hung              answers every held call late (their pages may be gone)
//
// Started as: quilo_fixture_app --page=<file> [--automation] [more arguments]. The exit stops
// report "exit-stop" lines in their order.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/startup.hpp"
#include "main/args.hpp"
#include "main/exit_stops.hpp"
#include "shell/runtime.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quilo;

const fs::path fixtures = fs::path(QUILO_SOURCE_DIR) / "tests" / "fixtures" / "shell_gtk";

void report(const Json& entry) {
  static std::mutex mutex;
  const char* file = std::getenv("QUILO_TEST_REPORT");
  if (file == nullptr) return;
  std::lock_guard lock(mutex);
  const std::string line = entry.dump() + "\n";
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return;
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

void report(std::string name, Json value) {
  report(Json{{"name", std::move(name)}, {"value", std::move(value)}});
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<shell::assets::Served> serve_fixture(std::string_view request_path) {
  std::string path(request_path);
  while (path.starts_with('/')) path.erase(0, 1);
  if (path.empty() || path.find("..") != std::string::npos) return std::nullopt;
  auto body = read_file(fixtures / path);
  if (!body) return std::nullopt;
  shell::assets::Served served;
  served.path = "/" + path;
  served.body = Bytes(body->begin(), body->end());
  served.mime_type = path.ends_with(".js") ? "text/javascript" : "text/html";
  return served;
}

std::string page_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--page=")) return std::string(arg.substr(7));
  }
  return "ipc.html";
}

bool has_argument(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == wanted) return true;
  }
  return false;
}

std::mutex hung_mutex;
std::vector<shell::CommandCall> hung;

void answer(shell::CommandCall& call, const Json& value) { call.reply->json(value.dump()); }

bool fixture_command(shell::CommandCall call, shell::ShellHandle& shell) {
  const std::string name = call.name;
  try {
    app::Args args(call, shell);
    if (name == "test_report") {
      report(args.value("entry"));
      answer(call, nullptr);
    } else if (name == "test_exit") {
      shell::request_exit(0);
      answer(call, nullptr);
    } else if (name == "test_raw") {
      shell::RawRequest raw = args.raw();
      if (!raw.body) {
        call.reply->error("expected the file's bytes");
        return true;
      }
      Bytes out(raw.body->rbegin(), raw.body->rend());
      const std::string header = raw.header_text("x-name");
      out.insert(out.end(), header.begin(), header.end());
      call.reply->bytes(std::move(out));
    } else if (name == "test_stream") {
      const std::uint32_t count = args.u32("count");
      shell::ValueChannel channel = args.value_channel("onEvent");
      shell::Runtime::get().spawn(
          [count, channel, owned = std::make_shared<shell::CommandCall>(std::move(call))] {
            for (std::uint32_t i = 0; i < count; ++i) channel.send(Json(i));
            answer(*owned, nullptr);
          });
    } else if (name == "test_echo_event") {
      const std::string event = args.text("event");
      shell.emit(event, args.value("payload"));
      answer(call, nullptr);
    } else if (name == "test_probe") {
      report("probe", call.window_label);
      answer(call, "probed");
    } else if (name == "test_hang") {
      report("hang", call.window_label);
      {
        std::lock_guard lock(hung_mutex);
        hung.push_back(std::move(call));
      }
      shell.emit("hung", nullptr);
    } else if (name == "test_release_hung") {
      std::vector<shell::CommandCall> calls;
      {
        std::lock_guard lock(hung_mutex);
        calls.swap(hung);
      }
      for (auto& held : calls) answer(held, "late");
      answer(call, calls.size());
    } else {
      return false;
    }
  } catch (const app::ArgError& error) {
    call.reply->error(error.text);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  static const std::string bridge = read_file(fixtures / "bridge.js").value_or("");
  const std::string page = page_argument(argc, argv);
  app::register_exit_stop(app::ExitStop::previews, [] { report("exit-stop", "previews"); });
  app::register_exit_stop(app::ExitStop::review_browser, [] { report("exit-stop", "review_browser"); });
  app::register_exit_stop(app::ExitStop::claude_runs, [] { report("exit-stop", "claude_runs"); });

  app::StartOptions options;
  options.make_context = [page]() -> Result<shell::AppContext> {
    shell::AppContext context;
    const char* bundle = std::getenv("QUILO_TEST_BUNDLE_ID");
    context.bundle_id = bundle != nullptr ? bundle : "app.quilo.fixture";
    context.product_name = "Quilo";
    context.version = "0.0.53";
    context.deep_link_schemes = {"quilo-test"};
    context.main_window = {.label = "main",
                           .url = page,
                           .title = "Quilo",
                           .width = 1200,
                           .height = 660,
                           .min_width = 1200,
                           .min_height = 660,
                           .center = true};
    context.updater_endpoint = "http://localhost:8787/updater.json";
    // The test release key; a damaged one makes the updater's registration
    // (and so the setup) fail.
    const Json settings = Json::parse(
        read_file(fs::path(QUILO_SOURCE_DIR) / "app-context" / "settings.test.json").value_or("{}"), nullptr,
        false);
    context.updater_pubkey = settings.value("release_public_key", "");
    if (std::getenv("QUILO_TEST_DAMAGED_RELEASE_KEY") != nullptr) context.updater_pubkey = "not-a-key";
    context.assets.serve = serve_fixture;
    context.assets.bridge_script = bridge;
    if (bridge.empty()) return fail("the fixture bridge script is missing");
    return context;
  };
  options.automation = has_argument(argc, argv, "--automation");
  options.extra_commands = fixture_command;
  options.extra_setup = [](shell::ShellHandle& shell, const shell::AppContext&) -> Result<void> {
    report("ready",
           Json{{"pid", static_cast<long>(::getpid())}, {"data", shell.folders().app_data.string()}});
    return {};
  };
  return app::run_app(argc, argv, std::move(options));
}
