/*
 * Runs work on the thread that owns `context_` by way of Qt's event queue: Post makes a queued
 * call and PostLast a low-priority event, and both refuse work once Exit has been called.
 */
#include "shell/qt/qt_ui_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <memory>

namespace zx {

QtUiThread::QtUiThread() = default;

// Work still queued goes with the objects it was queued for, unrun: the
// Sends waiting for it learn that it is gone.
QtUiThread::~QtUiThread() = default;

bool QtUiThread::onUiThread() const {
  return QThread::currentThread() == context_.thread();
}

bool QtUiThread::Post(uint32_t message, std::function<void()> work) {
  if (exited_) return false;
  QMetaObject::invokeMethod(
      &context_, [this, message, work = std::move(work)] { RunWork(message, work); },
      Qt::QueuedConnection);
  return true;
}

bool QtUiThread::PostLast(std::function<void()> work) {
  if (exited_) return false;
  auto event = std::make_unique<Last>(std::move(work));
  // The event queue owns the event from here and deletes it after delivery.
  QCoreApplication::postEvent(&lastReceiver_, event.release(), Qt::LowEventPriority);
  return true;
}

bool QtUiThread::Receiver::event(QEvent* e) {
  if (e->type() != Last::kType) return QObject::event(e);
  static_cast<Last*>(e)->run();
  return true;
}

int QtUiThread::Run() {
  if (exited_) return code_;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return code_;
}

void QtUiThread::Exit(int code) {
  // The first code stays: Exit(1) then Exit(2) leaves 1, and a Run begun later returns it without
  // a loop.
  if (exited_.exchange(true)) return;
  code_ = code;
  if (loop_) loop_->exit(code);
}

}  // namespace zx
