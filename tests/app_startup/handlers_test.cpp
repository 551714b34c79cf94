// The core's reactions to the shell (second launch, window events, run
// events) and the exit stops, on a test shell whose windows record what they
// were asked to do.
#include <gtest/gtest.h>

#include "main/app/handlers.hpp"
#include "main/app/startup.hpp"
#include "main/call_guard.hpp"
#include "main/exit_stops.hpp"
#include "support/call_recorder.hpp"
#include "support/test_shell.hpp"

namespace quilo::app {
namespace {

using shell::LoopEvent;
using testing::TestShell;

// Turns the recording mark on or off through the call_guard command, so the command itself is
// tested along with the exit logic. A failed ASSERT in here only leaves this helper; the calling
// test carries on.
void set_guard(TestShell& shell, bool on) {
  auto answer = testing::invoke(shell, "call_guard", Json{{"on", on}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->text, "null");
}

// Sends a fresh exit request each time, so a hold left on an earlier event cannot pass for the
// answer to this one.
bool exit_held(TestShell& shell) {
  LoopEvent event(LoopEvent::Kind::exit_requested);
  on_loop_event(shell, event);
  return event.held();
}

// Counts over everything the shell has emitted so far. A test that sees 1 after the first request
// and 1 again after the second has shown that the second sent nothing.
std::size_t quit_events(const TestShell& shell) {
  std::size_t count = 0;
  for (const auto& [name, payload] : shell.events()) {
    if (name == "call-quit") {
      EXPECT_TRUE(payload.is_null());
      ++count;
    }
  }
  return count;
}

class RunEvents : public ::testing::Test {
 protected:
  // The mark is reached without a shell, so it outlives each TestShell. Clearing it before and
  // after every test keeps one test's mark from holding another test's exit.
  void SetUp() override { call_recording().store(false); }
  void TearDown() override { call_recording().store(false); }
  TestShell shell;
};

TEST_F(RunEvents, ARecordingHoldsOneQuitAndBringsTheCallWindowForward) {
  auto call = shell.add_window("call");
  shell.add_window("main");
  set_guard(shell, true);

  EXPECT_TRUE(exit_held(shell));
  EXPECT_EQ(quit_events(shell), 1u);
  // The whole list is compared, so the order counts too: the window is shown first and then
  // focused.
  EXPECT_EQ(call->actions(), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_FALSE(call_recording().load());

  EXPECT_FALSE(exit_held(shell)) << "the second quit goes through";
  EXPECT_EQ(quit_events(shell), 1u);
}

TEST_F(RunEvents, QuitGoesThroughUnlessRecordingWithACallWindow) {
  struct Case {
    const char* what;
    std::vector<bool> guard_calls;
    bool call_window;
    bool held;
  };
  // Marking twice still gives a single hold: the mark is a flag, not a counter. A recording
  // without a call window is not held, yet its mark is used up all the same.
  const Case cases[] = {
      {"no recording", {}, true, false},
      {"recording without a call window", {true}, false, false},
      {"recording switched off again", {true, false}, true, false},
      {"recording marked twice", {true, true}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestShell local;
    // Each case has its own shell but shares the mark, so it is cleared here as well.
    call_recording().store(false);
    if (c.call_window) local.add_window("call");
    for (bool on : c.guard_calls) set_guard(local, on);
    EXPECT_EQ(exit_held(local), c.held);
    EXPECT_FALSE(call_recording().load()) << "the mark is consumed by the request";
    EXPECT_FALSE(exit_held(local)) << "never two holds for one mark";
  }
}

TEST(WindowEvents, DestroyingMainDestroysEverySignInWindow) {
  struct Case {
    const char* label;
    bool destroyed;
  };
  // The label must begin with "sign-in", in that case: the bare "sign-in" counts, while
  // "Sign-in-3" and "my-sign-in" do not. The test picks "call" and "main" by their positions, 3
  // and 6, so new rows belong at the end.
  const Case windows[] = {
      {"sign-in-1", true},  {"sign-in-2", true},   {"sign-in", true}, {"call", false},
      {"Sign-in-3", false}, {"my-sign-in", false}, {"main", false},
  };
  TestShell shell;
  std::vector<std::shared_ptr<testing::TestWindow>> created;
  for (const auto& w : windows) created.push_back(shell.add_window(w.label));

  // Other windows and other events change nothing.
  on_window_event(shell, *created[3], shell::WindowEventKind::destroyed);
  on_window_event(shell, *created[6], shell::WindowEventKind::close_requested);
  for (const auto& window : created) EXPECT_TRUE(window->actions().empty()) << window->label();

  on_window_event(shell, *created[6], shell::WindowEventKind::destroyed);
  for (std::size_t i = 0; i < created.size(); ++i) {
    SCOPED_TRACE(windows[i].label);
    // Equality with a one-entry list means exactly one destroy; a window destroyed twice would not
    // count.
    const bool destroyed = created[i]->actions() == std::vector<std::string>{"destroy"};
    EXPECT_EQ(destroyed, windows[i].destroyed);
  }
}

TEST(SecondLaunch, ShowsAndFocusesMain) {
  TestShell shell;
  on_second_launch(shell, {"--anything"}, "/tmp");  // no main: nothing happens
  auto main = shell.add_window("main");
  auto call = shell.add_window("call");
  on_second_launch(shell, {}, "/");
  EXPECT_EQ(main->actions(), (std::vector<std::string>{"show", "set_focus"}));
  EXPECT_TRUE(call->actions().empty());
}

TEST(WindowState, RemembersMainOnly) {
  EXPECT_TRUE(remember_window("main"));
  // "main2" and "mai" rule out a prefix match in either direction, and "Main" a match that ignores
  // case.
  for (const char* label : {"call", "Main", "main2", "mai", "", "sign-in-1"}) {
    EXPECT_FALSE(remember_window(label)) << label;
  }
}

TEST(ExitStops, RunInTheirFixedOrderOnceEvenWhenOneFails) {
  // Registration runs previews, claude, browser, previews again, unlike the order expected below.
  // The kind of stop therefore decides the order, and two stops of one kind keep their order of
  // registration.
  std::vector<std::string> ran;
  register_exit_stop(ExitStop::previews, [&] { ran.push_back("previews"); });
  register_exit_stop(ExitStop::claude_runs, [&] {
    ran.push_back("claude");
    // The exception must stay inside the exit handling: both previews stops come after this one
    // and still have to run.
    throw std::runtime_error("a run could not be stopped");
  });
  register_exit_stop(ExitStop::review_browser, [&] { ran.push_back("browser"); });
  register_exit_stop(ExitStop::previews, [&] { ran.push_back("previews-2"); });

  TestShell shell;
  LoopEvent exit(LoopEvent::Kind::exit);
  on_loop_event(shell, exit);
  EXPECT_EQ(ran, (std::vector<std::string>{"browser", "claude", "previews", "previews-2"}));

  on_loop_event(shell, exit);
  EXPECT_EQ(ran.size(), 4u) << "the stops run once";
}

TEST(ContextThread, RunsWithAnEightMebibyteStack) {
  // Written on the new thread and read here afterwards, which relies on run_with_large_stack
  // returning only once the lambda has finished.
  std::size_t stack_size = 0;
  auto ran = run_with_large_stack([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran);
  // A lower bound of 8,388,608 bytes, since the system may give a thread more than was asked for.
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
}

}  // namespace
}  // namespace quilo::app
