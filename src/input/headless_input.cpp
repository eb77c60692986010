/*
 * Turns scripted pen, key and text input and expired timers into message records, and menu picks
 * into commands. The records pass through one private step that stamps the time and puts them in
 * the shared input queue; a menu pick goes straight to the window procedure. The timer map is
 * shared with the timer thread under timerMutex_, and setting, killing or ending timers wakes that
 * thread to work out its deadline again. The menu and command bar state has no lock, so requests
 * for it are handed to the UI thread.
 */
#include "input/headless_input.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "input/keys.h"
#include "ui/messages.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;

uint32_t Ticks() {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
          .count());
}

}  // namespace

HeadlessInput::HeadlessInput(Input& input, UiThread& ui, WindowProcedure& procedure)
    : input_(input), ui_(ui), procedure_(procedure) {}

HeadlessInput::~HeadlessInput() {
  // The timer thread outlives this call: timerThread_ is the last member, so its destructor stops
  // and joins it while the mutex and the map still exist.
  End();
}

void HeadlessInput::Enqueue(const EventRecord& record) {
  EventRecord r = record;
  // Replaces whatever time the caller set, so all records share one millisecond clock, which wraps
  // after about 49.7 days.
  r.time = Ticks();
  input_.queue.Enqueue(r);
}

// ---------------------------------------------------------------- InputUi

void HeadlessInput::WaitingForInput() {
  // No person, no script, no timer: nothing can ever come.
  if (timersRunning() > 0 || idleClosed_.exchange(true)) return;
  procedure_.PostClose();
}

int HeadlessInput::SetTimer(uint32_t id, int32_t ms) {
  if (procedure_.ended()) return 0;
  std::lock_guard lock(timerMutex_);
  uint32_t interval = TimerInterval(ms);
  // A running one starts over.
  timers_[id] = Timer{interval, Clock::now() + std::chrono::milliseconds(interval)};
  // Started by the first timer only; the new thread blocks on timerMutex_ until this call returns.
  if (!timerThread_.joinable())
    timerThread_ = std::jthread([this](std::stop_token stop) { RunTimers(stop); });
  TimersChanged();
  return 1;
}

int HeadlessInput::KillTimer(uint32_t id) {
  std::lock_guard lock(timerMutex_);
  bool known = timers_.erase(id) > 0;
  TimersChanged();
  return known ? 1 : 0;
}

// The counter lets the waiting thread tell a real change from a spurious wakeup.
void HeadlessInput::TimersChanged() {
  ++timerChanges_;
  timersChanged_.notify_all();
}

// Takes timerMutex_, which is not recursive, so code already holding it must not call this.
int HeadlessInput::timersRunning() const {
  std::lock_guard lock(timerMutex_);
  return static_cast<int>(timers_.size());
}

void HeadlessInput::RunTimers(std::stop_token stop) {
  std::unique_lock lock(timerMutex_);
  std::vector<std::pair<Clock::time_point, uint32_t>> due;
  while (!stop.stop_requested()) {
    if (timers_.empty()) {
      timersChanged_.wait(lock, stop, [&] { return !timers_.empty(); });
      continue;
    }
    Clock::time_point next = Clock::time_point::max();
    for (const auto& [id, timer] : timers_) next = std::min(next, timer.next);
    // A timer set, started over or killed meanwhile may be due sooner (or
    // not at all): the wait starts again from the new deadlines.
    const uint64_t seen = timerChanges_;
    // True means the timers changed. False means the deadline came or a stop was requested; after
    // a stop only timers already due are queued before the loop ends.
    if (timersChanged_.wait_until(lock, stop, next, [&] { return timerChanges_ != seen; }))
      continue;
    Clock::time_point now = Clock::now();
    due.clear();
    for (const auto& [id, timer] : timers_)
      if (timer.next <= now) due.emplace_back(timer.next, id);
    // Expiries reach the queue in the order of their deadlines, as the
    // toolkit's timers do, also when several passed while this thread
    // waited for the processor.
    std::sort(due.begin(), due.end());
    // The lock has been held since the due list was built, so each id is still in the map.
    for (const auto& [when, id] : due) {
      // A record lost to a full queue is lost, as on the device; a late
      // timer does not catch up.
      Enqueue(EventRecord{.message = WM_TIMER, .wParam = id});
      Timer& timer = timers_.at(id);
      // Counted from now, not from the missed deadline: a 50 ms timer due at 100 but served at 180
      // queues one record and is next due at 230.
      timer.next = now + std::chrono::milliseconds(timer.interval);
    }
  }
}

void HeadlessInput::BuildUserMenu() {
  ui_.Post(UM_BUILDUSERMENU, [this] {
    if (!barGone_ && menus_.Build(input_.state.MenuDescription())) barShown_ = true;
  });
}

int HeadlessInput::ShowCommandBar(bool show) {
  return ui_.Send<int>(
      kShellCommandBar,
      [this, show] {
        if (barGone_) return 0;
        barShown_ = show;
        return 1;
      },
      0);
}

void HeadlessInput::OutOfMemory() {
  ui_.Send(UM_OUTOFMEMORY, [this] { procedure_.OnOutOfMemory(); });
}

// ---------------------------------------------------------------- scripted input

void HeadlessInput::Pen(uint32_t message, int64_t x, int64_t y) {
  // A scripted pen always touches: only the up lifts it.
  Enqueue(EventRecord{.message = message,
                      .wParam = message == WM_LBUTTONUP ? 0u : uint32_t{kMkLButton},
                      .lParam = PackPoint(x, y),
                      .x = static_cast<int32_t>(x),
                      .y = static_cast<int32_t>(y)});
}

bool HeadlessInput::Key(int64_t code) {
  // Checked before the narrowing cast, which would turn 0x10041 into 0x41.
  if (code < 0 || code > 0xFFFF) return false;
  std::optional<KeyPress> press = KeyForCode(static_cast<uint16_t>(code));
  if (!press) return false;
  Enqueue(EventRecord{.message = WM_KEYDOWN, .wParam = press->code, .lParam = kKeyPressed});
  if (KeyTypes(press->code))
    for (char16_t unit : press->chars)
      Enqueue(EventRecord{.message = WM_CHAR, .wParam = unit, .lParam = kKeyPressed});
  Enqueue(EventRecord{.message = WM_KEYUP, .wParam = press->code, .lParam = kKeyReleased});
  return true;
}

void HeadlessInput::Type(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    // A surrogate pair is one character here: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    // Its units are still queued as separate WM_CHAR records.
    std::optional<KeyPress> press = KeyForCharacter(c);
    if (press)
      Enqueue(EventRecord{.message = WM_KEYDOWN, .wParam = press->code, .lParam = kKeyPressed});
    for (char16_t unit : Utf16Of(c))
      Enqueue(EventRecord{.message = WM_CHAR, .wParam = unit, .lParam = kKeyPressed});
    if (press)
      Enqueue(EventRecord{.message = WM_KEYUP, .wParam = press->code, .lParam = kKeyReleased});
  }
}

bool HeadlessInput::PickMenu(int64_t command) {
  const MenuItem* item = menus_.Find(static_cast<uint32_t>(command));
  if (!item || !item->enabled || !barShown_ || barGone_) return false;
  procedure_.OnCommand(item->command & 0xFFFF);
  return true;
}

void HeadlessInput::End() {
  barGone_ = true;
  std::lock_guard lock(timerMutex_);
  timers_.clear();
  TimersChanged();
}

}  // namespace zx
