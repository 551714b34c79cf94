#pragma once
// Every window and webview operation runs on the thread that runs the event
// loop. Code on any other thread hands its work over with `post_to_main`.
#include <functional>

namespace quilo::shell {

// Queues `work` for the main loop; safe from any thread. On the main thread
// itself the work still waits for the current callback to return, so a
// handler never re-enters the code that called it.
void post_to_main(std::function<void()> work);

// True on the thread that runs the main loop (the one that called
// `bind_main_thread`, which the application does before anything else).
bool on_main_thread();
void bind_main_thread();

}  // namespace quilo::shell
