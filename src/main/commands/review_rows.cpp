/*
 * Maps the names of the browser and site-review commands to small bodies that unpack a call's
 * arguments and hand them to `browser::`, `iterate::` and `review::` functions. `run_command`
 * calls a body with an `Args` built on the call, and the Answer the body returns becomes the
 * reply. The rows that drive the iterate session go through `spawn_long`, while the status and
 * review file rows run inside `dispatch` itself and hold up its caller until they return. Static
 * initialisation also registers `iterate::shutdown` as an exit stop.
 */
#include "browser/discovery.hpp"
#include "iterate/iterate.hpp"
#include "main/commands/row_groups.hpp"
#include "main/exit_stops.hpp"
#include "review/review_files.hpp"

namespace quilo::app {

namespace {

// The iterate commands talk to the browser and wait for it, so they run on
// the blocking pool, never on the runtime threads that serve its socket.
const CommandRow rows[] = {
    {"browser_status", RunMode::call, [](Args&) { return answer(browser::browser_status()); }},
    {"iterate_eval", RunMode::task_long,
     [](Args& a) {
       const std::string expression = a.text("expression");
       const auto context = a.opt_i64("context");
       return answer(iterate::eval(expression, context));
     }},
    {"iterate_front", RunMode::task_long, [](Args&) { return answer(iterate::front()); }},
    {"iterate_navigate", RunMode::task_long,
     [](Args& a) {
       const std::string url = a.text("url");
       return answer(iterate::navigate(url));
     }},
    {"iterate_screenshot", RunMode::task_long,
     [](Args& a) {
       const auto clip = a.opt_record<iterate::Clip>("clip");
       return answer(iterate::screenshot(clip));
     }},
    {"iterate_start", RunMode::task_long,
     [](Args& a) {
       // Each argument is read in its own statement because C++ leaves the evaluation order of
       // function arguments open. Here site is read before url and url before overlay, so with
       // several bad arguments the first in this order decides the error.
       const std::string site = a.text("site");
       const std::string url = a.text("url");
       const std::string overlay = a.text("overlay");
       auto events = a.value_channel("events");
       return answer(iterate::start(a.shell(), site, url, overlay, std::move(events)));
     }},
    {"iterate_stop", RunMode::task_long, [](Args&) { return answer(iterate::stop()); }},
    {"iterate_viewport", RunMode::task_long,
     [](Args& a) {
       const auto width = a.u32("width");
       const bool mobile = a.flag("mobile");
       return answer(iterate::viewport(width, mobile));
     }},
    {"review_read_notes", RunMode::call,
     [](Args& a) {
       const std::string site = a.text("site");
       const std::string run = a.text("run");
       return answer(review::review_read_notes(a.shell(), site, run));
     }},
    {"review_workspace", RunMode::call,
     [](Args& a) {
       const std::string company = a.text("company");
       const std::string instance = a.text("instance");
       return answer(review::review_workspace(a.shell(), company, instance));
     }},
    {"review_write_file", RunMode::call,
     [](Args& a) {
       const auto request = a.raw();
       return answer(review::review_write_file(a.shell(), request));
     }},
};

// The review browser is the first thing the final exit stops.
const bool review_stop_registered = register_exit_stop(ExitStop::review_browser, iterate::shutdown);

}  // namespace

// The span points into a namespace-scope array, so it stays valid after the return.
std::span<const CommandRow> review_rows() { return rows; }

}  // namespace quilo::app
