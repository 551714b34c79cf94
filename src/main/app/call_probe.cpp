#include "main/app/call_probe.hpp"

#include <memory>
#include <string_view>

#include "call_window/page_host.hpp"
#include "shell/runtime.hpp"

namespace quilo::app {

namespace {

// What the call page shows: each tile with the video frames it has decoded,
// whether it speaks and is muted; the recording mark, the leave dialog, the
// end and the save form; and where each visible button is, in the window's
// own coordinates (the frame around the page included), so that a test can
// press it as the user does.
constexpr std::string_view probe = R"js((() => {
  const q = (selector) => document.querySelector(selector);
  const inDialog = (el) => !!el.closest('[role="dialog"], [role="alertdialog"]');
  const left = Math.round((window.outerWidth - window.innerWidth) / 2);
  const top = window.outerHeight - window.innerHeight - left;
  const buttons = [];
  for (const button of document.querySelectorAll('button')) {
    const box = button.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    buttons.push({
      id: button.dataset.testid ?? null,
      label: (button.getAttribute('aria-label') || button.textContent || '').trim(),
      dialog: inDialog(button),
      at: [left + Math.round(box.x + box.width / 2), top + Math.round(box.y + box.height / 2)]
    });
  }
  return {
    tiles: [...document.querySelectorAll('[data-testid="call-tile"]')].map((tile) => {
      const video = tile.querySelector('video');
      return {
        name: tile.dataset.name,
        speaking: tile.dataset.speaking === 'true',
        muted: !!tile.querySelector('[data-testid="muted"]'),
        frames: video ? video.getVideoPlaybackQuality().totalVideoFrames : 0
      };
    }),
    rec: !!q('[data-testid="rec"]'),
    dialog: !!q('[role="dialog"], [role="alertdialog"]'),
    ended: !!q('[data-testid="call-ended"]'),
    saveForm: !!q('[data-testid="save-form"]'),
    buttons
  };
})())js";

// Requests from the call page, each answered as the page sees it (a status,
// or "refused" when the browser failed it), and a frame of the page calling
// the binding itself. The frame's call goes first; the top frame's own call
// after it is answered in order, so by then an answer to the frame would
// have come.
constexpr std::string_view requests_probe = R"js((async () => {
  const status = async (url) => {
    try {
      return (await fetch(url, { cache: 'no-store' })).status;
    } catch {
      return 'refused';
    }
  };
  const asset = document.querySelector('link[rel="modulepreload"][href], script[src]');
  const requests = {
    page: await status(location.pathname),
    asset: await status(asset.href || asset.src),
    unknown: await status('/no-such-file.js'),
    otherOrigin: await status('https://elsewhere.invalid/data.json'),
    file: await status('file:///etc/hostname')
  };
  const frame = document.createElement('iframe');
  frame.srcdoc = '<p></p>';
  await new Promise((loaded) => {
    frame.onload = loaded;
    document.body.append(frame);
  });
  const inner = frame.contentWindow;
  const binding = typeof inner.__quiloBinding === 'function';
  let frameAnswer = null;
  if (binding) {
    inner.__QUILO_CALL__ = { settle: (answer) => (frameAnswer = answer) };
    inner.__quiloBinding(JSON.stringify({ id: 1, cmd: 'app_profile', headers: {}, body: '{}' }));
  }
  const top = await window.__QUILO_CALL__.send({ cmd: 'app_profile', headers: {}, body: '{}' });
  frame.remove();
  return { requests, frame: { binding, answered: frameAnswer !== null }, top: top.status };
})())js";

}  // namespace

shell::CommandHandler call_probe_commands() {
  return [](shell::CommandCall call, shell::ShellHandle& shell) {
    if (call.name != "automation_call_probe") return false;
    auto reply = call.reply;
    if (call.window_label != "main") {
      reply->error("only the main window reads the call page");
      return true;
    }
    auto window = shell.window("call");
    auto* host = dynamic_cast<call_window::CallPageHost*>(window.get());
    auto page = host != nullptr ? host->call_page() : nullptr;
    if (!page) {
      reply->error("no call window in the browser");
      return true;
    }
    const Json* args = std::get_if<Json>(&call.payload);
    const bool requests = args != nullptr && args->is_object() && args->value("probe", "") == "requests";
    // A round trip to the browser: kept off the main loop.
    shell::Runtime::get().spawn_blocking([reply, page, requests] {
      auto read = page->session().send("Runtime.evaluate",
                                       Json{{"expression", std::string(requests ? requests_probe : probe)},
                                            {"returnByValue", true},
                                            {"awaitPromise", requests}},
                                       true);
      if (!read) return reply->error(read.error());
      if (read->contains("exceptionDetails")) return reply->error("the probe failed in the call page");
      reply->json(read->value("result", Json::object()).value("value", Json()).dump());
    });
    return true;
  };
}

}  // namespace quilo::app
