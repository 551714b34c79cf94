#include "signin/sign_in.hpp"

#include <memory>
#include <mutex>

#include "shell/runtime.hpp"

namespace quilo::signin {

namespace {

constexpr double window_width = 520;
constexpr double window_height = 760;

std::mutex opener_mutex;
WindowOpener installed_opener;

WindowOpener current_opener() {
  std::lock_guard lock(opener_mutex);
  return installed_opener;
}

}  // namespace

std::atomic<std::uint64_t>& sign_in_counter() {
  static std::atomic<std::uint64_t> counter{0};
  return counter;
}

void set_window_opener(WindowOpener opener) {
  std::lock_guard lock(opener_mutex);
  installed_opener = std::move(opener);
}

void close_sign_in_windows(shell::ShellHandle& shell) {
  for (const auto& window : shell.windows()) {
    // A window already going away has nothing left to close.
    if (window->label().starts_with(label_prefix)) (void)window->close();
  }
}

Result<void> sign_in_window(shell::ShellHandle& shell, const std::string& url, const std::string& scheme) {
  if (auto checked = check_url(url); !checked) return checked;
  // Raised before the older windows are asked to close, so that their
  // closing reports nothing.
  const std::uint64_t n = ++sign_in_counter();
  close_sign_in_windows(shell);

  const WindowOpener opener = current_opener();
  if (!opener) return fail("sign-in windows are not available");
  const std::string label = std::string(label_prefix) + "-" + std::to_string(n);
  auto called_back = std::make_shared<std::atomic<bool>>(false);

  WindowSpec spec;
  spec.label = label;
  spec.url = url;
  spec.title = "Accedi";
  spec.width = window_width;
  spec.height = window_height;
  spec.allow = [&shell, scheme, label, called_back](std::string_view target, NavigationKind kind) {
    switch (judge(target, scheme, kind)) {
      case Verdict::allow:
        return true;
      case Verdict::block:
        return false;
      case Verdict::callback:
        break;
    }
    called_back->store(true);
    shell.emit(callback_event, Json(std::string(target)));
    // The filter runs inside the webview's own callback: the window is
    // closed from a task, never from here.
    shell::Runtime::get().spawn([&shell, label] {
      if (auto window = shell.window(label)) (void)window->close();
    });
    return false;
  };
  spec.destroyed = [&shell, called_back, n] {
    if (!called_back->load() && sign_in_counter().load() == n) shell.emit(closed_event, Json(nullptr));
  };
  return opener(spec);
}

}  // namespace quilo::signin
