/*
 * Connects the page's project and preview commands to their functions, and registers the stop that
 * ends previews at exit. All rows use call mode, so they run on the main thread and hold it until
 * they return.
 */
#include "main/commands/row_groups.hpp"
#include "main/exit_stops.hpp"
#include "preview/preview.hpp"
#include "preview/registry.hpp"
#include "projects/projects.hpp"

namespace quilo::app {

namespace {

const CommandRow rows[] = {
    {"project_create", RunMode::call,
     [](Args& a) {
       // Separate statements fix the reading order; C++ leaves the order of evaluation within one
       // argument list open.
       auto company = a.text("company");
       auto name = a.text("name");
       return answer(projects::project_create(company, name));
     }},
    {"project_list", RunMode::call, [](Args&) { return answer(projects::project_list()); }},
    {"project_notes", RunMode::call, [](Args& a) { return answer(projects::project_notes(a.text("path"))); }},
    {"project_read", RunMode::call,
     [](Args& a) {
       auto path = a.text("path");
       auto rel = a.text("rel");
       return answer(projects::project_read(path, rel));
     }},
    {"project_remove", RunMode::call,
     [](Args& a) {
       auto path = a.text("path");
       auto rel = a.text("rel");
       return answer(projects::project_remove(path, rel));
     }},
    {"project_trash", RunMode::call, [](Args& a) { return answer(projects::project_trash(a.text("path"))); }},
    {"project_write", RunMode::call, [](Args& a) { return answer(projects::project_write(a.raw())); }},
    {"preview_start", RunMode::call,
     [](Args& a) {
       auto path = a.text("path");
       auto kind = a.text("kind");
       // May be absent or null, unlike `path` and `kind`, which end the call when missing.
       auto store = a.opt_text("store");
       auto events = a.text_channel("events");
       return answer(preview::preview_start(path, kind, store, std::move(events)));
     }},
    {"preview_stop", RunMode::call, [](Args& a) { return answer(preview::preview_stop(a.text("path"))); }},
};

// The constant exists for its initialiser, which registers the stop as a side effect, with no call
// from start-up code.
const bool preview_stop_registered = register_exit_stop(ExitStop::previews, preview::stop_all);

}  // namespace

std::span<const CommandRow> project_rows() { return rows; }

}  // namespace quilo::app
