/*
 * Puts the application together in run_app on the calling thread, then runs the event loop there.
 * Builder calls come first and register handlers, plug-ins and the setup routine. The application
 * context is then made on a helper thread, which run_app waits for, and is moved into the build. A
 * failure in any of these phases is printed and returned as a status before the loop is entered;
 * after that the loop's own status is returned.
 */
#include "main/app/startup.hpp"

#include <pthread.h>

#include <iostream>
#include <memory>
#include <optional>

#include "archivio/vavezoru.hpp"
#include "common/failure.hpp"
#include "main/app/handlers.hpp"
#include "crash/crash.hpp"
#include "main/dispatcher.hpp"
#include "main/exit_stops.hpp"
#include "process/lifetime.hpp"
#include "shell/desktop_plugins.hpp"
#include "shell/sign_in_window.hpp"
#include "shell/plugins/fs_plugin.hpp"
#include "shell/plugins/http_plugin.hpp"
#include "shell/plugins/os_plugin.hpp"
#include "shell/plugins/process_plugin.hpp"
#include "shell/plugins/updater_plugin.hpp"

namespace quilo::app {

namespace {

// 8 * 1024 * 1024 is 8388608 bytes. The failure texts below spell the size out as 8MiB, so they
// must change with it.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;
constexpr int panic_status = 101;

// Adapts a registration function that returns nothing to the Result the builder expects. It can
// only report success, so a plug-in that can fail must return its own result, as the updater does.
Result<void> plugin_ready(void (*register_plugin)()) {
  register_plugin();
  return {};
}

// The process plug-in's way out: the same final exit as the event loop's,
// and for a restart the exit stops before the program starts again.
shell::ExitPath exit_path() {
  return {[](int code) { shell::exit_now(code); },
          []() -> Result<void> {
            run_exit_stops();
            return shell::relaunch_self();
          }};
}

}  // namespace

// `work` must deal with its own exceptions: none can cross from the new thread to the caller.
Result<void> run_with_large_stack(std::function<void()> work) {
  struct Attributes {
    pthread_attr_t value;
    // Declared after `value` because its initialiser sets `value` up. The destructor tests it,
    // since attributes that were never initialised must not be destroyed.
    bool ready = pthread_attr_init(&value) == 0;
    ~Attributes() {
      if (ready) pthread_attr_destroy(&value);
    }
  } attributes;
  if (!attributes.ready || pthread_attr_setstacksize(&attributes.value, context_stack_size) != 0) {
    return fail("unable to create thread with 8MiB stack");
  }
  pthread_t thread;
  // Captures nothing, so it converts to the plain function pointer that pthread_create takes;
  // `work` travels through the data pointer instead.
  auto start = [](void* data) -> void* {
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
  };
  if (pthread_create(&thread, &attributes.value, start, &work) != 0)
    return fail("unable to create thread with 8MiB stack");
  // The thread uses `work` by address, and `work` may refer to the caller's locals, so returning
  // before the join would leave it with dangling pointers. The join also makes its writes visible
  // here.
  pthread_join(thread, nullptr);
  return {};
}

int run_app(int argc, char** argv, StartOptions options) {
  shell::remember_launch(argc, argv);
  shell::Builder builder;
  builder.single_instance(on_second_launch);
  shell::CommandHandler extra = std::move(options.extra_commands);
  builder.commands([extra](shell::CommandCall call, shell::ShellHandle& shell) {
    // The table wins: the extra handler sees only names the table lacks. Without an extra handler,
    // unknown names go to the dispatcher too.
    if (find_command(call.name) == nullptr && extra) return extra(std::move(call), shell);
    return Dispatcher(shell).dispatch(std::move(call));
  });
  // Managed before the loop runs, so the archive commands find this one state instead of making
  // their own.
  builder.handle().manage(std::make_shared<archivio::Vavezoru>());
  builder.plugin("opener", [](shell::ShellHandle&) { return plugin_ready(shell::register_opener_plugin); });
  builder.plugin("dialog", [](shell::ShellHandle&) { return plugin_ready(shell::register_dialog_plugin); });
  builder.plugin("os", [](shell::ShellHandle&) { return plugin_ready(shell::register_os_plugin); });
  builder.plugin("process", [](shell::ShellHandle&) -> Result<void> {
    shell::register_process_plugin(exit_path());
    return {};
  });
  builder.plugin("notification", [](shell::ShellHandle&) -> Result<void> {
    shell::register_notification_plugin("Quilo");
    return {};
  });
  builder.plugin("http", [](shell::ShellHandle&) { return plugin_ready(shell::register_http_plugin); });
  builder.plugin("fs", [](shell::ShellHandle&) { return plugin_ready(shell::register_fs_plugin); });
  builder.window_state(remember_window);
  builder.setup([extra_setup = std::move(options.extra_setup)](
                    shell::ShellHandle& shell, const shell::AppContext& context) -> Result<void> {
    // First, so that every later failure of a native thread is recorded.
    crash::install(shell);
    // Before any child starts, so that none outlives an app killed outright.
    if (auto warden = process::start_child_warden(); !warden) {
      // Recorded only: start-up goes on without the warden, unlike a failed updater registration,
      // which ends setup below.
      record_failure("the child warden did not start: " + warden.error(), "startup");
    }
    shell::install_sign_in_windows();
    if (auto updater = shell::register_updater_plugin(
            {context.updater_endpoint, context.updater_pubkey, context.version, {}});
        !updater) {
      return updater;
    }
    if (extra_setup) return extra_setup(shell, context);
    return {};
  });
  builder.window_events(on_window_event);
  builder.automation(options.automation);

  // Two layers: an empty optional means no context was ever stored, a filled one holds either the
  // context or the maker's error.
  std::optional<Result<shell::AppContext>> context;
  if (auto ran = run_with_large_stack([&] { context = options.make_context(); }); !ran) {
    std::cerr << ran.error() << '\n';
    return panic_status;
  }
  if (!context || !*context) {
    std::cerr << "the application context failed during creation: "
              << (context ? context->error() : std::string("no context")) << '\n';
    return panic_status;
  }

  // The first star opens the optional, the second the Result. The context is moved out, so it must
  // not be read after this.
  auto application = builder.build(std::move(**context), argc, argv);
  if (!application) {
    std::cerr << application.error() << '\n';
    return panic_status;
  }
  auto status = (*application)->run(on_loop_event);
  // Runs once the loop has ended; a failure here is recorded but leaves the exit status as it was.
  if (!shell::stop_http_transfers()) record_failure("transfers still running at exit", "http");
  return status;
}

}  // namespace quilo::app
