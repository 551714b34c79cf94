/*
 * Maps the names of the shell's own commands to bodies that read arguments, call one subsystem and
 * turn its result into an Answer. Commands with nothing to report answer null, which the page can
 * tell apart from a failure. The token rows share `bundle_id()` as the keyring service, so set,
 * get and delete reach the same item only while the application data folder keeps its name. Those
 * rows and the image row run on the blocking pool.
 */
#include "archivio/local_chat.hpp"
#include "downloads/save_download.hpp"
#include "images/optimize.hpp"
#include "main/call_guard.hpp"
#include "crash/crash.hpp"
#include "main/commands/row_groups.hpp"
#include "main/profile.hpp"
#include "signin/sign_in.hpp"
#include "secrets/token_store.hpp"

namespace quilo::app {

namespace {

// The keyring item's service is the bundle identifier, the name the shell
// gives the application data folder.
std::string bundle_id(Args& a) { return a.shell().folders().app_data.filename().string(); }

const CommandRow rows[] = {
    {"app_profile", RunMode::call, [](Args&) { return answer(app_profile()); }},
    {"call_guard", RunMode::call,
     [](Args& a) {
       call_recording().store(a.flag("on"));
       return null_answer();
     }},
    {"archivio_local_chat_stop", RunMode::call,
     [](Args&) {
       // Stopping is one step of a shared counter, say from 7 to 8; this body waits for no chat to
       // end, and the null answer does not mean one has.
       archivio::local_chat_generation().fetch_add(1);
       return null_answer();
     }},
    {"optimize_image", RunMode::task_blocking,
     [](Args& a) {
       const shell::RawRequest request = a.raw();
       return answer(images::optimize_image(request));
     }},
    {"save_download", RunMode::call,
     [](Args& a) {
       const shell::RawRequest request = a.raw();
       return answer(downloads::save_download(a.shell(), request));
     }},
    {"sign_in_window", RunMode::task,
     [](Args& a) {
       const std::string url = a.text("url");
       const std::string scheme = a.text("scheme");
       return answer(signin::sign_in_window(a.shell(), url, scheme));
     }},
    {"sign_in_window_close", RunMode::task,
     [](Args& a) {
       signin::close_sign_in_windows(a.shell());
       return null_answer();
     }},
    {"take_crash_report", RunMode::call,
     [](Args&) {
       // Without a report the answer is null, not an error.
       auto report = crash::take_crash_report();
       return report ? answer(std::move(*report)) : null_answer();
     }},
    {"token_secret_delete", RunMode::task_blocking,
     [](Args& a) { return answer(secrets::remove(bundle_id(a))); }},
    {"token_secret_get", RunMode::task_blocking,
     [](Args& a) -> Answer {
       // Two layers to unpack: an error fails the call, while a successful read that found no
       // token answers null. The lambda names Answer as its return type so that all three returns
       // convert to it.
       auto stored = secrets::get(bundle_id(a));
       if (!stored) return fail(std::move(stored.error()));
       if (!*stored) return null_answer();
       return answer(std::move(**stored));
     }},
    {"token_secret_set", RunMode::task_blocking,
     [](Args& a) {
       const std::string value = a.text("value");
       return answer(secrets::set(bundle_id(a), value));
     }},
};

}  // namespace

std::span<const CommandRow> shell_rows() { return rows; }

}  // namespace quilo::app
