#include "shell/qt/shell_application.h"

#include <QPointer>

namespace zx {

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
