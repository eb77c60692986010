#include "shell/headless_presentation.h"

#include "input/messages.h"
#include "shell/services.h"
#include "vm/value.h"

namespace zx {

HeadlessPresentation::HeadlessPresentation(const ShellParts& parts)
    : parts_(parts),
      console_(parts.out, parts.err, parts.answers, parts.stopFd,
               [this](uint32_t command) {
                 // No window opens; the command still happens.
                 ui_.Send(WM_COMMAND, [this, command] { parts_.procedure.OnCommand(command); });
               }),
      input_(parts.services.input, ui_, parts.procedure),
      system_(ui_, parts.procedure),
      serial_(parts.err),
      files_(parts.services.files.folder, parts.err, parts.answers, parts.stopFd) {}

void HeadlessPresentation::Attach(Services& services) {
  services.console.ui = &console_;
  services.input.ui = &input_;
  services.system.ui = &system_;
  services.graphics.ui = &graphics_;
  services.serial.ui = &serial_;
  services.files.ui = &files_;
}

void HeadlessPresentation::ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t,
                                    bool) {
  console_.PrintBox(text, caption);
}

void HeadlessPresentation::AppletFinished() {
  // No window to keep open: the run's end is the shell's.
  ui_.Post(kShellEnd, [this] { parts_.procedure.EndShell(0); });
}

bool HeadlessPresentation::PerformScriptAction(const ScriptAction& action) {
  using K = ScriptAction::Kind;
  const std::vector<int64_t>& n = action.ints;
  switch (action.kind) {
    case K::Tap:
      input_.Pen(WM_LBUTTONDOWN, n[0], n[1]);
      input_.Pen(WM_LBUTTONUP, n[0], n[1]);
      return true;
    case K::Down:
      input_.Pen(WM_LBUTTONDOWN, n[0], n[1]);
      return true;
    case K::Move:
      input_.Pen(WM_MOUSEMOVE, n[0], n[1]);
      return true;
    case K::Up:
      input_.Pen(WM_LBUTTONUP, n[0], n[1]);
      return true;
    case K::DblTap:
      // The drawing area takes no double taps: two taps.
      for (int i = 0; i < 2; ++i) {
        input_.Pen(WM_LBUTTONDOWN, n[0], n[1]);
        input_.Pen(WM_LBUTTONUP, n[0], n[1]);
      }
      return true;
    case K::Key:
      return input_.Key(n[0]);
    case K::Type:
      input_.Type(FromUtf8(action.text));
      return true;
    case K::Menu:
      return input_.PickMenu(n[0]);
    case K::Close:
      parts_.procedure.PostClose();
      return true;
    case K::Click:
    case K::Select:
    case K::Edit:
      return false;  // no control exists yet to act on
    case K::Wait:
    case K::Answer:
      break;
  }
  return false;
}

}  // namespace zx
