// The toolkit's application object, with one addition: an observer that
// sees input events after they have been dispatched, as the device's
// message loop copied each message into the event queue after
// DispatchMessage. Overriding notify() gives one look per event, after its
// whole delivery (including the propagation to parent widgets); an event
// filter would see it before, and once per widget it passes.
#pragma once

#include <QApplication>
#include <atomic>

namespace zx {

class DispatchObserver {
 public:
  virtual ~DispatchObserver() = default;
  // UI thread; `event` is one of the types Watched() accepts and
  // `receiver` still exists.
  virtual void AfterDispatch(QObject* receiver, QEvent* event) = 0;
  static bool Watched(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Expose:
      case QEvent::Hide:
        return true;
      default:
        return false;
    }
  }
};

class ShellApplication : public QApplication {
 public:
  // Every window of the shell, dialogs too, carries the shell's icon (from
  // the program itself, so also when run from a build folder).
  ShellApplication(int& argc, char** argv);

  // The running ShellApplication, or null under a plain QApplication.
  static ShellApplication* instance() {
    return dynamic_cast<ShellApplication*>(QCoreApplication::instance());
  }
  // One observer at a time.
  void SetDispatchObserver(DispatchObserver* observer) { observer_.store(observer); }
  // Removes `observer` if it is the one watching.
  void RemoveDispatchObserver(DispatchObserver* observer) {
    observer_.compare_exchange_strong(observer, nullptr);
  }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::atomic<DispatchObserver*> observer_{nullptr};
};

}  // namespace zx
