/*
 * Runs the shell with no window by wiring the headless subsystems to one UI thread and the shared
 * window procedure. Attach hands those subsystems to the services; after that, scripted actions
 * enter through PerformScriptAction and go to the controls, the input or the procedure. Pen
 * actions are offered to the controls first and reach the drawing area when no control takes them.
 */
#include "shell/headless_presentation.h"

#include "shell/services.h"
#include "ui/messages.h"
#include "vm/value.h"

namespace zx {
namespace {

constexpr int64_t kVkDelete = 0x2E;

}  // namespace

// Both lambdas capture this and reach into sibling members, so the presentation must stay where it
// was built. Members are built in the header's order, which puts ui_ ahead of the parts that
// receive it here.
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
      controls_(ui_, parts.procedure, parts.log, parts.options.screenWidth,
                parts.options.screenHeight,
                [this](uint32_t message, int64_t x, int64_t y) { input_.Pen(message, x, y); }),
      files_(parts.services.files.folder, parts.err, parts.answers, parts.stopFd) {}

// The services get plain pointers to members, so they must not use them once this object is gone.
void HeadlessPresentation::Attach(Services& services) {
  services.console.ui = &console_;
  services.input.ui = &input_;
  services.system.ui = &system_;
  services.graphics.ui = &graphics_;
  services.serial.ui = &serial_;
  services.controls.ui = &controls_;
  services.files.ui = &files_;
}

// Printing does not wait for a reply; the box still uses up one scripted answer, and the result is
// dropped.
void HeadlessPresentation::ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t,
                                    bool) {
  console_.PrintBox(text, caption);
  console_.TakeScriptAnswer();
}

void HeadlessPresentation::AppletFinished() {
  // No window to keep open: the run's end is the shell's.
  ui_.Post(kShellEnd, [this] { parts_.procedure.EndShell(0); });
}

void HeadlessPresentation::Pen(uint32_t message, int64_t x, int64_t y) {
  // The controls see the original message; a double tap becomes a plain down after they decline
  // it.
  if (!controls_.Pen(message, x, y))
    input_.Pen(message == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN : message, x, y);
}

bool HeadlessPresentation::PerformScriptAction(const ScriptAction& action) {
  using K = ScriptAction::Kind;
  // Nothing checks the length here: pen actions and Select need two numbers, Key, Menu, Click and
  // Edit one.
  const std::vector<int64_t>& n = action.ints;
  switch (action.kind) {
    case K::Tap:
      Pen(WM_LBUTTONDOWN, n[0], n[1]);
      Pen(WM_LBUTTONUP, n[0], n[1]);
      return true;
    case K::Down:
      Pen(WM_LBUTTONDOWN, n[0], n[1]);
      return true;
    case K::Move:
      Pen(WM_MOUSEMOVE, n[0], n[1]);
      return true;
    case K::Up:
      Pen(WM_LBUTTONUP, n[0], n[1]);
      return true;
    case K::DblTap:
      // The second press comes as the double tap, which the drawing area
      // takes as a down and a control as the double tap it is.
      for (uint32_t message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        Pen(message, n[0], n[1]);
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
      return controls_.Click(n[0]);
    case K::Select:
      return controls_.Select(n[0], n[1]);
    case K::Edit: {
      std::u16string text = FromUtf8(action.text);
      // Typing over the selection; with nothing to type, Delete clears it.
      return controls_.Edit(n[0], text, [&] {
        if (text.empty())
          input_.Key(kVkDelete);
        else
          input_.Type(text);
      });
    }
    // Neither kind is performed here, so both report false.
    case K::Wait:
    case K::Answer:
      break;
  }
  return false;
}

}  // namespace zx
