/*
 * Models the applet's controls without widgets: a list of windows in stacking order, the table
 * that maps ids to them, the focus and the pen's holder. Requests run through ui_.Send and find
 * their window by id. Scripted input takes another way: it picks a target, turns the point into
 * the target's own coordinates and passes it to Deliver, which changes the control and reports
 * through Notify to the window procedure. Those input functions touch the same state without a
 * Send of their own, so they rely on already being on the UI thread.
 */
#include "controls/headless_controls.h"

#include <algorithm>

#include "ui/messages.h"

namespace zx {
namespace {

std::u16string_view Cut(std::u16string_view text, size_t most) {
  return text.substr(0, std::min(text.size(), most));
}

// The right and bottom edges are outside: a width of 10 takes x from 0 to 9, and a width of 0
// takes nothing.
bool Inside(int64_t x, int64_t y, int64_t width, int64_t height) {
  return x >= 0 && y >= 0 && x < width && y < height;
}

// What an edit box takes of a typed character: characters that print, as
// the window's edit box inserts them (control characters edit or move, and
// are left out here).
bool Types(char16_t c) {
  return c >= 0x20 && !(c >= 0x7F && c < 0xA0);
}

}  // namespace

HeadlessControls::HeadlessControls(UiThread& ui, WindowProcedure& procedure, DebugLog& log,
                                   int32_t width, int32_t height, PenRecord record)
    : ui_(ui),
      procedure_(procedure),
      log_(log),
      width_(width),
      height_(height),
      record_(std::move(record)) {}

// ---------------------------------------------------------------- requests

void HeadlessControls::Add(uint32_t message, const ControlRecord& record) {
  ui_.Send(message, [this, message, record] { DoAdd(message, record); });
}

void HeadlessControls::DoAdd(uint32_t message, const ControlRecord& record) {
  std::optional<ControlToMake> made = AdmitControl(message, record, demos_, table_.count(), log_);
  if (!made) return;
  const auto [kind, demo, style] = *made;
  Record entry{.x = record.x,
               .y = record.y,
               .id = record.id,
               .width = record.width,
               .height = record.height,
               .text = record.text,
               .style = style};
  // The table entry keeps the size as the applet gave it, while the window's is raised to at least
  // 0. The text is copied, so the window does not depend on the record afterwards.
  auto window =
      std::make_unique<Window>(Window{.kind = kind,
                                      .id = record.id,
                                      .x = record.x,
                                      .y = record.y,
                                      .width = std::max(0, record.width),
                                      .height = std::max(0, record.height),
                                      .child = (entry.style & WS_CHILD) != 0,
                                      .inTable = !demo,
                                      .text = std::u16string(Cut(record.text, kWindowTextMax)),
                                      .list = ListBoxModel(record.height)});
  // Demonstration boxes are counted here because the table does not hold them; for the same reason
  // Delete does not reach them.
  if (demo) {
    ++demos_;
    for (std::u16string_view line : kDemoLines) window->list.AddString(line);
  }
  // The pointer is taken before the window moves into windows_. It stays good there, since
  // inserting or erasing other windows moves only the unique_ptrs.
  entry.window = window.get();
  // The windows without WS_CHILD lie above every child window.
  auto place = windows_.end();
  if (window->child)
    place = std::find_if(windows_.begin(), windows_.end(),
                         [](const std::unique_ptr<Window>& w) { return !w->child; });
  // A new child goes just below the first window without WS_CHILD, so above the earlier children.
  // Edit and list boxes have no WS_CHILD in their styles and go to the very end, on top.
  windows_.insert(place, std::move(window));
  if (!demo) table_.Add(entry);
}

void HeadlessControls::Delete(int32_t lowest, int32_t highest) {
  ui_.Send(UM_DELGUI, [this, lowest, highest] {
    table_.DeleteRange(lowest, highest, [this](Record& record) {
      Destroy(record.window);
      record.window = nullptr;
    });
  });
}

void HeadlessControls::Destroy(Window* window) {
  if (!window) return;
  // The focus leaves while the window still exists, because the kill-focus notification reads its
  // kind and id.
  if (focus_ == window) MoveFocus(nullptr);
  // A pen held by a window that goes is let go.
  if (holder_.window == window) {
    holder_ = Hit{};
    holding_ = false;
  }
  std::erase_if(windows_, [&](const std::unique_ptr<Window>& w) { return w.get() == window; });
}

HeadlessControls::Window* HeadlessControls::WindowOf(int32_t id) const {
  const Record* record = table_.Find(id);
  return record ? record->window : nullptr;
}

void HeadlessControls::SetText(int32_t id, std::u16string_view text) {
  ui_.Send(UM_EDITSET, [this, id, t = std::u16string(Cut(text, kWindowTextMax))] {
    Window* window = WindowOf(id);
    if (!window) return;
    // The report follows the assignment, so whoever handles EN_CHANGE finds the new text already
    // in place. It is sent even when the new text equals the old one.
    window->text = t;
    // A single-line edit box reports a new text however it came.
    if (window->kind == ControlKind::EditBox) Notify(window, EN_CHANGE);
  });
}

std::u16string HeadlessControls::GetText(int32_t id) {
  return ui_.Send<std::u16string>(
      UM_EDITGET,
      [this, id] {
        Window* window = WindowOf(id);
        return window ? std::u16string(Cut(window->text, kWindowTextRead)) : std::u16string();
      },
      std::u16string());
}

void HeadlessControls::SetFocus(int32_t id) {
  // An id without a window gives null here, which takes the focus from every control.
  ui_.Send(UM_GUISETFOCUS, [this, id] { MoveFocus(WindowOf(id)); });
}

int32_t HeadlessControls::GetFocus() {
  // A demonstration list box may have the focus, but it is in no table, so the answer is then -1.
  return ui_.Send<int32_t>(
      UM_GUIGETFOCUS, [this] { return table_.IdOf(focus_); }, -1);
}

void HeadlessControls::CursorWait(bool on) {
  ui_.Send(UM_CURSORWAIT, [this, on] { waitCursor_ = on; });
}

int32_t HeadlessControls::SendMessage(int32_t id, uint32_t message, int32_t wParam,
                                      std::u16string_view text) {
  return ui_.Send<int32_t>(
      message,
      [this, id, message, wParam, t = std::u16string(text)]() -> int32_t {
        Window* window = WindowOf(id);
        if (!window) return 0;
        // A list box gets every message, button messages included, and its model decides the
        // result. Edit boxes answer 0 to all of them.
        if (window->kind == ControlKind::ListBox) return window->list.Message(message, wParam, t);
        if (window->kind == ControlKind::EditBox) return 0;
        // Setting the check state sends no notification and returns 0; only a click reports.
        if (message == BM_SETCHECK) window->check = CheckStateFor(window->kind, wParam);
        return message == BM_GETCHECK ? window->check : 0;
      },
      0);
}

std::u16string HeadlessControls::ItemText(int32_t id, int32_t index) {
  return ui_.Send<std::u16string>(
      LB_GETTEXT,
      [this, id, index] {
        Window* window = WindowOf(id);
        if (!window || window->kind != ControlKind::ListBox) return std::u16string();
        return std::u16string(window->list.Text(index));
      },
      std::u16string());
}

// ---------------------------------------------------------------- the window's behaviour

void HeadlessControls::Notify(const Window* window, uint32_t code) {
  // The id is cut to 16 bits: id 5 with EN_CHANGE gives 0x03000005, and id -1 arrives as 0xFFFF.
  uint32_t wParam = CommandParam(window->id, code);
  // The shell's own commands open windows that run a loop of their own:
  // they wait until the control's input has been dealt with.
  if (IsShellCommand(wParam))
    ui_.Post(WM_COMMAND, [this, wParam] { procedure_.OnCommand(wParam); });
  else
    procedure_.OnCommand(wParam);
}

void HeadlessControls::MoveFocus(Window* to) {
  if (focus_ == to) return;
  // focus_ changes before either notification goes out, so a handler that looks at the focus sees
  // the new owner. The loser reports first, then the winner; check boxes and radio buttons take
  // and lose the focus silently.
  Window* from = std::exchange(focus_, to);
  if (from && NotifiesFocus(from->kind)) Notify(from, KillFocusCode(from->kind));
  if (to && NotifiesFocus(to->kind)) Notify(to, SetFocusCode(to->kind));
}

// The state changes before the notification, so its handler reads the new one. An indeterminate
// check box becomes checked, not unchecked.
void HeadlessControls::Click(Window* window) {
  if (window->kind == ControlKind::CheckBox)
    window->check = window->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  else if (window->kind == ControlKind::RadioButton)
    window->check = BST_CHECKED;  // ungrouped: a click never unchecks
  Notify(window, BN_CLICKED);
}

HeadlessControls::Hit HeadlessControls::HitAt(int64_t x, int64_t y) const {
  if (!Inside(x, y, width_, height_)) return Hit{};
  // Windows are tried from the end of the list, the topmost first, so of two that overlap the
  // upper one gets the pen. A control's part outside the main window cannot be hit, as the test
  // above has ended the search.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    Window* w = it->get();
    int64_t lx = x - w->x;
    int64_t ly = y - w->y;
    if (!Inside(lx, ly, w->width, w->height)) continue;
    if (w->kind != ControlKind::ListBox) return Hit{w, Part::Whole};
    int64_t cx = lx - ListBoxModel::kBorder;
    int64_t cy = ly - ListBoxModel::kBorder;
    int64_t clientWidth = w->width - 2 * ListBoxModel::kBorder;
    // A point on the border of a list box belongs to the box as a whole: a press there gives it
    // the focus but picks no item.
    if (!Inside(cx, cy, clientWidth, w->height - 2 * ListBoxModel::kBorder))
      return Hit{w, Part::Whole};
    if (w->list.ScrollBarShown() && cx >= clientWidth - ListBoxModel::kScrollBarWidth)
      return Hit{w, Part::ScrollBar};
    return Hit{w, Part::Items};
  }
  return Hit{};
}

// The origin depends on the part: the window's corner for the whole, the corner inside the border
// for the items, and the left edge of the bar for the scroll bar.
void HeadlessControls::Local(const Hit& hit, int64_t x, int64_t y, int64_t* lx, int64_t* ly) const {
  const Window* w = hit.window;
  *lx = x - w->x;
  *ly = y - w->y;
  if (hit.part == Part::Whole) return;
  *lx -= ListBoxModel::kBorder;
  *ly -= ListBoxModel::kBorder;
  if (hit.part == Part::ScrollBar)
    *lx -= w->width - 2 * ListBoxModel::kBorder - ListBoxModel::kScrollBarWidth;
}

// Plays one pen message on a control, with lx and ly relative to the part that was hit. The
// pressed flag joins a down to its up: the down sets it, and the up acts only if it finds it set.
void HeadlessControls::Deliver(uint32_t message, const Hit& hit, int64_t lx, int64_t ly) {
  Window* w = hit.window;
  // Only a whole window can be missed: the parts of a list box were hit.
  bool inside = hit.part != Part::Whole || Inside(lx, ly, w->width, w->height);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A press gives the focus to the control it lands in; one that misses
      // the control's rectangle gives it to the main window.
      MoveFocus(inside ? w : nullptr);
      bool again = message == WM_LBUTTONDBLCLK;
      switch (w->kind) {
        case ControlKind::PushButton:
        case ControlKind::RadioButton:
          // These report the second press of a double tap, and take it for
          // nothing else.
          if (again)
            Notify(w, BN_DBLCLK);
          else
            w->pressed = inside;
          break;
        // Both presses of a double tap count as ordinary ones, so with their ups the box toggles
        // twice.
        case ControlKind::CheckBox:
          w->pressed = inside;
          break;
        case ControlKind::ListBox:
          if (hit.part != Part::Items) break;
          if (again) {
            // The second press of a double tap leaves pressed unset, so its up sends no
            // LBN_SELCHANGE after the LBN_DBLCLK. Below the last item nothing is reported.
            if (w->list.ItemAt(static_cast<int32_t>(ly)) >= 0) Notify(w, LBN_DBLCLK);
            break;
          }
          w->pressed = true;
          w->list.Pick(w->list.ItemAt(static_cast<int32_t>(ly)));
          break;
        case ControlKind::EditBox:
          break;
      }
      break;
    }
    // The holder keeps getting moves after the pen has left it, so ly can be negative or very
    // large; the clamp keeps it in range for the cast to 32 bits.
    case WM_MOUSEMOVE:
      // A pen dragged over the items picks the one under it.
      if (w->kind == ControlKind::ListBox && hit.part == Part::Items && w->pressed)
        w->list.Pick(w->list.ItemAt(static_cast<int32_t>(std::clamp<int64_t>(ly, -1, INT32_MAX))));
      break;
    case WM_LBUTTONUP:
      // Clearing the flag while reading it makes one press give at most one report. A button
      // pressed and then left before the up is not clicked, since inside is false by then.
      if (!std::exchange(w->pressed, false)) break;
      if (w->kind == ControlKind::ListBox) {
        if (w->list.count() > 0) Notify(w, LBN_SELCHANGE);
      } else if (inside) {
        Click(w);
      }
      break;
    default:
      break;
  }
  // The message is recorded after its effects, so notifications sent directly come before it. It
  // is recorded even when the control did nothing with it.
  record_(message, lx, ly);
}

// ---------------------------------------------------------------- scripted input

bool HeadlessControls::Pen(uint32_t message, int64_t x, int64_t y) {
  bool press = message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
  // After a down, the pen belongs to what got it until the up.
  Hit target = holding_ && message != WM_LBUTTONDOWN ? holder_ : HitAt(x, y);
  if (press) {
    // An empty target is held too: after a press on the bare main window, moves and the up reach
    // no control, even when the pen passes over one.
    holding_ = true;
    holder_ = target;
  } else if (message == WM_LBUTTONUP) {
    holding_ = false;
  }
  if (!target.window) {
    if (press) MoveFocus(nullptr);
    return false;
  }
  int64_t lx, ly;
  Local(target, x, y, &lx, &ly);
  Deliver(message, target, lx, ly);
  return true;
}

HeadlessControls::Window* HeadlessControls::ScriptTarget(int64_t id) const {
  // Goes through the windows from the bottom of the stack and skips demonstration boxes. The
  // comparison is in 64 bits, so an id too large for the table's 32 bits matches nothing instead
  // of wrapping round to another control.
  for (const std::unique_ptr<Window>& w : windows_)
    if (w->inTable && w->id == id) return w.get();
  return nullptr;
}

bool HeadlessControls::Click(int64_t id) {
  Window* w = ScriptTarget(id);
  if (!w) return false;
  // The script's click replaces whatever the pen was holding, and goes straight to the control
  // even where another window covers it.
  holding_ = false;
  Hit hit{w, Part::Whole};
  // The middle of the rectangle, as the window's widgets have it.
  int64_t x = (int64_t{w->width} - 1) / 2;
  int64_t y = (int64_t{w->height} - 1) / 2;
  Deliver(WM_LBUTTONDOWN, hit, x, y);
  Deliver(WM_LBUTTONUP, hit, x, y);
  return true;
}

bool HeadlessControls::Select(int64_t id, int64_t index) {
  Window* w = ScriptTarget(id);
  if (!w || w->kind != ControlKind::ListBox || index < 0 || index >= w->list.count()) return false;
  holding_ = false;
  auto i = static_cast<int32_t>(index);
  // Scrolling comes first because y below is counted from the top row: with item 7 wanted and top
  // at 5, the point lies in the middle of the third row shown.
  w->list.EnsureVisible(i);
  int64_t itemsWidth = int64_t{w->width} - 2 * ListBoxModel::kBorder -
                       (w->list.ScrollBarShown() ? ListBoxModel::kScrollBarWidth : 0);
  int64_t x = (itemsWidth - 1) / 2;
  int64_t y =
      int64_t{i - w->list.top()} * ListBoxModel::kRowHeight + (ListBoxModel::kRowHeight - 1) / 2;
  Hit hit{w, Part::Items};
  Deliver(WM_LBUTTONDOWN, hit, x, y);
  Deliver(WM_LBUTTONUP, hit, x, y);
  return true;
}

bool HeadlessControls::Edit(int64_t id, std::u16string_view text,
                            const std::function<void()>& type) {
  Window* w = ScriptTarget(id);
  if (!w || w->kind != ControlKind::EditBox) return false;
  MoveFocus(w);
  // Everything selected, then each character typed over the selection or
  // after what was typed before, as long as the box takes more.
  std::u16string& current = w->text;
  bool selected = true;
  // Typing nothing over the selection deletes it, with a single notification. A box that is
  // already empty reports nothing.
  if (text.empty() && !current.empty()) {
    current.clear();
    Notify(w, EN_CHANGE);
  }
  for (size_t i = 0; i < text.size(); ++i) {
    // A surrogate pair is typed as one character, so the box never reports a text with half of
    // such a pair.
    size_t units = text[i] >= 0xD800 && text[i] < 0xDC00 && i + 1 < text.size() &&
                           text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000
                       ? 2
                       : 1;
    std::u16string_view typed = text.substr(i, units);
    i += units - 1;
    if (!Types(typed[0])) continue;
    std::u16string next = selected ? std::u16string() : current;
    // A character that does not fit is passed over, not the end of the typing: at 32766 units a
    // pair is skipped, but a later single unit still fits.
    if (next.size() + typed.size() > kWindowTextMax) continue;
    next += typed;
    selected = false;
    // Typing "ab" over a selected "a" reports once: the first character leaves the text as it was,
    // and only the second changes it.
    if (next == current) continue;
    current = std::move(next);
    Notify(w, EN_CHANGE);
  }
  // Runs last, after every character's notification, and also when the text was empty.
  if (type) type();
  return true;
}

}  // namespace zx
