#include "ui/qt/shell_application.h"

#include <QIcon>
#include <QPointer>

namespace zx {

ShellApplication::ShellApplication(int& argc, char** argv) : QApplication(argc, argv) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QString(":/icons/zxshell-%1.png").arg(size), QSize(size, size));
  setWindowIcon(icon);
  // The desktop entry's name, which a window manager may match the icon by.
  setDesktopFileName("zxshell");
}

bool ShellApplication::notify(QObject* receiver, QEvent* event) {
  // Every event of every thread passes here: the common case must stay a
  // load and a switch.
  if (!observer_.load(std::memory_order_relaxed) || !DispatchObserver::Watched(event->type()))
    return QApplication::notify(receiver, event);
  QPointer<QObject> alive(receiver);  // a handler may delete its own widget
  bool result = QApplication::notify(receiver, event);
  DispatchObserver* observer = observer_.load();
  if (observer && alive) observer->AfterDispatch(receiver, event);
  return result;
}

}  // namespace zx
