// Text as the device drew it: a font from a font description, each
// character in its cell, the cells filled with the background colour, the
// whole rotated about its top-left corner by the description's escapement.
// Faces come from fontconfig ("arial" finds its metric-compatible face) and
// are drawn by FreeType without antialiasing, so console mode and a window
// give the same pixels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/raster.h"

// FreeType's handles, without its headers.
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct FT_SizeRec_;

namespace zx {

// The font description of the device (a LOGFONTW): sizes in pixels, the
// escapement in tenths of a degree counter-clockwise.
struct FontDescription {
  int32_t height = 0;  // > 0: the cell's height; < 0: the characters'; 0: the face's own
  int32_t width = 0;   // the average character's width; 0: the face's own
  int32_t escapement = 0;
  int32_t orientation = 0;
  int32_t weight = 0;  // 400 normal, 700 bold; 0: normal
  uint8_t italic = 0;
  uint8_t underline = 0;
  uint8_t strikeOut = 0;
  uint8_t charSet = 0;
  uint8_t outPrecision = 0;
  uint8_t clipPrecision = 0;
  uint8_t quality = 0;
  uint8_t pitchAndFamily = 0;
  std::u16string face;  // at most 31 characters
  bool operator==(const FontDescription&) const = default;
};

// What one text looks like on the screen.
struct TextPixels {
  Spans cells;  // the character cells, in the background colour
  Spans ink;    // the characters, underline and strike-out, in the text colour
};

class FontLibrary;

// A face at a size, with its rotation, ready to draw. Used on one thread.
class Font {
 public:
  // Fonts come from a FontLibrary only.
  class Key {
    Key() = default;
    friend class FontLibrary;
  };
  explicit Font(Key) {}
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The text with its cells' top-left corner at (x, y).
  TextPixels Draw(int32_t x, int32_t y, std::u16string_view text, PixelRect clip);

  int cellHeight() const { return ascent_ + descent_; }
  int ascent() const { return ascent_; }
  // The width of a text's cells, unrotated.
  int64_t Width(std::u16string_view text);
  const std::string& file() const { return file_; }

 private:
  friend class FontLibrary;
  struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0;  // the bitmap, from the pen position, y up
    int advance = 0;                             // whole pixels along the baseline
    std::vector<uint8_t> bits;                   // one bit per pixel, rows padded to bytes
  };
  const Glyph& GlyphOf(char32_t c);

  FT_FaceRec_* face_ = nullptr;  // shared with the library
  FT_SizeRec_* size_ = nullptr;  // this font's own
  std::string file_;
  int ascent_ = 0;
  int descent_ = 0;
  double angle_ = 0;  // radians, counter-clockwise
  bool emboldened_ = false;
  bool obliqued_ = false;
  bool underline_ = false;
  bool strikeOut_ = false;
  int underlinePosition_ = 0;  // below the baseline, pixels
  int underlineThickness_ = 1;
  int strikePosition_ = 0;  // above the baseline, pixels
  int strikeThickness_ = 1;
  std::map<char32_t, Glyph> glyphs_;
};

// The fonts of a run: FreeType and fontconfig, and the faces opened so far.
// Used on the applet thread only.
class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // A font for the description, or null when none can be made.
  std::unique_ptr<Font> Create(const FontDescription& description);

 private:
  bool Start();
  FT_FaceRec_* OpenFace(const std::string& file, int index);

  FT_LibraryRec_* library_ = nullptr;
  bool started_ = false;
  bool broken_ = false;
  std::map<std::pair<std::string, int>, FT_FaceRec_*> faces_;  // by file and index
};

// The device's own font, which text uses before any font builtin.
FontDescription DeviceDefaultFont();

// UTF-16 to code points: a surrogate pair is one; a lone half is U+FFFD.
std::u32string CodePoints(std::u16string_view text);

}  // namespace zx
