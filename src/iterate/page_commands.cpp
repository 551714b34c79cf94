/*
 * Runs DevTools calls on the page of the open review. Each command takes its own reference to the
 * session from current(), so the session object stays alive during the call even if another thread
 * empties the slot meanwhile.
 */
#include "iterate/iterate.hpp"
#include "iterate/web_url.hpp"

namespace quilo::iterate {

Result<void> front() {
  auto session = current();
  if (!session) return fail(session.error());
  if (auto done = (*session)->send("Page.bringToFront", Json::object(), true); !done)
    return fail(done.error());
  return {};
}

Result<void> navigate(const std::string& url) {
  // Checked before the session, so a refused address gives its own error even when no review is
  // open.
  if (auto allowed = web_url(url); !allowed) return fail(allowed.error());
  auto session = current();
  if (!session) return fail(session.error());
  (void)(*session)->send("Page.bringToFront", Json::object(), true);
  // A navigation the browser reports as failed inside its result still succeeds here.
  if (auto done = (*session)->send("Page.navigate", Json{{"url", url}}, true); !done)
    return fail(done.error());
  return {};
}

Result<Json> eval(const std::string& expression, std::optional<std::int64_t> context) {
  auto session = current();
  if (!session) return fail(session.error());
  // A promise is waited for and its settled value returned; the value comes back as JSON, not as a
  // handle to an object in the page.
  Json params{{"awaitPromise", true}, {"expression", expression}, {"returnByValue", true}};
  // Without an id the browser evaluates in the page's main context.
  if (context) params["contextId"] = *context;
  auto answer = (*session)->send("Runtime.evaluate", params, true);
  if (!answer) return fail(answer.error());
  if (!answer->is_object()) return Json(nullptr);
  // A script that throws still gives a successful DevTools answer, with the exception inside it,
  // so this is looked at before the result. The most detailed text present is used.
  if (auto details = answer->find("exceptionDetails"); details != answer->end()) {
    if (details->is_object()) {
      if (auto exception = details->find("exception");
          exception != details->end() && exception->is_object()) {
        if (auto description = exception->find("description");
            description != exception->end() && description->is_string()) {
          return fail(description->get<std::string>());
        }
      }
      if (auto text = details->find("text"); text != details->end() && text->is_string()) {
        return fail(text->get<std::string>());
      }
    }
    return fail("the page threw");
  }
  // An undefined result has a type but no "value": the expression "void 0" ends as null below.
  if (auto result = answer->find("result"); result != answer->end() && result->is_object()) {
    if (auto value = result->find("value"); value != result->end()) return *value;
  }
  return Json(nullptr);
}

}  // namespace quilo::iterate
