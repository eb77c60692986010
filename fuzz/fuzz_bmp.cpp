// Bitmap files of any shape: a file the view accepts has every pixel
// readable within its bytes, each a 0x00RRGGBB.
#include <span>

#include "fuzz_support.h"
#include "graphics/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx::BmpView view;
  if (!view.Parse(std::span<const uint8_t>(data, size))) return 0;
  const int w = view.width(), h = view.height();
  if (w <= 0 || h <= 0) zx::fuzz::Fail("an accepted bitmap has no pixels");
  auto look = [&](int x, int y) {
    if (view.Pixel(x, y) > 0xFFFFFFu) zx::fuzz::Fail("a pixel of more than 24 bits");
  };
  // Every pixel of a small image; the edges and a diagonal of a big one.
  if (uint64_t(w) * uint64_t(h) <= 4096) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) look(x, y);
    return 0;
  }
  for (int i = 0; i < 64; ++i) {
    int x = int(int64_t(w - 1) * i / 63), y = int(int64_t(h - 1) * i / 63);
    look(x, y);
    look(x, 0);
    look(x, h - 1);
    look(0, y);
    look(w - 1, y);
  }
  return 0;
}
