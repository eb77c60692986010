/*
 * Makes image pixels only on demand: Resize and Repaint drop them, and Whitened fills them in at
 * the next drawing or read. The shared_ flag decides which image window() yields. MarkChanged
 * gathers the dirty area under its caller's lock, until TakeChanged empties it and lets the next
 * change be told.
 */
#include "graphics/canvas.h"

#include <utility>

namespace zx {

void Canvas::Resize(int width, int height) {
  std::lock_guard lock(mutex_);
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  surface_.width = width_;
  surface_.height = height_;
  surface_.pixels.clear();
  window_ = Image{};
  shared_ = true;
  changed_ = {};
  told_ = false;
}

Image& Canvas::Whitened(Image& image) {
  const size_t size = static_cast<size_t>(image.width) * image.height;
  // A cleared 10 x 5 image has 0 pixels instead of 50, so it is refilled white; a drawn one is
  // left alone.
  if (image.pixels.size() != size) image.pixels.assign(size, kWhite);
  return image;
}

bool Canvas::MarkChanged(PixelRect changed) {
  changed = changed.Intersected(surface_.bounds());
  if (changed.empty()) return false;
  changed_ = changed_.United(changed);
  return !std::exchange(told_, true);
}

bool Canvas::Repaint(bool keepScreen) {
  std::lock_guard lock(mutex_);
  if (keepScreen) {
    shared_ = true;
    window_ = Image{};
  } else {
    shared_ = false;
    window_.width = surface_.width;
    window_.height = surface_.height;
    window_.pixels.clear();
  }
  return MarkChanged(surface_.bounds());
}

PixelRect Canvas::TakeChanged() {
  std::lock_guard lock(mutex_);
  told_ = false;
  return std::exchange(changed_, PixelRect{});
}

uint32_t Canvas::WindowPixel(int x, int y) const {
  std::lock_guard lock(mutex_);
  const Image& image = window();
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 0xFFFFFFFF;
  return image.Row(y)[x];
}

Image Canvas::WindowCopy() const {
  std::lock_guard lock(mutex_);
  return window();
}

}  // namespace zx
