#include "graphics/canvas.h"

#include <utility>

namespace zx {

void Canvas::Resize(int width, int height) {
  std::lock_guard lock(mutex_);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  for (Image* image : {&window_, &surface_}) {
    image->width = width_;
    image->height = height_;
    image->pixels.assign(static_cast<size_t>(width_) * height_, kWhite);
  }
  changed_ = {};
  told_ = false;
}

bool Canvas::MarkChanged(PixelRect changed) {
  changed = changed.Intersected(window_.bounds());
  if (changed.empty()) return false;
  changed_ = changed_.United(changed);
  return !std::exchange(told_, true);
}

bool Canvas::Repaint(bool keepScreen) {
  std::lock_guard lock(mutex_);
  if (keepScreen)
    window_.pixels = surface_.pixels;
  else
    window_.Fill(kWhite);
  return MarkChanged(window_.bounds());
}

PixelRect Canvas::TakeChanged() {
  std::lock_guard lock(mutex_);
  told_ = false;
  return std::exchange(changed_, PixelRect{});
}

uint32_t Canvas::WindowPixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  if (x < 0 || y < 0 || x >= window_.width || y >= window_.height) return 0xFFFFFFFF;
  return window_.Row(y)[x];
}

Image Canvas::WindowCopy() const {
  std::lock_guard lock(mutex_);
  return window_;
}

}  // namespace zx
