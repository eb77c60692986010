#include "graphics/qt/qt_graphics.h"

#include "input/messages.h"

namespace zx {

void QtGraphics::SetWindow(MainWindow* window) {
  if (window_) window_->drawingArea()->onRepaint = nullptr;
  window_ = window;
  if (!window) return;
  window->drawingArea()->SetCanvas(&graphics_.canvas);
  window->drawingArea()->onRepaint = [this] { Repaint(); };
}

void QtGraphics::WindowChanged() {
  ui_.Post(kShellUpdateWindow, [this] { Update(); });
}

void QtGraphics::Update() {
  PixelRect changed = graphics_.canvas.TakeChanged();
  if (window_ && !changed.empty())
    window_->drawingArea()->UpdatePixels(QRect(
        changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top));
}

void QtGraphics::Repaint() {
  graphics_.canvas.Repaint(graphics_.state.keepScreen.load() != 0);
  Update();
}

}  // namespace zx
