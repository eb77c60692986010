// The drawing area: the emulated screen in the main window. It shows the
// window image at the screen's size times the zoom, in whole pixels, and is
// where the pen touches (the input recorder reads its zoom).
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

#include "graphics/canvas.h"

namespace zx {

class DrawingArea : public QWidget {
 public:
  DrawingArea(int width, int height, int zoom, QWidget* parent = nullptr);

  // What the area shows: the window image (white without one).
  void SetCanvas(const Canvas* canvas);
  int zoom() const { return zoom_; }
  // These device pixels changed: shown at the next paint.
  void UpdatePixels(QRect device);
  // The device's WM_PAINT: the window image shows the surface again (or
  // white after keepscreen_off), through `onRepaint`.
  void RepaintSurface() {
    if (onRepaint) onRepaint();
    update();
  }
  std::function<void()> onRepaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The device's message loop did no dialog navigation: Tab is a key for
  // the applet, here and in the main window, and never moves the focus
  // (the applet's controls move it among themselves).
  bool focusNextPrevChild(bool) override { return false; }

 private:
  const Canvas* canvas_ = nullptr;
  int zoom_;
};

}  // namespace zx
