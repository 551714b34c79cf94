#include "shell/gtk/main_loop.hpp"

#include <glib.h>

#include "shell/gtk/gobject.hpp"

#include <atomic>
#include <memory>
#include <thread>

namespace quilo::shell {

using gtk::Owned;

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

std::atomic<std::thread::id> main_thread;

}  // namespace

void post_to_main(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: invoke runs at once
  // when called on the owner thread, which would re-enter the caller.
  Owned<GSource, g_source_unref> source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  g_source_set_callback(source.get(), run_once, new std::function<void()>(std::move(work)), free_work);
  g_source_attach(source.get(), g_main_context_default());
}

bool on_main_thread() { return main_thread.load() == std::this_thread::get_id(); }

void bind_main_thread() { main_thread.store(std::this_thread::get_id()); }

}  // namespace quilo::shell
