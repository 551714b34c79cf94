/*
 * Connects the page's archive commands to the archivio functions. Each body reads its arguments
 * into locals, calls one function and wraps the outcome as an answer. Where a body needs the
 * archive state, it fetches it through vavezoru() after the reads, so a bad argument ends the call
 * before any state is touched or made.
 */
#include "archivio/autotag.hpp"
#include "archivio/chat.hpp"
#include "archivio/commands.hpp"
#include "archivio/engine_api.hpp"
#include "archivio/engine_start.hpp"
#include "archivio/install.hpp"
#include "archivio/local_chat.hpp"
#include "archivio/vavezoru.hpp"
#include "claude/runs.hpp"
#include "main/commands/row_groups.hpp"

namespace quilo::app {

namespace {

// main registers the archive state before the first call; a shell without it
// (a test shell) gets a fresh one here so commands never meet a null state.
archivio::Vavezoru& vavezoru(Args& a) {
  // The reference returned outlives this local pointer, so it relies on the shell keeping hold of
  // the managed state.
  auto state = a.state<archivio::Vavezoru>();
  if (!state) {
    state = std::make_shared<archivio::Vavezoru>();
    a.shell().manage(state);
  }
  return *state;
}

// Rows in call mode run on the main thread and hold up the event loop until they return, so slow
// work belongs in the task_long rows. The order here does not matter, because the joined table is
// sorted.
const CommandRow rows[] = {
    {"archivio_add_file", RunMode::task_long,
     [](Args& a) {
       // Takes the request whole: a keyed read would throw on a bytes payload.
       auto request = a.raw();
       return answer(archivio::add_file(a.shell(), vavezoru(a), request));
     }},
    {"archivio_api", RunMode::task_long,
     [](Args& a) {
       auto method = a.text("method");
       auto path = a.text("path");
       // An absent body and a JSON null both arrive as nullopt.
       auto body = a.opt_value("body");
       return answer(archivio::api(vavezoru(a), method, path, body));
     }},
    {"archivio_autotag", RunMode::task_long,
     [](Args& a) {
       auto document = a.text("document");
       auto language = a.text("language");
       auto keep = a.opt_texts("keep");
       auto terms = a.opt_texts("terms");
       // Absent lists become empty ones, so autotag cannot tell a missing `keep` from an empty
       // array.
       return answer(archivio::autotag(vavezoru(a), document, language,
                                       keep.value_or(std::vector<std::string>{}),
                                       terms.value_or(std::vector<std::string>{})));
     }},
    {"archivio_autotag_stop", RunMode::call,
     [](Args&) {
       // Takes no document or run id, so the page cannot pick out a single run to stop. Call mode
       // lets it run while an autotag call is still busy on its pool.
       claude::stop_prints();
       return null_answer();
     }},
    {"archivio_chat", RunMode::task_long,
     [](Args& a) {
       // Read before the channel, so when both are bad the fault named is the one in `run`.
       auto run = a.record<archivio::ChatRun>("run");
       auto channel = a.text_channel("onEvent");
       return answer(archivio::chat(a.shell(), vavezoru(a), run, std::move(channel)));
     }},
    {"archivio_file", RunMode::task_long,
     [](Args& a) {
       auto id = a.text("id");
       return answer(archivio::file(vavezoru(a), id));
     }},
    {"archivio_forget", RunMode::call,
     [](Args& a) {
       auto conversation = a.text("conversation");
       return answer(archivio::forget(a.shell(), conversation));
     }},
    {"archivio_install", RunMode::task_long,
     [](Args& a) {
       // The channel is required: a call without `onProgress` ends here, before any installing
       // starts.
       auto progress = a.value_channel("onProgress");
       return answer(archivio::install(a.shell(), progress));
     }},
    {"archivio_install_audio", RunMode::task_long,
     [](Args& a) {
       auto progress = a.value_channel("onProgress");
       return answer(archivio::install_audio(a.shell(), progress));
     }},
    {"archivio_install_local", RunMode::task_long,
     [](Args& a) {
       auto progress = a.value_channel("onProgress");
       return answer(archivio::install_local(a.shell(), progress));
     }},
    {"archivio_local_chat", RunMode::task_long,
     [](Args& a) {
       auto notebook = a.text("notebook");
       auto question = a.text("question");
       // The only argument of this row that may be left out; absent or null is handed on as
       // nullopt.
       auto chat = a.opt_text("chat");
       auto channel = a.value_channel("onEvent");
       return answer(archivio::local_chat(vavezoru(a), notebook, question, chat, channel));
     }},
    {"archivio_remove", RunMode::call,
     [](Args& a) {
       // Must be a real boolean. A missing `data` is an error and is not taken as false, so the
       // page has to say which removal it wants.
       auto data = a.flag("data");
       return answer(archivio::remove(a.shell(), vavezoru(a), data));
     }},
    {"archivio_reveal", RunMode::call,
     [](Args& a) {
       auto conversation = a.text("conversation");
       auto text = a.text("text");
       return answer(archivio::reveal(a.shell(), conversation, text));
     }},
    {"archivio_start", RunMode::task_long,
     [](Args& a) {
       auto language = a.text("language");
       return answer(archivio::start(a.shell(), vavezoru(a), language));
     }},
    {"archivio_status", RunMode::call,
     [](Args& a) { return answer(archivio::status(a.shell(), vavezoru(a))); }},
    {"archivio_stop", RunMode::call,
     [](Args& a) {
       // Nothing is reported back from the stop; the page gets null once it has returned.
       archivio::stop(vavezoru(a));
       return null_answer();
     }},
    {"archivio_use_local", RunMode::call,
     [](Args& a) {
       auto on = a.flag("on");
       return answer(archivio::use_local(a.shell(), vavezoru(a), on));
     }},
    {"archivio_use_sync", RunMode::call,
     [](Args& a) {
       auto on = a.flag("on");
       return answer(archivio::use_sync(a.shell(), vavezoru(a), on));
     }},
};

}  // namespace

// The span points at the static array above, so it stays valid after the return.
std::span<const CommandRow> archive_rows() { return rows; }

}  // namespace quilo::app
