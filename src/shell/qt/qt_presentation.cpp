/*
 * Puts the shell's services into one real window: member objects do the widget work for the
 * services and share the queue `ui_`. Attach enters them in Services, CreateWindows builds the
 * window and passes it to them, and DestroyWindows takes it back before deleting it. Menu choices
 * pass through the queue to the window procedure. After the applet ends, PlayRestOfScript keeps
 * the script going one step at a time, each step arranging the next until none is left.
 */
#include "shell/qt/qt_presentation.h"

#include <QLayout>
#include <QScreen>
#include <algorithm>
#include <chrono>

#include "shell/services.h"
#include "ui/messages.h"
#include "ui/qt/shell_application.h"
#include "vm/run_host.h"

namespace zx {

// The objects below receive `ui_`, which the class declares ahead of them, so it is built before
// them and destroyed after them. Moving its declaration further down would break both.
QtPresentation::QtPresentation(const ShellParts& parts, int zoom)
    : parts_(parts),
      zoom_(zoom),
      console_(parts.services.console, ui_, parts.procedure, parts.answers, parts.stop, parts.heaps,
               parts.log),
      input_(parts.services.input, ui_, parts.procedure),
      system_(ui_, parts.procedure),
      audio_(ui_),
      graphics_(parts.services.graphics, ui_),
      controls_(ui_, parts.procedure, parts.log, zoom),
      serial_(ui_, parts.stop,
              [this] {
                // No window exists before CreateWindows or after DestroyWindows, while `serial_`
                // lives as long as this object.
                if (window_) window_->show();
              }),
      files_(parts.services.files.folder, ui_, parts.procedure, parts.answers, parts.stop) {
  scriptPacer_.setSingleShot(true);
  QObject::connect(&scriptPacer_, &QTimer::timeout, [this] { PlayRestOfScript(); });
}

QtPresentation::~QtPresentation() {
  // Called explicitly because the dispatch observer and the repaint callbacks lead to members, and
  // must be withdrawn while those members still exist.
  DestroyWindows();
}

void QtPresentation::Attach(Services& services) {
  services.console.ui = &console_;
  services.input.ui = &input_;
  services.system.ui = &system_;
  if (services.system.sound) services.system.sound->Attach(&audio_);
  services.graphics.ui = &graphics_;
  services.serial.ui = &serial_;
  services.controls.ui = &controls_;
  services.files.ui = &files_;
}

void QtPresentation::CreateWindows() {
  const Options& o = parts_.options;
  window_ = std::make_unique<MainWindow>("Zendrix shell");
  // Each part of the window is made by the subsystem that owns it.
  drawingArea_ = new DrawingArea(o.screenWidth, o.screenHeight, zoom_, window_.get());
  CommandBar* bar = input_.MakeCommandBar(window_.get());
  commandBar_ = bar;
  window_->SetParts(bar, drawingArea_);
  // Polishing and activating the layout come first so that the size hint is final; the centring
  // below relies on it.
  window_->ensurePolished();
  window_->layout()->activate();
  QSize size = window_->sizeHint();
  QRect desktop = window_->screen()->availableGeometry();
  // Half the size back from the centre: centre (900, 500) and size 480 by 680 give the corner
  // (660, 160).
  window_->move(desktop.center() - QPoint(size.width() / 2, size.height() / 2));
  WindowProcedure& procedure = parts_.procedure;
  SessionLog* session = parts_.session;
  // A close by the window manager, the close button or the script.
  auto closedByUser = [&procedure, session] {
    if (session) session->Closed();
    procedure.PostClose();
  };
  window_->onClose = closedByUser;
  mainWindow_.Hold(window_.get());
  bar->onCommand = [this, &procedure, session](uint32_t id) {
    // Menu commands arrive through the queue, after the menu has closed. A
    // menu's WM_COMMAND carries the item's id in 16 bits, notification 0.
    // The session has the choice where the applet's records have it.
    ui_.Post(WM_COMMAND, [&procedure, id, session] {
      if (session) session->MenuChosen(id);
      // The procedure gets the low 16 bits, so 0x10065 reaches it as 0x65, while the session above
      // gets the full id.
      procedure.OnCommand(id & 0xFFFF);
    });
  };
  bar->onClose = closedByUser;
  console_.SetWindow(window_.get(), drawingArea_, [this] { drawingArea_->RepaintSurface(); });
  input_.SetWindow(window_.get(), drawingArea_, zoom_);
  graphics_.SetScreen(drawingArea_);
  controls_.SetWindow(window_.get(), drawingArea_);
  // An exposure shows the surface again before the applet reads its record.
  input_.recorder().onRepaint = [this] { graphics_.Repaint(); };
  files_.SetWindow(window_.get());
  input_.SetSessionLog(session);
  console_.SetSessionLog(session);
  files_.SetSessionLog(session);
  if (ShellApplication* app = ShellApplication::instance())
    app->SetDispatchObserver(&input_.recorder());
  scriptedUser_ = std::make_unique<ScriptedUser>(*window_, *drawingArea_, *bar, closedByUser);
  window_->show();
  if (session) session->WindowShown(zoom_);
}

void QtPresentation::DestroyWindows() {
  // The order matters from here: timer, observer and scripted user stop first, then the objects
  // let go of their window pointers, and the window is deleted last, so that they are not left
  // holding a deleted widget.
  scriptPacer_.stop();
  if (ShellApplication* app = ShellApplication::instance())
    app->RemoveDispatchObserver(&input_.recorder());
  scriptedUser_.reset();
  input_.SetSessionLog(nullptr);
  console_.SetSessionLog(nullptr);
  files_.SetSessionLog(nullptr);
  input_.recorder().onRepaint = nullptr;
  input_.End();
  input_.SetWindow(nullptr, nullptr, zoom_);
  files_.SetWindow(nullptr);
  console_.SetWindow(nullptr, nullptr, nullptr);
  graphics_.SetScreen(nullptr);
  controls_.SetWindow(nullptr, nullptr);
  mainWindow_.Release(window_.get());
  window_.reset();
}

void QtPresentation::ShellBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                              bool showMainWindow) {
  console_.RunShellBox(text, caption, style, showMainWindow);
}

void QtPresentation::ShowFailure(std::u16string_view text, std::u16string_view caption) {
  console_.RunShellBox(text, caption, kMbIconError, true);
}

void QtPresentation::RunCommandWindow(uint32_t command) {
  // A command window's modal loop dispatches input without queueing it, as
  // the device's dialog loop did.
  input_.recorder().Pause();
  if (command == kCmdAbout)
    console_.RunAboutWindow();
  else if (command == kCmdConsole)
    console_.RunConsoleWindow();
  // Also reached for a command that matches neither window, so the pause ends with the call.
  input_.recorder().Resume();
}

void QtPresentation::AppletFinished() {
  controls_.RunEnded();
  if (parts_.services.input.script) ui_.Post(kShellScriptInput, [this] { PlayRestOfScript(); });
}

void QtPresentation::PlayRestOfScript() {
  ScriptedInput* script = parts_.services.input.script;
  if (!script || parts_.procedure.ended()) return;
  std::chrono::steady_clock::time_point due;
  switch (script->Next(&due)) {
    case ScriptedInput::Step::Performed:
      // The next one after what this one set off has settled.
      ui_.PostLast([this] { PlayRestOfScript(); });
      break;
    case ScriptedInput::Step::Later: {
      // Rounded up, since a shorter timer could fire before the step is due: 12.3 ms becomes 13.
      auto wait =
          std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
      // A step already overdue gives a negative wait, which becomes 0, so it plays as soon as the
      // event loop gets to the timer.
      scriptPacer_.start(static_cast<int>(std::max<int64_t>(wait.count(), 0)));
      break;
    }
    // Nothing is queued or timed here, which ends the chain.
    case ScriptedInput::Step::None:
      break;
  }
}

void QtPresentation::EndWindows() {
  scriptPacer_.stop();
  console_.End();
  serial_.End();
  files_.CloseDialogs();
  input_.End();
  controls_.End();
  mainWindow_.Destroy();
}

bool QtPresentation::PerformScriptAction(const ScriptAction& action) {
  // Without windows there is no scripted user, and the action counts as not performed.
  bool performed = scriptedUser_ && scriptedUser_->Perform(action);
  // What the action made is in the queue before the reader looks again.
  input_.recorder().FlushPendingUp();
  return performed;
}

}  // namespace zx
