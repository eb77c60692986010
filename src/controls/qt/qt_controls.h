// The controls in a window: widgets in the main window's drawing area, at
// the applet's device pixels times the zoom (their fonts zoomed alike).
// Buttons are children of the drawing area; edit and list boxes, which the
// device made without WS_CHILD as windows of their own over its main
// window, lie where it showed them (its main window covered the screen, so
// screen and client coordinates were one) and above every button.
//
// The table holds a WindowRecord per control; the widgets carry the id in
// kControlIdProperty, for the scripted user. Notifications go to the main
// window's procedure as they happen, except those of ids that run the
// shell's own commands (Quit, About, Console): the windows those open run
// loops of their own, so they wait until the control's input has been
// dealt with.
//
// The keyboard focus is the main window's: what the drawing area or a
// control holds of it while the main window is active, or would hold when
// it is activated again.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "controls/control_table.h"
#include "controls/controls.h"
#include "controls/qt/control_widgets.h"
#include "ui/qt/window_record.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/debug_log.h"

class QProxyStyle;

namespace zx {

class QtControls final : public ControlsUi, public ControlHost {
 public:
  // `zoom`: how much larger than the device's the drawing area shows.
  QtControls(UiThread& ui, WindowProcedure& procedure, DebugLog& log, int zoom);
  ~QtControls() override;

  // The main window, and its screen (the drawing area), which takes the
  // controls (UI thread); null: none, and the controls made from now on
  // have no window.
  void SetWindow(QWidget* window, QWidget* screen);
  // The applet thread has ended: the wait cursor goes (any thread).
  void RunEnded();
  // The shell ends: the wait cursor goes, nothing more is reported (UI
  // thread).
  void End();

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

  // ---- ControlHost (UI thread) ----
  void Notify(int32_t id, uint32_t code) override;
  void TabFrom(QWidget* from, bool next) override;

  // ---- UI thread, for the shell's tests ----
  const ControlTable<WindowRecord>& table() const { return table_; }
  // The window of the first control with this id, or null.
  QWidget* control(int32_t id) const;
  bool waitCursor() const { return waitCursor_; }

 private:
  void DoAdd(uint32_t message, const ControlRecord& record);
  QWidget* Create(ControlKind kind, const ControlRecord& record, bool demo);
  void Destroy(WindowRecord& record);
  ControlWindow* WindowOf(int32_t id) const;
  // The focus to `to` (a control), or to the drawing area; the
  // notifications of a change are sent also while the main window is not
  // active, when the toolkit moves no focus events.
  void MoveFocus(QWidget* to);
  QWidget* FocusWidget() const;
  void ShowCursor(bool wait);

  UiThread& ui_;
  WindowProcedure& procedure_;
  DebugLog& log_;
  int zoom_;
  std::unique_ptr<QProxyStyle> style_;  // the zoomed look of every control

  // UI thread.
  QPointer<QWidget> window_;
  QPointer<QWidget> screen_;
  ControlTable<WindowRecord> table_;
  std::vector<QPointer<QWidget>> unchilded_;  // edit and list boxes, in order
  int32_t demos_ = 0;
  bool waitCursor_ = false;
  bool ended_ = false;
};

}  // namespace zx
