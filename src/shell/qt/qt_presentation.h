// The shell in a window: the main window with its command bar and drawing
// area, real dialogs, the toolkit's event loop as the UI thread, and input
// from a person (or the script, performed as real input on the widgets).
#pragma once

#include <QTimer>
#include <memory>

#include "console/qt/qt_console.h"
#include "controls/qt/qt_controls.h"
#include "files/qt/qt_files.h"
#include "graphics/qt/qt_graphics.h"
#include "input/qt/qt_input.h"
#include "serial/qt/qt_serial.h"
#include "shell/presentation.h"
#include "graphics/qt/drawing_area.h"
#include "input/qt/command_bar.h"
#include "ui/qt/main_window.h"
#include "ui/qt/qt_ui_thread.h"
#include "shell/qt/scripted_user.h"
#include "ui/qt/window_record.h"
#include "system/qt/qt_audio.h"
#include "system/shell_system.h"

namespace zx {

class QtPresentation final : public Presentation {
 public:
  // The toolkit's application object must exist. The drawing area is shown
  // `zoom` times larger (the options' zoom unless it was reduced to fit).
  QtPresentation(const ShellParts& parts, int zoom);
  explicit QtPresentation(const ShellParts& parts) : QtPresentation(parts, parts.options.zoom) {}
  ~QtPresentation() override;

  UiThread& ui() override { return ui_; }
  void Attach(Services& services) override;

  void CreateWindows() override;
  void DestroyWindows() override;
  void ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                bool showMainWindow) override;
  void ShowFailure(std::u16string_view text, std::u16string_view caption) override;
  void RunCommandWindow(uint32_t command) override;
  void EndWindows() override;
  bool PerformScriptAction(const ScriptAction& action) override;

  // The window stays until closed; the wait cursor goes. What is left of
  // the script plays on by itself, with its waits, so that a scripted run
  // ends by its close (or answers the boxes that come) although nobody
  // reads events any more.
  void AppletFinished() override;
  void RunEnded() override {}
  int ExitCode(int code, bool) const override { return code; }

  // ---- for the shell's tests ----
  MainWindow* mainWindow() const { return window_.get(); }
  DrawingArea* drawingArea() const { return drawingArea_; }
  CommandBar* commandBar() const { return commandBar_; }
  QtConsole& console() { return console_; }
  QtInput& input() { return input_; }
  QtGraphics& graphics() { return graphics_; }
  QtUiThread& qtUi() { return ui_; }
  QtSerial& serial() { return serial_; }
  QtControls& controls() { return controls_; }

 private:
  ShellParts parts_;
  int zoom_;
  QtUiThread ui_;
  QtConsole console_;
  QtInput input_;
  ShellSystem system_;
  QtAudioOut audio_;
  QtGraphics graphics_;
  QtControls controls_;
  QtSerial serial_;
  QtFiles files_;
  std::unique_ptr<MainWindow> window_;  // owns the command bar and the drawing area
  QPointer<DrawingArea> drawingArea_;
  QPointer<CommandBar> commandBar_;
  WindowRecord mainWindow_;
  std::unique_ptr<ScriptedUser> scriptedUser_;
  // Plays the script's actions once the applet has finished (UI thread).
  void PlayRestOfScript();
  QTimer scriptPacer_;
};

}  // namespace zx
