// The controls without a window (console mode, and the unit tests): each
// control is a small model of the device's window, with what the applet
// and the script can reach of it: a button's check state, a window text,
// a list box (list_box.h), the keyboard focus, and the place each one
// takes on the drawing area. It answers every request as the window's
// widgets do and reports to the main window's procedure the notifications
// that they send, so that a script gives the same records, last command
// ids and states in console mode as in a window.
//
// Scripted input reaches the models as it reaches the widgets: the pen
// goes to the control under it (edit and list boxes lie above the buttons,
// as the device's windows without WS_CHILD lay above its child windows, and
// a later control above an earlier one), or to the one that got the down;
// `click`, `select` and `edit` act on the control with the id, the one
// lowest in that order when several share it. Keys (`key`, `type`) only
// make their records: no control here takes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/control_table.h"
#include "controls/controls.h"
#include "controls/list_box.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"

namespace zx {

class HeadlessControls final : public ControlsUi {
 public:
  // Queues the record of a pen message at (x, y) in the coordinates of the
  // window that got it (the input subsystem's).
  using PenRecord = std::function<void(uint32_t message, int64_t x, int64_t y)>;

  // `width` and `height`: the drawing area's, in device pixels.
  HeadlessControls(UiThread& ui, WindowProcedure& procedure, DebugLog& log, int32_t width,
                   int32_t height, PenRecord record);

  // ---- ControlsUi (applet thread) ----
  void Add(uint32_t message, const ControlRecord& record) override;
  void Delete(int32_t lowest, int32_t highest) override;
  void SetText(int32_t id, std::u16string_view text) override;
  std::u16string GetText(int32_t id) override;
  void SetFocus(int32_t id) override;
  int32_t GetFocus() override;
  void CursorWait(bool on) override;
  int32_t SendMessage(int32_t id, uint32_t message, int32_t wParam,
                      std::u16string_view text) override;
  std::u16string ItemText(int32_t id, int32_t index) override;

  // ---- scripted input (UI thread) ----
  // A pen message at (x, y) of the drawing area (WM_LBUTTONDOWN, _UP,
  // WM_MOUSEMOVE, WM_LBUTTONDBLCLK): true when a control took it, acted on
  // it and had its record queued; false when it is the drawing area's (a
  // down there takes the focus from the controls).
  bool Pen(uint32_t message, int64_t x, int64_t y);
  // A tap in the middle of the control.
  bool Click(int64_t id);
  // A tap on item `index` of the list box, scrolled into view first.
  bool Select(int64_t id, int64_t index);
  // The edit box takes the focus, its text is selected and `text` typed
  // over it; `type` queues the typing's key records.
  bool Edit(int64_t id, std::u16string_view text, const std::function<void()>& type);

  // The run is over: the wait cursor goes.
  void RunEnded() { waitCursor_ = false; }
  bool waitCursor() const { return waitCursor_; }

 private:
  // One control's window.
  struct Window {
    ControlKind kind;
    int32_t id;
    int32_t x, y, width, height;
    bool child;    // made with WS_CHILD (a button)
    bool inTable;  // not a demonstration list box
    std::u16string text;
    int32_t check = BST_UNCHECKED;
    ListBoxModel list;
    bool pressed = false;  // a button under a pen that went down on it
  };
  // A WindowRecord of the table.
  struct Record {
    int32_t x = 0;
    int32_t y = 0;
    int32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::u16string text;
    Window* window = nullptr;
    uint32_t style = 0;
  };
  // The parts of a list box that the pen can touch, each a window of the
  // widget that shows it: the items, the scroll bar, and the border.
  enum class Part { Whole, Items, ScrollBar };
  struct Hit {
    Window* window = nullptr;  // none: the drawing area
    Part part = Part::Whole;
  };

  void DoAdd(uint32_t message, const ControlRecord& record);
  void Destroy(Window* window);
  Window* WindowOf(int32_t id) const;
  Window* ScriptTarget(int64_t id) const;
  Hit HitAt(int64_t x, int64_t y) const;
  // (x, y) of the drawing area in the coordinates of the part.
  void Local(const Hit& hit, int64_t x, int64_t y, int64_t* lx, int64_t* ly) const;
  // The pen message delivered to the part, at its own (lx, ly).
  void Deliver(uint32_t message, const Hit& hit, int64_t lx, int64_t ly);
  void Click(Window* window);
  void MoveFocus(Window* to);
  void Notify(const Window* window, uint32_t code);

  UiThread& ui_;
  WindowProcedure& procedure_;
  DebugLog& log_;
  int32_t width_;
  int32_t height_;
  PenRecord record_;

  // UI thread.
  ControlTable<Record> table_;
  std::vector<std::unique_ptr<Window>> windows_;  // bottom to top
  int32_t demos_ = 0;
  Window* focus_ = nullptr;  // none: the main window has the keyboard
  bool holding_ = false;     // the pen went down and is not up
  Hit holder_;               // what got the down
  bool waitCursor_ = false;
};

}  // namespace zx
