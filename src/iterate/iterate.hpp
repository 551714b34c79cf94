#pragma once
// Site review's page iteration: the one review browser of the application,
// kept in a process-wide slot, and the commands that drive it. Every command
// blocks its thread while it talks to the browser (they run as tasks on the
// blocking pool). The DevTools calls' own errors ("The browser closed.", the
// browser's message or "The browser refused.", "The browser didn't answer
// <method> within 30 seconds.") pass through unchanged.
//
// Every command but iterate_start and iterate_stop first needs an open review:
//   "Il sito non è aperto nella finestra della revisione."
//
// iterate_start {site, url, overlay, events: value channel} -> null
//   Opens `url` in a 1440x900 review window of the site's own profile, with
//   `overlay` injected into every document in the world "quilo-review" and the
//   binding "__quiloReview"; page events stream on `events`. Replaces an open
//   review (closing its browser first); starts run one at a time.
//   Errors: web_url's texts; "Not a site id: <site quoted>"; the application
//   data folder's error; "Su questo computer non c'è Chrome, Edge o Brave:
//   serve uno dei tre per la revisione."; "Can't prepare the browser profile:
//   <error>"; browser::start's texts; "The browser didn't open the review's
//   window."
// iterate_stop {} -> null: closes the browser ("Browser.close", then a kill
//   when it has not ended about 2 s later). Never fails.
// iterate_front {} -> null: brings the review window to the front.
// iterate_navigate {url} -> null: web_url's texts are checked first.
// iterate_eval {expression, context?: i64} -> the value, by value
//   Errors: the exception's description, its text, or "the page threw".
// iterate_viewport {width: u32, mobile: bool} -> null
//   Width 0 puts the window back to 1440 without emulation.
// iterate_screenshot {clip?: Clip} -> the PNG image in base64
//   Errors: "Nothing to capture there." (clip narrower or lower than 1);
//   "The browser returned no image."
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/session.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "iterate/viewport_rules.hpp"
#include "shell/event_channel.hpp"
#include "shell/shell_handle.hpp"

namespace quilo::iterate {

inline constexpr const char* not_open_text = "Il sito non è aperto nella finestra della revisione.";

Result<void> start(const shell::ShellHandle& shell, const std::string& site, const std::string& url,
                   const std::string& overlay, shell::ValueChannel events);
Result<void> stop();
Result<void> front();
Result<void> navigate(const std::string& url);
Result<Json> eval(const std::string& expression, std::optional<std::int64_t> context);
Result<void> viewport(std::uint32_t width, bool mobile);
Result<std::string> screenshot(const std::optional<Clip>& clip);

// The exit handler's stop, before the Claude runs and the previews: kills the
// review browser at once, without "Browser.close". Harmless when none runs.
void shutdown();

// A new reference to the open review's session, or not_open_text.
Result<std::shared_ptr<browser::Session>> current();

// <app data>/browser-profile-iterate/<site>, not created. The site id is 1 to
// 64 ASCII letters or digits, else "Not a site id: <site quoted>".
Result<std::filesystem::path> profile_dir(const shell::ShellHandle& shell, std::string_view site);

// Ends a review browser: "Browser.close" within 5 s, up to 20 checks 100 ms
// apart whether it has exited, then a kill. Never fails.
void close(browser::Session& session);

}  // namespace quilo::iterate
