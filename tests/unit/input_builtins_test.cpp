// The input builtins and the user menu's description, against a host that
// has an event ring and records what is asked of the window: the reader's
// translation table, waiting (no processor burnt, prompt on a record and on
// a stop), the scripted input's turn, the script's pacing, and the parsing
// of menu descriptions.
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "builtin_fixture.h"
#include "input/event_queue.h"
#include "input/input_state.h"
#include "ui/messages.h"
#include "input/user_menu.h"
#include "shell/script.h"
#include "test_run.h"
#include "vm/vm.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using Step = ScriptedInput::Step;

// The input subsystem of a test run, seen as the old host saw it.
struct InputView {
  explicit InputView(test::TestRun& run)
      : queue(run.services.input.queue), input(run.services.input.state), ui(run.input) {}
  EventQueue& queue;
  InputState& input;
  test::RecordingInput& ui;
};

class InputBuiltins : public libtest::BuiltinFixture {
 protected:
  Value Call(std::string_view name, std::vector<Value> args = {}) {
    for (Value v : args) vm.Push(v);
    return CallPushed(name);
  }
  int32_t Int(std::string_view name, std::vector<Value> args = {}) {
    Value v = Call(name, std::move(args));
    EXPECT_TRUE(v.type == ValueType::Int || v.type == ValueType::Char) << name;
    return v.type == ValueType::Char ? v.AsChar() : v.AsInt();
  }
  int32_t Event(int wait) { return Int("event", {IntValue(wait)}); }
  void Queue(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0) {
    ASSERT_TRUE(host.queue.Enqueue({.message = message, .wParam = wParam, .lParam = lParam}));
  }
  struct Fields {
    int32_t penx, peny, key, timerid;
    bool operator==(const Fields&) const = default;
  };
  Fields Now() { return {Int("penx"), Int("peny"), Int("key"), Int("timerid")}; }

  InputView host{run};
};

// ---------------------------------------------------------------- reader

TEST_F(InputBuiltins, TranslationTable) {
  struct Case {
    uint32_t message, wParam, lParam;
    int32_t code;
    Fields after;  // starting from pen (1, 2), key 3, timer 4
  };
  const Case cases[] = {
      {kCommandRecord, 9, 9, 8, {1, 2, 3, 4}},
      {WM_PAINT, 9, 9, 7, {1, 2, 3, 4}},
      {WM_CHAR, 0x10061, 9, 1, {1, 2, 0x61, 4}},  // the low 16 bits of the first parameter
      {WM_KEYDOWN, 65, 9, 10, {1, 2, 65, 4}},
      {WM_KEYUP, 37, 9, 9, {1, 2, 37, 4}},
      {WM_TIMER, 0xFFFFFFFF, 9, 11, {1, 2, 3, -1}},
      {WM_MOUSEMOVE, 9, (20u << 16) | 10, 2, {10, 20, 3, 4}},
      {WM_LBUTTONDOWN, 9, 0xFFFF0001, 4, {1, 65535, 3, 4}},  // unsigned halves
      {WM_LBUTTONUP, 9, 7, 5, {7, 0, 3, 4}},
      {WM_LBUTTONDBLCLK, 9, (1u << 16) | 2, 6, {2, 1, 3, 4}},
      {100, 9, 9, 100, {1, 2, 3, 4}},
      {2000, 9, 9, 2000, {1, 2, 3, 4}},
      {0xFFFFFFFB, 0, 0, -5, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    host.input.penX = 1;
    host.input.penY = 2;
    host.input.key = 3;
    host.input.timerId = 4;
    Queue(c.message, c.wParam, c.lParam);
    EXPECT_EQ(Event(0), c.code) << c.message;
    EXPECT_EQ(host.input.eventCode, c.code);
    EXPECT_TRUE(Now() == c.after) << c.message;
  }
  EXPECT_TRUE(vm.running());
  EXPECT_EQ(host.ui.outOfMemory, 0);
}

TEST_F(InputBuiltins, EmptyQueueWithoutWaitingChangesNothing) {
  Queue(WM_LBUTTONDOWN, 0, (6u << 16) | 5);
  EXPECT_EQ(Event(0), 4);
  Fields before = Now();
  EXPECT_EQ(Event(0), 0);
  EXPECT_EQ(host.input.eventCode, 4);
  EXPECT_TRUE(Now() == before);
  EXPECT_EQ(host.ui.idleWaits, 0);  // it did not wait
}

TEST_F(InputBuiltins, KeyAndGetcKeepTheLowByte) {
  Queue(WM_KEYDOWN, 0x1234);
  Event(0);
  Value key = Call("key");
  EXPECT_EQ(key.type, ValueType::Char);
  EXPECT_EQ(key.AsChar(), 0x34);
  Queue(WM_CHAR, 0xE9);  // above 127: a char is signed
  Event(0);
  EXPECT_EQ(Int("key"), int8_t(0xE9));
}

TEST_F(InputBuiltins, CloseAndQuitRecordsStopTheAppletSilently) {
  for (uint32_t message : {uint32_t{WM_CLOSE}, uint32_t{WM_QUIT}}) {
    test::TestRun r;
    Vm& v = r.vm;
    ASSERT_TRUE(v.CreateStack());
    r.services.input.state.eventCode = 10;
    r.services.input.queue.Enqueue({.message = message});
    v.Push(IntValue(1));
    v.CallBuiltin(*BuiltinByName("event"));
    EXPECT_EQ(v.Pop().AsInt(), 10) << message;  // the previous code
    EXPECT_EQ(r.services.input.state.eventCode, 10);
    EXPECT_FALSE(v.running());
    EXPECT_FALSE(v.errorShown());
    EXPECT_TRUE(r.console.boxes.empty());
    v.FreeStack();
  }
}

TEST_F(InputBuiltins, OutOfMemoryRecord) {
  Queue(UM_OUTOFMEMORY);
  EXPECT_EQ(Event(0), 3);
  EXPECT_EQ(host.ui.outOfMemory, 1);
}

TEST_F(InputBuiltins, WaitpAndGetcReadPastOtherEvents) {
  Queue(WM_KEYDOWN, 65);
  Queue(WM_MOUSEMOVE, 0, (2u << 16) | 1);
  Queue(WM_LBUTTONDOWN, 0, (4u << 16) | 3);
  Queue(WM_CHAR, 'x');
  EXPECT_EQ(Int("waitp"), 1);
  EXPECT_EQ(Now(), (Fields{3, 4, 65, 0}));
  EXPECT_EQ(host.queue.count(), 1);  // the character is still there
  Queue(WM_LBUTTONUP, 0, (6u << 16) | 5);
  Queue(WM_KEYUP, 0x141);
  Value c = Call("getc");
  EXPECT_EQ(c.type, ValueType::Char);
  EXPECT_EQ(c.AsChar(), 0x41);
  EXPECT_EQ(Now(), (Fields{5, 6, 0x41, 0}));
  EXPECT_EQ(host.input.eventCode, 9);
}

TEST_F(InputBuiltins, PosteventTimersMenuAndCommandBar) {
  for (int i = 0; i < 32; ++i) Call("postevent", {IntValue(100 + i)});
  EXPECT_EQ(host.queue.count(), 31);  // the 32nd is lost
  EXPECT_EQ(Event(0), 100);
  EXPECT_EQ(Int("settimer", {IntValue(7), IntValue(250)}), 1);
  EXPECT_EQ(host.ui.timers, (std::vector<std::pair<uint32_t, int32_t>>{{7, 250}}));
  EXPECT_EQ(Int("killtimer", {IntValue(5)}), 1);
  EXPECT_EQ(Int("killtimer", {IntValue(6)}), 0);
  host.input.lastCommandId = 40002;
  EXPECT_EQ(Int("menu"), 40002);
  EXPECT_EQ(Int("guiid"), 40002);
  EXPECT_EQ(Int("menu_off"), 1);
  EXPECT_EQ(host.ui.barShown, std::optional<bool>(false));
  EXPECT_EQ(Int("menu_on"), 1);
  EXPECT_EQ(host.ui.barShown, std::optional<bool>(true));
}

TEST_F(InputBuiltins, BuildUserMenuBarKeepsTheFirst255Characters) {
  size_t live = vm.texts.liveCount();
  std::u16string long_(300, u'x');
  EXPECT_EQ(Int("BuildUserMenuBar", {StringValue(vm.texts.Make(long_))}), 0);
  EXPECT_EQ(host.input.MenuDescription(), std::u16string(255, u'x'));
  EXPECT_EQ(Int("BuildUserMenuBar", {StringValue(vm.texts.Make(u"A|1"))}), 0);
  EXPECT_EQ(host.input.MenuDescription(), u"A|1");
  EXPECT_EQ(Int("BuildUserMenuBar", {StringValue(kNullText)}), 0);
  EXPECT_EQ(host.input.MenuDescription(), u"");
  EXPECT_EQ(host.ui.builds, 3);
  EXPECT_EQ(vm.texts.liveCount(), live);
}

// ---------------------------------------------------------------- waiting

// A record or the stop wakes a waiting reader by itself: with the recheck
// an hour long, a reader that only polled would never return. And waiting
// costs no processor: the reader's waits end about once per recheck, not in
// a spin.
TEST_F(InputBuiltins, ARecordWakesAWaitingReader) {
  run.services.input.recheck = std::chrono::hours(1);
  std::thread applet([&] { EXPECT_EQ(Event(1), 10); });
  while (host.ui.idleWaits.load() == 0) std::this_thread::yield();  // said so, then waits
  Queue(WM_KEYDOWN, 13);
  applet.join();
}

TEST_F(InputBuiltins, WaitingIsNoSpin) {
  Clock::time_point start = Clock::now();
  std::thread applet([&] { EXPECT_EQ(Event(1), 10); });
  // Three rechecks at least, however slow the machine.
  while (host.queue.waitsEnded() < 3) std::this_thread::yield();
  Queue(WM_KEYDOWN, 13);
  applet.join();
  auto rechecks = (Clock::now() - start) / run.services.input.recheck;
  EXPECT_LE(host.queue.waitsEnded(), uint64_t(rechecks) + 2);
}

TEST_F(InputBuiltins, EveryWaitEndsWhenTheAppletStops) {
  for (std::string_view builtin : {"event", "waitp", "getc"}) {
    test::TestRun r;
    r.services.input.recheck = std::chrono::hours(1);
    Vm& v = r.vm;
    ASSERT_TRUE(v.CreateStack());
    if (builtin == "event")
      v.Push(IntValue(1));
    else  // an event that does not end waitp or getc comes first
      r.services.input.queue.Enqueue({.message = WM_CHAR, .wParam = 'a'});
    std::thread applet([&] { v.CallBuiltin(*BuiltinByName(builtin)); });
    while (r.input.idleWaits.load() == 0) std::this_thread::yield();
    v.StopAppletThread();
    applet.join();
    v.FreeStack();
  }
}

// ---------------------------------------------------------------- scripted input

TEST_F(InputBuiltins, AnEmptyQueueLetsTheScriptActFirst) {
  int performed = 0;
  run.script.next = [&](Clock::time_point*) {
    if (performed == 2) return Step::None;
    ++performed;
    // The first action makes nothing; the second makes a record.
    if (performed == 2) host.queue.Enqueue({.message = WM_LBUTTONDOWN});
    return Step::Performed;
  };
  EXPECT_EQ(Event(0), 4);
  EXPECT_EQ(performed, 2);
  EXPECT_EQ(Event(0), 0);
  EXPECT_EQ(host.ui.idleWaits, 0);
}

TEST_F(InputBuiltins, AWaitingScriptHoldsTheReaderUntilItsTime) {
  Clock::time_point due = Clock::now() + milliseconds(80);
  bool later = true;
  run.script.next = [&](Clock::time_point* when) {
    if (Clock::now() < due) {
      *when = due;
      return Step::Later;
    }
    if (later) host.queue.Enqueue({.message = WM_TIMER, .wParam = 3});
    later = false;
    return Step::Performed;
  };
  EXPECT_EQ(Event(0), 0);  // not its time yet, and no waiting
  EXPECT_EQ(Event(1), 11);
  EXPECT_GE(Clock::now(), due);
  EXPECT_EQ(host.ui.idleWaits, 0);
}

TEST(ScriptPacing, WaitsHoldBackTheNextActionAndAnswersAreSkipped) {
  Script s(ParseScript("answer yes\ntap 1 2\nwait 100\nanswer no\nkey 13\nwait 50\n").actions);
  Clock::time_point t0 = Clock::now(), when{};
  ScriptAction a;
  EXPECT_EQ(s.NextInput(t0, &a, &when), Script::Due::Now);
  EXPECT_EQ(a.kind, ScriptAction::Kind::Tap);
  EXPECT_EQ(s.NextInput(t0, &a, &when), Script::Due::Later);
  EXPECT_EQ(when, t0 + milliseconds(100));
  EXPECT_EQ(s.NextInput(t0 + milliseconds(99), &a, &when), Script::Due::Later);
  EXPECT_EQ(s.NextInput(t0 + milliseconds(100), &a, &when), Script::Due::Now);
  EXPECT_EQ(a.kind, ScriptAction::Kind::Key);
  Clock::time_point t1 = t0 + milliseconds(200);
  EXPECT_EQ(s.NextInput(t1, &a, &when), Script::Due::Later);  // the last wait still runs
  EXPECT_EQ(s.NextInput(t1 + milliseconds(50), &a, &when), Script::Due::None);
  // The answers are still there for the dialogs.
  EXPECT_EQ(s.NextAnswer(), std::optional<std::string>("yes"));
  EXPECT_EQ(s.NextAnswer(), std::optional<std::string>("no"));
}

// Found by fuzzing: a wait of more milliseconds than the clock counts
// overflowed the sum of now and the wait.
TEST(ScriptPacing, AWaitBeyondTheClockLastsForEver) {
  for (const char* wait : {"wait 88888888888888888\n", "wait 9223372036854775807\n"}) {
    SCOPED_TRACE(wait);
    Script s(ParseScript(std::string(wait) + "key 13\n").actions);
    Clock::time_point t0 = Clock::now(), when{};
    ScriptAction a;
    EXPECT_EQ(s.NextInput(t0, &a, &when), Script::Due::Later);
    EXPECT_EQ(when, Clock::time_point::max());
    EXPECT_EQ(s.NextInput(t0 + std::chrono::hours(24 * 365), &a, &when), Script::Due::Later);
  }
}

// ---------------------------------------------------------------- menu description

std::string Show(const std::vector<UserMenuItem>& items) {
  std::string out;
  for (const UserMenuItem& item : items) {
    if (!out.empty()) out += ' ';
    out += item.separator ? "---" : ToUtf8(item.label) + "(" + std::to_string(item.id) + ")";
  }
  return out;
}

TEST(UserMenuDescription, PairsSeparatorsAndIds) {
  std::u16string cut = std::u16string(250, u'|') + u"Ab|123456";  // cut after character 255
  const std::pair<std::u16string, std::string> cases[] = {
      {u"A|1|B|2", "A(1) B(2)"},
      {u"A|1|B", "A(1)"},
      {u"A||1", "A(1)"},
      {u"---|0", "---"},
      {u"----x|7|--|8", "--- --(8)"},
      {u"Go|x1", "Go(0)"},
      {u"Open|1|Save|2|---|0|Exit|3", "Open(1) Save(2) --- Exit(3)"},
      {u"Open,1^Save,2", "Open(1) Save(2)"},
      {u"^,A\t\n5|", "A(5)"},
      {u"&File|-1|Big|70000|Sp| +42x", "&File(-1) Big(70000) Sp(42)"},
      {u"Huge|99999999999|Low|-99999999999", "Huge(2147483647) Low(-2147483648)"},
      {std::u16string(u"A|1\0B|2", 7), "A(1)"},  // a zero character ends it
      {u"", ""},
      {u"lonely", ""},
      {cut, "Ab(12)"},
      {std::u16string(252, u'|') + u"Ab|1", ""},  // the id falls behind the cut
  };
  for (const auto& [description, items] : cases)
    EXPECT_EQ(Show(ParseUserMenu(description)), items) << ToUtf8(description);
}

TEST(UserMenuDescription, IdsAsTheCLibraryReadThem) {
  EXPECT_EQ(ParseMenuId(u"  \t-12ab"), -12);
  EXPECT_EQ(ParseMenuId(u"+7"), 7);
  EXPECT_EQ(ParseMenuId(u"- 7"), 0);
  EXPECT_EQ(ParseMenuId(u"x1"), 0);
  EXPECT_EQ(ParseMenuId(u""), 0);
  EXPECT_EQ(ParseMenuId(u"2147483648"), 2147483647);
}

}  // namespace
}  // namespace zx
