// The two images of the drawing area, as the device had them: the window
// image (what the main window shows) and the surface (the off-screen copy
// that a repaint restores). Both are the emulated screen's size, pixels
// 0x00RRGGBB, rows top to bottom.
//
// The applet thread draws into both; the UI thread shows the window image.
// One lock guards both images, held for one drawing at a time and for one
// look of the UI thread, so a drawing is never shown half done and the UI
// thread never waits long. The area a drawing changed in the window image
// accumulates until the UI thread takes it.
//
// As every drawing goes to both images alike, they differ only after a
// repaint with the keep-screen flag 0 made the window white. Until then
// they are one image, drawn once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zx {

// A device colour, 0x00BBGGRR, made from three integers by their low bytes.
inline uint32_t DeviceColour(int32_t r, int32_t g, int32_t b) {
  return (uint32_t(r) & 0xFF) | (uint32_t(g) & 0xFF) << 8 | (uint32_t(b) & 0xFF) << 16;
}
// The same colour as an image pixel, 0x00RRGGBB.
inline uint32_t PixelOf(uint32_t deviceColour) {
  return (deviceColour & 0xFF) << 16 | (deviceColour & 0xFF00) | (deviceColour >> 16 & 0xFF);
}
inline constexpr uint32_t kWhite = 0xFFFFFF;

// A rectangle of pixels, right and bottom excluded.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  PixelRect United(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
            std::max(bottom, o.bottom)};
  }
  PixelRect Intersected(const PixelRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  }
  bool operator==(const PixelRect&) const = default;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
  PixelRect bounds() const { return {0, 0, width, height}; }
  void Fill(uint32_t pixel) { std::fill(pixels.begin(), pixels.end(), pixel); }
};

class Canvas {
 public:
  // Both images at this size, white.
  void Resize(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Draws with the lock held: `paint(Image&)` for the window image and
  // then the surface (once while they are the same). `changed` is where
  // the window image may have changed (clipped here). True when the UI
  // thread has not yet been told of an earlier change: the caller then
  // tells it once.
  template <typename Paint>
  bool Draw(PixelRect changed, Paint paint) {
    std::lock_guard lock(mutex_);
    if (!shared_) paint(Whitened(window_));
    paint(Whitened(surface_));
    return MarkChanged(changed);
  }

  // A repaint after exposure: the window image shows the surface again, or
  // white when the keep-screen flag is 0. True as Draw.
  bool Repaint(bool keepScreen);

  // The window image's pixel at (x, y), or 0xFFFFFFFF outside it (the
  // platform's invalid colour).
  uint32_t WindowPixel(int x, int y) const;

  // The area of the window image changed since the UI thread last took
  // it, which is then forgotten: the next drawing tells the UI thread again.
  PixelRect TakeChanged();
  // The UI thread's look at the window image: `look(const Image& window)`
  // with the lock held.
  template <typename F>
  void Look(F look) const {
    std::lock_guard lock(mutex_);
    look(window());
  }

  // A copy of the window image (--screenshot).
  Image WindowCopy() const;

 private:
  bool MarkChanged(PixelRect changed);
  // An image is white until drawn on, and its pixels are only made then or
  // when it is first looked at: a console run that never draws does not
  // touch the screen's 600 KB, which were a third of its start's page faults.
  static Image& Whitened(Image& image);
  const Image& window() const { return Whitened(shared_ ? surface_ : window_); }

  mutable std::mutex mutex_;
  int width_ = 0;
  int height_ = 0;
  mutable Image window_;  // while not shared_
  mutable Image surface_;
  bool shared_ = true;
  PixelRect changed_;
  bool told_ = false;
};

}  // namespace zx
