// The system subsystem's interface as every presentation provides it: the
// main window's close goes to the shell's window procedure on the UI thread;
// programs and the list of recent files are the host's, the same in every
// mode.
#pragma once

#include "system/recent_files.h"
#include "system/system.h"
#include "ui/messages.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"

namespace zx {

class ShellSystem final : public SystemUi {
 public:
  ShellSystem(UiThread& ui, WindowProcedure& procedure) : ui_(ui), procedure_(procedure) {}
  void CloseMainWindow() override {
    ui_.Send(WM_CLOSE, [this] { procedure_.OnClose(); });
  }
  int StartProgram(const HostProgram& program, int stopFd) override {
    return StartDetached(program, stopFd);
  }
  int RunProgram(const HostProgram& program, std::string_view input, int stopFd,
                 std::string* output) override {
    return RunToEnd(program, input, stopFd, kSchedulerBudgetMs, output);
  }
  std::string AddRecentFile(const std::string& list, const std::string& hostPath,
                            std::stop_token stop) override {
    return zx::AddRecentFile(list, hostPath, stop);
  }

 private:
  // How long a scheduler may take to answer.
  static constexpr int kSchedulerBudgetMs = 10000;
  UiThread& ui_;
  WindowProcedure& procedure_;
};

}  // namespace zx
