// The system builtins built so far: quit and debugout.
#include "shell/services.h"
#include "system/system.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"

namespace zx {

// WM_CLOSE to the main window, waiting until it has been handled: the close
// protocol runs on the UI thread and the next instruction finds the applet
// stopped.
void Bi_quit(BuiltinCall& call) {
  call.services().system.ui->CloseMainWindow();
}

void Bi_debugout(BuiltinCall& call) {
  call.log().Write(call.Text(0));
}

}  // namespace zx
