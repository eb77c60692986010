// --record FILE: a person's session at the window written down as a
// --script file that plays it again. The window's parts report what
// reached the applet (SessionLog, on the UI thread); this writes it as the
// script's actions:
//
//  - the pen as `down`, `move`, `up` at device pixels of the drawing area
//    (a control lies in it: the same point reaches the same control on
//    replay), a double click as `dbltap`;
//  - a key as `type TEXT` when its character's key on the US keyboard is
//    the key pressed (a run of them makes one line), else as `key VK`; a
//    modifier pressed and released alone as `key VK`, one held around
//    other keys goes with their strokes;
//  - menu choices as `menu ID`, answers as `answer TEXT`, the close as
//    `close`;
//  - `wait MS` before an action when time passed that the applet could
//    see: while one of its timers ran.
//
// Each line goes to the file once nothing can change it any more, so a
// session cut short (the shell killed) leaves the script up to there.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/report_file.h"
#include "ui/session_log.h"

namespace zx {

class SessionRecording final : public SessionLog {
 public:
  using Clock = std::chrono::steady_clock;

  // What the header says of the run.
  struct Header {
    std::string applet;
    int screenWidth = 0;
    int screenHeight = 0;
    int zoom = 1;  // asked for; the window tells the one it is shown at
  };

  // `clock` gives the moment of each action (tests give their own).
  explicit SessionRecording(std::function<Clock::time_point()> clock = &Clock::now)
      : clock_(std::move(clock)) {}

  // Creates the file; false with `*error` when it cannot be written.
  bool Create(const std::string& path, Header header, std::string* error);
  // Writes what is held back and closes the file; false with `*error` when
  // anything could not be written.
  bool Finish(std::string* error);

  // ---- SessionLog (UI thread) ----
  void WindowShown(int zoom) override;
  void PenAt(Pen pen, int64_t x, int64_t y) override;
  void KeyPressed(uint16_t code, std::u16string_view chars) override;
  void KeyReleased(uint16_t code) override;
  void MenuChosen(uint32_t id) override;
  void Answered(std::u16string_view answer) override;
  void Closed() override;
  void TimersRunning(int count) override {
    running_ = count > 0;
    timed_ = timed_ || running_;
  }

 private:
  // A new action at `now`: the wait before it, if the applet could see the
  // time pass; what was held back goes out first.
  bool WaitDue(Clock::time_point now) const;
  void Begin(Clock::time_point now, bool wait);
  // The moment of the last action, and whether a timer runs from it on.
  void Moved(Clock::time_point now);
  void Line(const std::string& line);
  void FlushTyped();
  void FlushHeld();  // the typed run too

  std::function<Clock::time_point()> clock_;
  ReportFile file_;
  Header header_;
  bool headerWritten_ = false;
  std::optional<Clock::time_point> last_;  // the last action's moment
  bool running_ = false;                   // an applet timer runs
  bool timed_ = false;                     // a timer ran since the last action

  // Held back until the next action shows what they are part of.
  struct Point {
    int64_t x = 0;
    int64_t y = 0;
    bool operator==(const Point&) const = default;
  };
  enum class Held { None, Down, Tap, SecondDown };
  Held held_ = Held::None;
  Point heldAt_;
  std::u16string typed_;              // a run of typed characters
  std::optional<uint16_t> modifier_;  // a modifier down, nothing else since
};

}  // namespace zx
