// Console mode: the shell without any window. The UI thread runs a plain
// loop; the console text, the boxes and the answers go through standard
// output, standard error and standard input (HeadlessConsole); input comes
// from the script alone (HeadlessInput); the drawing area exists only as
// the image that --screenshot saves.
#pragma once

#include <cstdint>
#include <vector>

#include "console/headless_console.h"
#include "controls/headless_controls.h"
#include "files/headless_files.h"
#include "graphics/headless_graphics.h"
#include "input/headless_input.h"
#include "serial/headless_serial.h"
#include "shell/presentation.h"
#include "system/shell_system.h"
#include "ui/ui_thread.h"

namespace zx {

class HeadlessPresentation final : public Presentation {
 public:
  explicit HeadlessPresentation(const ShellParts& parts);

  UiThread& ui() override { return ui_; }
  void Attach(Services& services) override;

  void CreateWindows() override {}
  void DestroyWindows() override { input_.End(); }
  void ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                bool showMainWindow) override;
  void ShowFailure(std::u16string_view, std::u16string_view) override {}
  void RunCommandWindow(uint32_t) override {}
  void EndWindows() override { input_.End(); }
  bool PerformScriptAction(const ScriptAction& action) override;

  void AppletFinished() override;
  void RunEnded() override {
    controls_.RunEnded();
    console_.Finish();
  }
  int ExitCode(int code, bool errorShown) const override { return errorShown ? 3 : code; }

  HeadlessInput& input() { return input_; }
  HeadlessControls& controls() { return controls_; }

 private:
  ShellParts parts_;
  HeadlessUiThread ui_;
  HeadlessConsole console_;
  HeadlessInput input_;
  ShellSystem system_;
  HeadlessGraphics graphics_;
  HeadlessSerial serial_;
  HeadlessControls controls_;

  // A scripted pen message: to the control under it, else the drawing area.
  void Pen(uint32_t message, int64_t x, int64_t y);
  HeadlessFiles files_;
};

}  // namespace zx
