// Device-independent bitmap files, read in place: 1, 4, 8, 16, 24 and 32
// bits per pixel, bottom-up and top-down, with palettes, uncompressed or
// with bit-field masks. Nothing is decoded that is not looked at, and a
// file that is not such a bitmap (missing, truncated, malformed, claiming
// more than its bytes hold) is refused whole: reading never goes past the
// file's bytes, and nothing is allocated beyond them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zx {

class BmpView {
 public:
  // False when `file` is not a bitmap this view can read; the bytes must
  // outlive the view.
  bool Parse(std::span<const uint8_t> file);

  int width() const { return width_; }
  int height() const { return height_; }
  // The pixel at (x, y) from the top-left, 0x00RRGGBB; (x, y) inside.
  uint32_t Pixel(int x, int y) const;

 private:
  std::span<const uint8_t> file_;
  int width_ = 0;
  int height_ = 0;
  int bits_ = 0;
  bool topDown_ = false;
  size_t pixels_ = 0;  // where the rows begin
  size_t stride_ = 0;
  std::vector<uint32_t> palette_;
  uint32_t masks_[3] = {};  // red, green, blue
};

}  // namespace zx
