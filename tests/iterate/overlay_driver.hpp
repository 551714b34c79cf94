#pragma once
// Trusted input and a look into the review overlay, through a second DevTools
// connection to the review browser (the port its profile names in
// "DevToolsActivePort"). Mouse and keys come from the browser's input
// pipeline, as a person's would; looks into the overlay's closed shadow root
// run in a script world of the test's own, apart from the page's scripts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "browser/devtools_socket.hpp"
#include "browser/port_file.hpp"
#include "browser/session.hpp"
#include "common/json.hpp"

namespace quilo::testing {

class OverlayDriver {
 public:
  explicit OverlayDriver(const std::filesystem::path& profile) {
    std::ifstream in(profile / "DevToolsActivePort");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto port = browser::parse_port_file(text);
    if (!port) throw std::runtime_error("no DevToolsActivePort in the profile");
    auto socket = browser::DevtoolsSocket::connect(port->port, port->path);
    if (!socket) throw std::runtime_error(socket.error());
    auto pending = std::make_shared<browser::PendingTable>();
    (*socket)->start_reader(pending, [](const Json&) {});
    session_ = std::make_unique<browser::Session>(*socket, pending, std::nullopt);
    const auto targets = must("Target.getTargets", Json::object(), false);
    for (const auto& target : targets["targetInfos"]) {
      if (target.value("type", "") != "page") continue;
      const auto attached =
          must("Target.attachToTarget", Json{{"targetId", target["targetId"]}, {"flatten", true}}, false);
      session_->use_page(attached["sessionId"].get<std::string>());
      return;
    }
    throw std::runtime_error("no page to attach to");
  }

  // A DevTools call on the page; a refused call fails the test and gives null.
  Json page(const std::string& method, const Json& params = Json::object()) {
    return must(method, params, true);
  }

  void move(double x, double y) { mouse("mouseMoved", x, y, 0); }
  void click(double x, double y, int modifiers = 0) {
    move(x, y);
    mouse("mousePressed", x, y, 1, modifiers);
    mouse("mouseReleased", x, y, 1, modifiers);
  }
  // Presses at the start, moves in steps and lets go at the end.
  void drag(double x0, double y0, double x1, double y1, int steps = 6) {
    move(x0, y0);
    mouse("mousePressed", x0, y0, 1);
    for (int i = 1; i <= steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      Json params{{"type", "mouseMoved"},
                  {"x", x0 + (x1 - x0) * f},
                  {"y", y0 + (y1 - y0) * f},
                  {"button", "left"},
                  {"buttons", 1}};
      page("Input.dispatchMouseEvent", params);
    }
    mouse("mouseReleased", x1, y1, 1);
  }
  // A finger: a tap, and a press that moves in steps before it lifts.
  void tap(double x, double y) {
    touch("touchStart", x, y);
    touch("touchEnd");
  }
  void touch_drag(double x0, double y0, double x1, double y1, int steps = 6) {
    touch("touchStart", x0, y0);
    for (int i = 1; i <= steps; ++i) {
      const double f = static_cast<double>(i) / steps;
      touch("touchMove", x0 + (x1 - x0) * f, y0 + (y1 - y0) * f);
    }
    touch("touchEnd");
  }
  void type(const std::string& text) { page("Input.insertText", Json{{"text", text}}); }
  // modifiers: 1 Alt, 2 Control, 4 Meta, 8 Shift.
  void key(const std::string& key, const std::string& code, int key_code, int modifiers = 0,
           const std::string& text = "") {
    Json down{{"type", text.empty() ? "rawKeyDown" : "keyDown"},
              {"key", key},
              {"code", code},
              {"windowsVirtualKeyCode", key_code},
              {"modifiers", modifiers}};
    if (!text.empty()) down["text"] = text;
    page("Input.dispatchKeyEvent", down);
    page("Input.dispatchKeyEvent", Json{{"type", "keyUp"},
                                        {"key", key},
                                        {"code", code},
                                        {"windowsVirtualKeyCode", key_code},
                                        {"modifiers", modifiers}});
  }

  // Evaluates `expression` with `r` bound to the overlay's shadow root, in the
  // test's own world; null when the overlay has no host on the page.
  Json probe(const std::string& expression) {
    const auto tree = page("DOM.getDocument", Json{{"depth", -1}, {"pierce", true}});
    const auto root = shadow_root(tree["root"]);
    if (!root) return nullptr;
    const auto resolved =
        page("DOM.resolveNode", Json{{"backendNodeId", *root}, {"executionContextId", world()}});
    const auto answer =
        page("Runtime.callFunctionOn",
             Json{{"objectId", resolved["object"]["objectId"]},
                  {"functionDeclaration", "function(){const r=this;return (" + expression + ");}"},
                  {"returnByValue", true},
                  {"awaitPromise", true}});
    if (answer.contains("exceptionDetails")) {
      ADD_FAILURE() << "probe threw: " << expression << "\n" << answer["exceptionDetails"].dump();
      return nullptr;
    }
    return answer["result"].value("value", Json());
  }

  // Asks `expression` until it gives `expected` or `limit` passes.
  Json probe_until(const std::string& expression, const Json& expected,
                   std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    Json got;
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
      got = probe(expression);
      if (got == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    } while (std::chrono::steady_clock::now() < until);
    return got;
  }

  // The centre of the first element of the overlay that `find` (an
  // expression over `r`) gives, in window pixels.
  std::pair<double, double> centre(const std::string& find) {
    const auto at = probe("(() => { const e = " + find +
                          "; if (!e) return null; const b = e.getBoundingClientRect();"
                          " return [b.x + b.width / 2, b.y + b.height / 2]; })()");
    if (!at.is_array()) throw std::runtime_error("nothing in the overlay for " + find);
    return {at[0].get<double>(), at[1].get<double>()};
  }
  // Clicks the overlay's shown button whose text starts with `text`, within
  // the elements `scope` selects.
  void press(const std::string& text, const std::string& scope = "*") {
    const auto [x, y] = centre(button(text, scope));
    click(x, y);
  }
  static std::string button(const std::string& text, const std::string& scope = "*") {
    return "[...r.querySelectorAll(" + Json(scope + " button").dump() +
           ")].find(b => b.checkVisibility() && b.textContent.startsWith(" + Json(text).dump() + "))";
  }

 private:
  Json must(const std::string& method, const Json& params, bool on_page) {
    auto answer = session_->send(method, params, on_page);
    if (!answer) {
      ADD_FAILURE() << method << ": " << answer.error();
      return nullptr;
    }
    return *answer;
  }

  void mouse(const char* type, double x, double y, int clicks, int modifiers = 0) {
    page("Input.dispatchMouseEvent", Json{{"type", type},
                                          {"x", x},
                                          {"y", y},
                                          {"button", clicks ? "left" : "none"},
                                          {"buttons", clicks && std::string(type) == "mousePressed" ? 1 : 0},
                                          {"clickCount", clicks},
                                          {"modifiers", modifiers}});
  }

  // A touch event of one finger; an end lifts every finger.
  void touch(const char* type, double x = 0, double y = 0) {
    Json points = Json::array();
    if (std::string(type) != "touchEnd") points.push_back(Json{{"x", x}, {"y", y}});
    page("Input.dispatchTouchEvent", Json{{"type", type}, {"touchPoints", points}});
  }

  // A fresh world per look: documents come and go with navigation.
  std::int64_t world() {
    const auto frames = page("Page.getFrameTree");
    const auto created =
        page("Page.createIsolatedWorld",
             Json{{"frameId", frames["frameTree"]["frame"]["id"]}, {"worldName", "test-probe"}});
    return created["executionContextId"].get<std::int64_t>();
  }

  static std::optional<std::int64_t> shadow_root(const Json& node) {
    if (node.value("localName", "") == "quilo-notes" && node.contains("shadowRoots") &&
        !node["shadowRoots"].empty()) {
      return node["shadowRoots"][0]["backendNodeId"].get<std::int64_t>();
    }
    for (const char* member : {"children", "shadowRoots"}) {
      if (!node.contains(member)) continue;
      for (const auto& child : node[member]) {
        if (auto found = shadow_root(child)) return found;
      }
    }
    return std::nullopt;
  }

  std::unique_ptr<browser::Session> session_;
};

}  // namespace quilo::testing
