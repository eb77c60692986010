/*
 * Paints a canvas image enlarged by a whole-number zoom. UpdatePixels scales changed device pixels
 * up to widget coordinates, and paintEvent maps the exposed rectangle back down to find which
 * image pixels to draw.
 */
#include "graphics/qt/drawing_area.h"

#include <QPaintEvent>
#include <QPainter>

namespace zx {

DrawingArea::DrawingArea(int width, int height, int zoom, QWidget* parent)
    : QWidget(parent), zoom_(zoom) {
  setFixedSize(width * zoom, height * zoom);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName("drawingArea");
}

void DrawingArea::SetCanvas(const Canvas* canvas) {
  canvas_ = canvas;
  update();
}

void DrawingArea::UpdatePixels(QRect device) {
  update(QRect(device.x() * zoom_, device.y() * zoom_, device.width() * zoom_,
               device.height() * zoom_));
}

void DrawingArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QRect target = event->rect();
  if (!canvas_) {
    painter.fillRect(target, Qt::white);
    return;
  }
  // Whole pixels: each device pixel becomes a zoom-by-zoom square, also on
  // a screen with more than one pixel per point.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // Division rounds down, so the two extra pixels cover squares cut at either edge. At zoom 3, a
  // target at x 2 of width 2 touches device pixels 0 and 1: start 0, width 0 + 2.
  QRect source(target.x() / zoom_, target.y() / zoom_, target.width() / zoom_ + 2,
               target.height() / zoom_ + 2);
  canvas_->Look([&](const Image& image) {
    source = source.intersected(QRect(0, 0, image.width, image.height));
    if (source.isEmpty()) return;
    // The QImage borrows the pixels without copying, so it is drawn inside the callback.
    QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32);
    painter.drawImage(QRect(source.x() * zoom_, source.y() * zoom_, source.width() * zoom_,
                            source.height() * zoom_),
                      view, source);
  });
}

}  // namespace zx
