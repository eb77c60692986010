#include "shell/session_recording.h"

#include <ctime>
#include <utility>

#include "input/keys.h"
#include "vm/value.h"

namespace zx {
namespace {

// The keys that change what other keys type rather than type themselves.
bool IsModifier(uint16_t code) {
  constexpr uint16_t kShift = 16, kControl = 17, kAlt = 18, kLeftWin = 91, kRightWin = 92;
  return code == kShift || code == kControl || code == kAlt || code == kLeftWin ||
         code == kRightWin;
}

// The one character of `chars`, when a `type` line can carry it: printable
// (a line end or a tab would end or blur the line), typed by the key the
// person pressed, so that replaying it makes the same key records.
std::optional<char32_t> TypedCharacter(uint16_t code, std::u16string_view chars) {
  char32_t c = 0;
  if (chars.size() == 1 && (chars[0] < 0xD800 || chars[0] > 0xDFFF))
    c = chars[0];
  else if (chars.size() == 2 && chars[0] >= 0xD800 && chars[0] < 0xDC00 && chars[1] >= 0xDC00 &&
           chars[1] <= 0xDFFF)
    c = 0x10000 + ((char32_t(chars[0]) - 0xD800) << 10) + (char32_t(chars[1]) - 0xDC00);
  else
    return std::nullopt;
  constexpr char32_t kFirstPrintable = 0x20, kDelete = 0x7F;
  if (c < kFirstPrintable || c == kDelete) return std::nullopt;
  std::optional<KeyPress> key = KeyForCharacter(c);
  if (key ? key->code != code || key->keypad : code != 0) return std::nullopt;
  return c;
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32] = "";
  if (gmtime_r(&now, &utc)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

}  // namespace

bool SessionRecording::Create(const std::string& path, Header header, std::string* error) {
  header_ = std::move(header);
  return file_.Create(path, "recording", error);
}

bool SessionRecording::Finish(std::string* error) {
  if (!file_.open()) return true;
  if (!headerWritten_) WindowShown(header_.zoom);
  FlushHeld();
  return file_.Close(error);
}

void SessionRecording::WindowShown(int zoom) {
  if (headerWritten_) return;
  headerWritten_ = true;
  const std::string screen =
      std::to_string(header_.screenWidth) + "x" + std::to_string(header_.screenHeight);
  file_.Append(
      "# A session recorded by zxshell --record: the pen, the keys, the menu choices,\n"
      "# the answers and the close that reached the applet, as script actions.\n"
      "# Recorded: " +
      UtcNow() + "\n# Applet: " + header_.applet + "\n# Screen: --screen " + screen +
      ", shown at zoom " + std::to_string(zoom) +
      "; positions are device pixels.\n"
      "# Play it again: zxshell --screen " +
      screen + " --script FILE APPLET\n\n");
}

void SessionRecording::Line(const std::string& line) {
  if (!headerWritten_) WindowShown(header_.zoom);
  file_.Append(line + "\n");
}

bool SessionRecording::WaitDue(Clock::time_point now) const {
  return last_ && (timed_ || running_) && now - *last_ >= std::chrono::milliseconds(1);
}

void SessionRecording::Begin(Clock::time_point now, bool wait) {
  FlushHeld();
  if (wait)
    Line("wait " +
         std::to_string(
             std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_).count()));
  Moved(now);
}

void SessionRecording::Moved(Clock::time_point now) {
  last_ = now;
  timed_ = running_;
}

void SessionRecording::FlushTyped() {
  if (typed_.empty()) return;
  Line("type " + ToUtf8(typed_));
  typed_.clear();
}

void SessionRecording::FlushHeld() {
  FlushTyped();
  auto point = [this] { return std::to_string(heldAt_.x) + " " + std::to_string(heldAt_.y); };
  switch (std::exchange(held_, Held::None)) {
    case Held::None:
      break;
    case Held::Down:
      Line("down " + point());
      break;
    case Held::Tap:
      Line("down " + point());
      Line("up " + point());
      break;
    case Held::SecondDown:
      Line("down " + point());
      Line("up " + point());
      Line("down " + point());
      break;
  }
}

void SessionRecording::PenAt(Pen pen, int64_t x, int64_t y) {
  const Clock::time_point now = clock_();
  const Point at{x, y};
  // The second tap of a double click belongs to the first, however long
  // the toolkit let pass between them: replayed as one `dbltap`, it is a
  // double click again where a control asks for them.
  if (pen == Pen::DoubleDown && held_ == Held::Tap && heldAt_ == at) {
    held_ = Held::SecondDown;
    Moved(now);
    return;
  }
  if (pen == Pen::Up && held_ == Held::SecondDown && heldAt_ == at) {
    held_ = Held::None;
    Line("dbltap " + std::to_string(x) + " " + std::to_string(y));
    Moved(now);
    return;
  }
  const bool wait = WaitDue(now);
  if (pen == Pen::Up && held_ == Held::Down && heldAt_ == at && !wait) {
    held_ = Held::Tap;
    Moved(now);
    return;
  }
  Begin(now, wait);
  const std::string point = std::to_string(x) + " " + std::to_string(y);
  switch (pen) {
    case Pen::Down:
    case Pen::DoubleDown:
      held_ = Held::Down;
      heldAt_ = at;
      break;
    case Pen::Move:
      Line("move " + point);
      break;
    case Pen::Up:
      Line("up " + point);
      break;
  }
}

void SessionRecording::KeyPressed(uint16_t code, std::u16string_view chars) {
  const Clock::time_point now = clock_();
  if (IsModifier(code) && chars.empty()) {
    // Written at its release if nothing came between; else the keys it
    // modified carry it (a `type A` presses Shift with the A).
    if (!modifier_) modifier_ = code;
    return;
  }
  modifier_.reset();
  const bool wait = WaitDue(now);
  if (std::optional<char32_t> c = TypedCharacter(code, chars)) {
    if (wait) FlushTyped();
    std::u16string run = std::move(typed_);
    typed_.clear();
    Begin(now, wait);
    typed_ = std::move(run) + Utf16Of(*c);
    return;
  }
  if (code == 0) return;  // characters no line of the script can type
  Begin(now, wait);
  Line("key " + std::to_string(code));
}

void SessionRecording::KeyReleased(uint16_t code) {
  if (modifier_ != code) return;
  modifier_.reset();
  const Clock::time_point now = clock_();
  Begin(now, WaitDue(now));
  Line("key " + std::to_string(code));
}

void SessionRecording::MenuChosen(uint32_t id) {
  const Clock::time_point now = clock_();
  Begin(now, WaitDue(now));
  Line("menu " + std::to_string(id));
}

void SessionRecording::Answered(std::u16string_view answer) {
  // Answers are taken in their own order, whatever the input's pacing: no
  // wait goes before one.
  FlushHeld();
  std::string text = ToUtf8(answer);
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  Line("answer " + text);
}

void SessionRecording::Closed() {
  const Clock::time_point now = clock_();
  Begin(now, WaitDue(now));
  Line("close");
}

}  // namespace zx
