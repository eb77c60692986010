// Bitmap files broken in every way a byte can break them: each good
// fixture cut short at every length and with every header byte set to
// values that matter. Whatever Parse accepts must be readable whole
// (the sanitizers watch every read); nothing may be accepted that claims
// more pixels than the file holds.
#include "graphics/bmp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace zx {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads every pixel of what was accepted; true if it parsed.
bool ParseAndRead(const std::vector<uint8_t>& bytes) {
  BmpView view;
  if (!view.Parse(bytes)) return false;
  EXPECT_GT(view.width(), 0);
  EXPECT_GT(view.height(), 0);
  // A picture can hold no more pixels than its file has bits.
  EXPECT_LE(uint64_t(view.width()) * uint64_t(view.height()), uint64_t(bytes.size()) * 8);
  uint32_t all = 0;
  for (int y = 0; y < view.height(); ++y)
    for (int x = 0; x < view.width(); ++x) all |= view.Pixel(x, y);
  EXPECT_EQ(all & 0xFF000000u, 0u);
  return true;
}

TEST(Bmp, EveryTruncationAndHeaderByte) {
  fs::path folder = fs::path(ZX_TESTS_DIR) / "fixtures" / "bmp";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".bmp") continue;
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<uint8_t> good = Slurp(entry.path());
    bool bad = entry.path().filename().string().rfind("bad-", 0) == 0;
    EXPECT_EQ(ParseAndRead(good), !bad);
    ++files;
    for (size_t n = 0; n < good.size(); ++n)
      ParseAndRead(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(n)));
    size_t header = std::min<size_t>(good.size(), 14 + 124 + 12);
    for (size_t at = 0; at < header; ++at)
      for (uint8_t value : {0x00, 0x01, 0x03, 0x08, 0x10, 0x20, 0x7F, 0x80, 0xFF}) {
        std::vector<uint8_t> changed = good;
        changed[at] = value;
        ParseAndRead(changed);
      }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
}  // namespace zx
