// The system subsystem's interface as every presentation provides it: the
// main window's close goes to the shell's window procedure on the UI thread.
#pragma once

#include "input/messages.h"
#include "shell/ui_thread.h"
#include "shell/window_procedure.h"
#include "system/system.h"

namespace zx {

class ShellSystem final : public SystemUi {
 public:
  ShellSystem(UiThread& ui, WindowProcedure& procedure) : ui_(ui), procedure_(procedure) {}
  void CloseMainWindow() override {
    ui_.Send(WM_CLOSE, [this] { procedure_.OnClose(); });
  }

 private:
  UiThread& ui_;
  WindowProcedure& procedure_;
};

}  // namespace zx
