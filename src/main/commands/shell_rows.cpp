#include "archivio/local_chat.hpp"
#include "downloads/save_download.hpp"
#include "main/call_guard.hpp"
#include "main/commands/row_groups.hpp"
#include "main/profile.hpp"

namespace quilo::app {

namespace {

const CommandRow rows[] = {
    {"app_profile", RunMode::call, [](Args&) { return answer(app_profile()); }},
    {"call_guard", RunMode::call,
     [](Args& a) {
       call_recording().store(a.flag("on"));
       return null_answer();
     }},
    {"archivio_local_chat_stop", RunMode::call,
     [](Args&) {
       archivio::local_chat_generation().fetch_add(1);
       return null_answer();
     }},
    {"save_download", RunMode::call,
     [](Args& a) {
       const shell::RawRequest request = a.raw();
       return answer(downloads::save_download(a.shell(), request));
     }},
};

}  // namespace

std::span<const CommandRow> shell_rows() { return rows; }

}  // namespace quilo::app
