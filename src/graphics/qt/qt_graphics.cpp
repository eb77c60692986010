/*
 * Paces canvas changes to the display. WindowChanged posts to the UI thread, Changed arms a
 * single-shot timer, and Update hands the gathered rectangle to the area; Repaint skips the wait.
 */
#include "graphics/qt/qt_graphics.h"

#include <algorithm>

#include "ui/messages.h"

namespace zx {

QtGraphics::QtGraphics(Graphics& graphics, UiThread& ui) : graphics_(graphics), ui_(ui) {
  frame_.setSingleShot(true);
  QObject::connect(&frame_, &QTimer::timeout, [this] { Update(); });
}

void QtGraphics::SetScreen(DrawingArea* area) {
  if (area_) area_->onRepaint = nullptr;
  area_ = area;
  if (!area) return;
  area->SetCanvas(&graphics_.canvas);
  area->onRepaint = [this] { Repaint(); };
}

void QtGraphics::WindowChanged() {
  ui_.Post(kShellUpdateWindow, [this] { Changed(); });
}

// Until the frame comes the canvas gathers the changes and does not tell
// again.
void QtGraphics::Changed() {
  if (frame_.isActive()) return;
  qint64 since = shown_.isValid() ? shown_.elapsed() : kFrameMs;
  // 5 ms after the last update this waits 11 ms; after 40 ms the negative result clamps to 0.
  frame_.start(static_cast<int>(std::clamp<qint64>(kFrameMs - since, 0, kFrameMs)));
}

void QtGraphics::Update() {
  // Repaint may get here with a frame pending; its changes are taken now, so the timer is
  // cancelled.
  frame_.stop();
  shown_.start();
  ++updates_;
  PixelRect changed = graphics_.canvas.TakeChanged();
  if (area_ && !changed.empty())
    area_->UpdatePixels(QRect(
        changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top));
}

void QtGraphics::Repaint() {
  graphics_.canvas.Repaint(graphics_.state.keepScreen.load() != 0);
  Update();
}

}  // namespace zx
