#include "graphics/bmp.h"

#include <bit>

namespace zx {
namespace {

uint32_t Le16(std::span<const uint8_t> b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8;
}
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// A component under a mask, widened (or narrowed) to 8 bits.
uint32_t Component(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  // The mask's span, gaps included: a mask with holes in it reads garbage,
  // but never more than 8 bits of it.
  int width = std::bit_width(mask >> shift);
  uint32_t v = (value & mask) >> shift;
  if (width >= 8) return v >> (width - 8);
  // Repeat the bits to fill 8, so that all ones stay all ones.
  uint32_t out = 0;
  for (int filled = 0; filled < 8; filled += width) out = (out << width) | v;
  return out >> (((8 + width - 1) / width) * width - 8);
}

}  // namespace

bool BmpView::Parse(std::span<const uint8_t> file) {
  constexpr size_t kFileHeader = 14;
  if (file.size() < kFileHeader + 12 || file[0] != 'B' || file[1] != 'M') return false;
  size_t offset = Le32(file, 10);
  size_t infoSize = Le32(file, kFileHeader);
  if (infoSize < 12 || kFileHeader + infoSize > file.size()) return false;
  int64_t width, height;
  uint32_t planes, compression = 0, colours = 0;
  size_t paletteEntry = 4;
  if (infoSize == 12) {  // the old core header: 16-bit sizes, 3-byte palette entries
    width = Le16(file, kFileHeader + 4);
    height = static_cast<int16_t>(Le16(file, kFileHeader + 6));
    planes = Le16(file, kFileHeader + 8);
    bits_ = static_cast<int>(Le16(file, kFileHeader + 10));
    paletteEntry = 3;
  } else {
    if (infoSize < 40) return false;
    width = static_cast<int32_t>(Le32(file, kFileHeader + 4));
    height = static_cast<int32_t>(Le32(file, kFileHeader + 8));
    planes = Le16(file, kFileHeader + 12);
    bits_ = static_cast<int>(Le16(file, kFileHeader + 14));
    compression = Le32(file, kFileHeader + 16);
    colours = Le32(file, kFileHeader + 32);
  }
  if (planes != 1 || width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
    return false;
  topDown_ = height < 0;
  height = topDown_ ? -height : height;

  constexpr uint32_t kRgb = 0, kBitFields = 3;
  if (compression == kBitFields && (bits_ == 16 || bits_ == 32)) {
    // The masks follow the 40-byte header, or are part of a longer one.
    size_t at = kFileHeader + 40;
    if (at + 12 > file.size()) return false;
    for (int i = 0; i < 3; ++i) masks_[i] = Le32(file, at + 4 * static_cast<size_t>(i));
  } else if (compression == kRgb) {
    if (bits_ == 16) {
      masks_[0] = 0x7C00, masks_[1] = 0x03E0, masks_[2] = 0x001F;
    } else {
      masks_[0] = 0xFF0000, masks_[1] = 0x00FF00, masks_[2] = 0x0000FF;
    }
  } else {
    return false;  // run-length and other compressions are not read
  }

  if (bits_ <= 8) {
    size_t count = colours ? colours : size_t{1} << bits_;
    if (count > 256) return false;
    size_t at = kFileHeader + infoSize;
    if (at + count * paletteEntry > file.size()) return false;
    palette_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      size_t e = at + i * paletteEntry;
      palette_[i] = uint32_t{file[e + 2]} << 16 | uint32_t{file[e + 1]} << 8 | file[e];
    }
  }

  // Every row must be there: a file that claims more than it holds is no
  // bitmap.
  stride_ = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits_) + 31) / 32) * 4;
  if (offset > file.size() || static_cast<uint64_t>(height) > (file.size() - offset) / stride_)
    return false;
  file_ = file;
  pixels_ = offset;
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
  return true;
}

uint32_t BmpView::Pixel(int x, int y) const {
  size_t row = static_cast<size_t>(topDown_ ? y : height_ - 1 - y);
  const uint8_t* p = file_.data() + pixels_ + row * stride_;
  auto ux = static_cast<size_t>(x);
  switch (bits_) {
    case 1:
    case 4:
    case 8: {
      size_t bit = ux * static_cast<size_t>(bits_);
      uint32_t index = (p[bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
      return index < palette_.size() ? palette_[index] : 0;
    }
    case 16:
    case 32: {
      uint32_t v = bits_ == 16 ? Le16(file_, pixels_ + row * stride_ + ux * 2)
                               : Le32(file_, pixels_ + row * stride_ + ux * 4);
      return Component(v, masks_[0]) << 16 | Component(v, masks_[1]) << 8 | Component(v, masks_[2]);
    }
    default:  // 24
      return uint32_t{p[ux * 3 + 2]} << 16 | uint32_t{p[ux * 3 + 1]} << 8 | p[ux * 3];
  }
}

}  // namespace zx
