/*
 * Launches the browser, polls its profile for the port file, connects to the endpoint named there
 * and attaches one page, so the returned session is ready for page commands. When a step after the
 * launch fails, the caller gets an error text and a browser still running is killed first.
 */
#include "browser/start.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "browser/port_file.hpp"
#include "browser/profile.hpp"

namespace quilo::browser {

namespace {

constexpr auto port_poll = std::chrono::milliseconds(150);
constexpr auto port_limit = std::chrono::seconds(20);

std::optional<PortFile> read_port_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return parse_port_file(text.str());
}

// Attaches the first page target (or a new blank one) and enables its page domain.
Result<void> attach_page(Session& session) {
  auto targets = session.send("Target.getTargets", Json::object(), false);
  if (!targets) return fail(targets.error());
  std::string target;
  bool found = false;
  if (auto infos = targets->find("targetInfos");
      targets->is_object() && infos != targets->end() && infos->is_array()) {
    for (const Json& info : *infos) {
      // A missing "type" becomes null and fails `is_string`, so the const `[]` after it, which
      // needs an existing key, is not reached.
      if (info.is_object() && info.value("type", Json()).is_string() && info["type"] == "page") {
        // The search ends at the first page, whatever its id.
        if (auto id = info.find("targetId"); id != info.end() && id->is_string()) {
          target = id->get<std::string>();
          found = true;
        }
        break;
      }
    }
  }
  if (!found) {
    auto created = session.send("Target.createTarget", Json{{"url", "about:blank"}}, false);
    if (!created) return fail(created.error());
    if (auto id = created->find("targetId");
        created->is_object() && id != created->end() && id->is_string()) {
      target = id->get<std::string>();
    }
  }
  // With "flatten" the page shares this one connection, its messages marked by the "sessionId"
  // taken from the answer.
  auto attached = session.send("Target.attachToTarget", Json{{"flatten", true}, {"targetId", target}}, false);
  if (!attached) return fail(attached.error());
  std::string page;
  if (auto id = attached->find("sessionId");
      attached->is_object() && id != attached->end() && id->is_string()) {
    page = id->get<std::string>();
  }
  // Must come before the sends below: with `on_page` true they put the stored id into the request.
  session.use_page(std::move(page));
  if (auto enabled = session.send("Page.enable", Json::object(), true); !enabled)
    return fail(enabled.error());
  (void)session.send("Page.bringToFront", Json::object(), true);
  return {};
}

}  // namespace

Result<std::shared_ptr<Session>> start(const std::filesystem::path& executable,
                                       const std::filesystem::path& profile, EventCallback on_event) {
  const auto port_path = profile / "DevToolsActivePort";
  std::error_code ignored;
  std::filesystem::remove(port_path, ignored);  // never connect to a stale port

  // Port 0 lets the browser pick a free port, which it then reports through the port file.
  auto child =
      launch(executable, profile, {"--remote-debugging-port=0", "--window-size=1440,900"}, "about:blank");
  if (!child) return fail(child.error());

  const auto started = std::chrono::steady_clock::now();
  std::optional<PortFile> endpoint;
  while (!(endpoint = read_port_file(port_path))) {
    // Checked on each round, so a browser that ended early is reported at the next poll instead of
    // after the full 20 seconds.
    if (auto ended = child->try_wait(); ended && ended->has_value()) return fail(browser_still_open_text);
    if (std::chrono::steady_clock::now() - started > port_limit) {
      child->kill();
      (void)child->wait();
      return fail("The browser didn't open its debugging port in time.");
    }
    std::this_thread::sleep_for(port_poll);
  }

  auto socket = DevtoolsSocket::connect(endpoint->port, endpoint->path);
  if (!socket) {
    child->kill();
    (void)child->wait();
    return fail("Couldn't connect to the browser: " + socket.error());
  }
  // The reader and the session must share one table, and the reader must run before `attach_page`,
  // whose first call would otherwise get no answer and time out.
  auto pending = std::make_shared<PendingTable>();
  (*socket)->start_reader(pending, std::move(on_event));
  auto session = std::make_shared<Session>(std::move(*socket), std::move(pending), std::move(*child));
  if (auto attached = attach_page(*session); !attached) {
    // The session owns the process by now, so the kill goes through it.
    session->kill();
    return fail(attached.error());
  }
  return session;
}

}  // namespace quilo::browser
