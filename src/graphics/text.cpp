#include "graphics/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/shared_library.h"
#include "vm/value.h"

namespace zx {
namespace {

SharedLibrary freetype("libfreetype.so.6");
ZX_SHARED_FUNCTION(freetype, FT_Activate_Size);
ZX_SHARED_FUNCTION(freetype, FT_Done_Face);
ZX_SHARED_FUNCTION(freetype, FT_Done_FreeType);
ZX_SHARED_FUNCTION(freetype, FT_Done_Size);
ZX_SHARED_FUNCTION(freetype, FT_Get_Char_Index);
ZX_SHARED_FUNCTION(freetype, FT_Get_Sfnt_Table);
ZX_SHARED_FUNCTION(freetype, FT_Init_FreeType);
ZX_SHARED_FUNCTION(freetype, FT_Load_Glyph);
ZX_SHARED_FUNCTION(freetype, FT_Matrix_Multiply);
ZX_SHARED_FUNCTION(freetype, FT_New_Face);
ZX_SHARED_FUNCTION(freetype, FT_New_Size);
ZX_SHARED_FUNCTION(freetype, FT_Outline_Embolden);
ZX_SHARED_FUNCTION(freetype, FT_Render_Glyph);
ZX_SHARED_FUNCTION(freetype, FT_Request_Size);
ZX_SHARED_FUNCTION(freetype, FT_Select_Charmap);
ZX_SHARED_FUNCTION(freetype, FT_Set_Transform);

SharedLibrary fontconfig("libfontconfig.so.1");
ZX_SHARED_FUNCTION(fontconfig, FcConfigSubstitute);
ZX_SHARED_FUNCTION(fontconfig, FcDefaultSubstitute);
ZX_SHARED_FUNCTION(fontconfig, FcFontMatch);
ZX_SHARED_FUNCTION(fontconfig, FcInit);
ZX_SHARED_FUNCTION(fontconfig, FcPatternAddInteger);
ZX_SHARED_FUNCTION(fontconfig, FcPatternAddString);
ZX_SHARED_FUNCTION(fontconfig, FcPatternCreate);
ZX_SHARED_FUNCTION(fontconfig, FcPatternDestroy);
ZX_SHARED_FUNCTION(fontconfig, FcPatternGetInteger);
ZX_SHARED_FUNCTION(fontconfig, FcPatternGetString);
ZX_SHARED_FUNCTION(fontconfig, FcWeightFromOpenType);

// The largest character size drawn: beyond it a glyph costs more than any
// screen could show of it.
constexpr double kLargestEm = 2048;
// The glyphs a font keeps drawn; the callers hold one at a time.
constexpr size_t kGlyphsKept = 512;
// The cell height of a description whose height is 0: the face's own size.
constexpr int kDefaultCell = 16;

// FreeType's 26.6 fixed point counts 64 units to the pixel: 13.5 becomes 864.
FT_F26Dot6 To26Dot6(double v) {
  return static_cast<FT_F26Dot6>(std::lround(v * 64));
}

// The device's weights on fontconfig's scale.
int FcWeightOf(int32_t weight) {
  if (weight <= 0) return FC_WEIGHT_REGULAR;
  return FcWeightFromOpenType(std::min(weight, 1000));
}

// An empty file means that nothing was found; Create tests for it. The other defaults stand where
// the matched pattern lacks a value.
struct FaceMatch {
  std::string family, file;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
};

FaceMatch MatchFace(const std::string& family, int32_t weight, bool italic) {
  FaceMatch m;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightOf(weight));
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Fontconfig needs both substitutions before the match: the configuration's rules first, then
  // defaults for what is still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return m;
  // The strings read here belong to the match, so they are copied before it is destroyed.
  FcChar8* text = nullptr;
  if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
    m.family = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
    m.file = reinterpret_cast<const char*>(text);
  FcPatternGetInteger(match, FC_INDEX, 0, &m.index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &m.weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &m.slant);
  FcPatternDestroy(match);
  return m;
}

// Compares byte by byte without regard to case; the casts matter because tolower is undefined for
// negative char values.
bool SameFamily(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Device faces that fontconfig's own rules do not map to a face of like
// widths: the one that measures closest, where the face itself is missing.
const char* SubstituteOf(const std::string& family) {
  return SameFamily(family, "Tahoma") ? "Liberation Sans" : nullptr;
}

}  // namespace

FontDescription DeviceDefaultFont() {
  // The handheld's system font: a plain sans-serif face, 13-pixel cells.
  FontDescription d;
  d.height = 13;
  d.weight = 400;
  d.face = u"Tahoma";
  return d;
}

std::u32string CodePoints(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A pair takes two units and gives one code point: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200
    // = 0x1F600. The increment inside the sum skips the low half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      // Only the lone half is replaced; the unit after it is read again on its own.
      c = 0xFFFD;
    }
    out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------- library

FontLibrary::FontLibrary() = default;

FontLibrary::~FontLibrary() {
  for (auto& [key, face] : faces_) FT_Done_Face(face);
  if (library_) FT_Done_FreeType(library_);
}

bool FontLibrary::Start() {
  // Starting is tried once, and a failure is remembered for all later fonts.
  if (started_) return !broken_;
  started_ = true;
  // The order counts: FreeType is initialised only after both libraries have opened.
  broken_ = !freetype.Open() || !fontconfig.Open() || FT_Init_FreeType(&library_) != 0 || !FcInit();
  return !broken_;
}

// Returns a face owned by the map, which callers must not close. The index is part of the key
// because one file can hold several faces. A failure is not stored, so the next request tries the
// file again.
FT_FaceRec_* FontLibrary::OpenFace(const std::string& file, int index) {
  auto key = std::make_pair(file, index);
  if (auto it = faces_.find(key); it != faces_.end()) return it->second;
  FT_Face face = nullptr;
  if (FT_New_Face(library_, file.c_str(), index, &face) != 0) return nullptr;
  // A face without a Unicode map is still accepted if it has some other map.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 && face->num_charmaps == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  faces_[key] = face;
  return face;
}

std::unique_ptr<Font> FontLibrary::Create(const FontDescription& d) {
  if (!Start()) return nullptr;
  // The face: fontconfig's best match for the name, weight and slant; it
  // also says where a bold or italic face must be made from a plain one.
  // No name is the system's choice, the device's own face.
  std::string family = ToUtf8(d.face.substr(0, 31));
  if (family.empty()) family = "Tahoma";
  FaceMatch m = MatchFace(family, d.weight, d.italic != 0);
  // The substitute is used only when the match came back under another name, so an installed
  // Tahoma is kept.
  if (const char* alias = SubstituteOf(family); alias && !SameFamily(m.family, family))
    m = MatchFace(alias, d.weight, d.italic != 0);
  // Taken after the second match, so weight and slant describe the face really found; the tests
  // for made-up bold and italic below rely on that.
  const std::string& file = m.file;
  int index = m.index, weight = m.weight, slant = m.slant;
  FT_Face face = file.empty() ? nullptr : OpenFace(file, index);
  if (!face || !FT_IS_SCALABLE(face)) return nullptr;

  auto font = std::make_unique<Font>(Font::Key());
  font->face_ = face;
  font->file_ = file;
  // The face is shared, so each font has a size object of its own. It must be active before
  // FT_Request_Size, which changes the face's active size.
  if (FT_New_Size(face, &font->size_) != 0) return nullptr;
  FT_Activate_Size(font->size_);

  // The cell: the face's ascent and descent as the device measured them.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double upem = face->units_per_EM ? face->units_per_EM : 1000;
  // The face's own descender is negative below the baseline, hence the minus; both values are used
  // as positive distances.
  double ascender = os2 && os2->usWinAscent ? os2->usWinAscent : face->ascender;
  double descender = os2 && os2->usWinDescent ? os2->usWinDescent : -face->descender;
  if (ascender + descender <= 0) {
    ascender = upem * 0.8;
    descender = upem * 0.2;
  }
  double cellPerEm = (ascender + descender) / upem;
  double em;
  // With 2048 units per em, ascent 1854 and descent 434, a cell is 1.117 em. Height 16 gives an em
  // of 14.32, ascent 13 and descent 3; height -16 gives an em of 16, ascent 14 and descent 4.
  if (d.height > 0)
    em = d.height / cellPerEm;
  else if (d.height < 0)
    em = -double(d.height);
  else
    em = kDefaultCell / cellPerEm;
  em = std::clamp(em, 1.0, kLargestEm);
  // Computed again because the clamp may have changed the em: a huge height ends at the cell of
  // the largest em, not at the height asked for.
  double cell = d.height > 0 ? std::min<double>(d.height, em * cellPerEm) : em * cellPerEm;
  font->ascent_ = static_cast<int>(std::lround(cell * ascender / (ascender + descender)));
  // The descent is what the ascent leaves of the rounded cell, so the two add up to it, except
  // where the one-pixel minimum applies.
  font->descent_ = std::max(1, static_cast<int>(std::lround(cell)) - font->ascent_);

  // Wider or narrower characters stretch the face across.
  double xEm = em;
  // Only the horizontal em changes. An average of 904 units in 2048 is 0.441 em, so width 8 asks
  // for 18.1 pixels across. The sign is ignored.
  if (d.width != 0) {
    double average = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth / upem : 0.5;
    xEm = std::clamp(std::abs(double(d.width)) / average, 1.0, kLargestEm);
  }
  // Zero resolutions make FreeType read the two sizes as pixels.
  FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_NOMINAL, To26Dot6(xEm), To26Dot6(em), 0, 0};
  if (FT_Request_Size(face, &request) != 0) return nullptr;

  font->angle_ = double(d.escapement) / 10 * M_PI / 180;
  // Strokes are thickened only when bold was asked for and the found face is lighter than
  // demibold.
  font->emboldened_ = d.weight >= 600 && weight < FC_WEIGHT_DEMIBOLD;
  font->obliqued_ = d.italic && slant == FC_SLANT_ROMAN;
  font->underline_ = d.underline != 0;
  font->strikeOut_ = d.strikeOut != 0;
  double scale = em / upem;
  const TT_Postscript* post =
      static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  // The tables put an underline below the baseline at a negative height, so the sign is turned:
  // -217 units of 2048 at an em of 14.32 become 2 pixels down.
  font->underlinePosition_ = static_cast<int>(
      std::lround(-(post ? post->underlinePosition : face->underline_position) * scale));
  font->underlineThickness_ = std::max(
      1, static_cast<int>(
             std::lround((post ? post->underlineThickness : face->underline_thickness) * scale)));
  font->strikePosition_ =
      static_cast<int>(std::lround((os2 ? os2->yStrikeoutPosition : upem * 0.26) * scale));
  font->strikeThickness_ =
      std::max(1, static_cast<int>(std::lround((os2 ? os2->yStrikeoutSize : upem / 20) * scale)));
  return font;
}

// ---------------------------------------------------------------- font

Font::~Font() {
  // Null when Create gave up before the size was made.
  if (size_) FT_Done_Size(size_);
}

// The reference holds until a later call finds the cache full and clears it, so use one glyph
// before asking for the next.
const Font::Glyph& Font::GlyphOf(char32_t c) {
  if (auto it = glyphs_.find(c); it != glyphs_.end()) return it->second;
  // A text of every character there is must not keep them all: glyphs of
  // the largest size are half a megabyte each.
  if (glyphs_.size() >= kGlyphsKept) glyphs_.clear();
  // The entry exists before loading, so a character that fails stays cached as a blank and is not
  // tried again.
  Glyph& g = glyphs_[c];
  FT_Face face = face_;
  FT_Activate_Size(size_);
  // Whole-pixel advances along the baseline, as the device laid out text:
  // taken from the glyph unrotated.
  FT_Set_Transform(face, nullptr, nullptr);
  // A character the face lacks gives index 0, the face's missing-glyph picture.
  FT_UInt index = FT_Get_Char_Index(face, c);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) == 0) {
    // Rounds 26.6 units to the nearest pixel: 480, or 7.5 pixels, becomes 8.
    g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    if (emboldened_) g.advance += 1;
  }
  // The picture: rotated and, where no italic face exists, slanted.
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  if (obliqued_) matrix.xy = 0x0366A;  // a slant of about 12 degrees
  if (angle_ != 0) {
    auto c16 = static_cast<FT_Fixed>(std::lround(std::cos(angle_) * 0x10000));
    auto s16 = static_cast<FT_Fixed>(std::lround(std::sin(angle_) * 0x10000));
    FT_Matrix rotation{c16, -s16, s16, c16};
    // The product lands in matrix with the rotation applied last, so the slant follows the text's
    // own baseline.
    FT_Matrix_Multiply(&rotation, &matrix);
  }
  FT_Set_Transform(face, &matrix, nullptr);
  // Loaded a second time because FreeType applies the transform while loading. On failure the
  // advance is already set, so the text keeps its spacing.
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return g;
  // The strength is in 1/64 pixel: a 32nd of the character size, but at least one pixel. 48 pixels
  // per em give 96 units, or 1.5 pixels.
  if (emboldened_ && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
    FT_Outline_Embolden(&face->glyph->outline,
                        std::max<FT_Pos>(64, face->size->metrics.y_ppem * 2));
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0) return g;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return g;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.width = static_cast<int>(bitmap.width);
  g.rows = static_cast<int>(bitmap.rows);
  // Rows are packed to whole bytes, 9 pixels in 2; FreeType's pitch may be wider, so each row is
  // copied by itself. Draw must compute the same stride.
  size_t stride = (bitmap.width + 7) / 8;
  g.bits.resize(stride * bitmap.rows);
  for (unsigned row = 0; row < bitmap.rows; ++row)
    std::copy_n(bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch, stride,
                g.bits.begin() + static_cast<ptrdiff_t>(row * stride));
  return g;
}

// Advances come from unrotated glyphs, so the result does not depend on the escapement.
int64_t Font::Width(std::u16string_view text) {
  int64_t width = 0;
  for (char32_t c : CodePoints(text)) width += GlyphOf(c).advance;
  return width;
}

TextPixels Font::Draw(int32_t x, int32_t y, std::u16string_view text, PixelRect clip) {
  TextPixels out;
  std::u32string points = CodePoints(text);
  if (points.empty()) return out;
  double cosA = std::cos(angle_), sinA = std::sin(angle_);
  // Text space: u along the baseline, v downward from the cells' top; a
  // point of it on the screen, about (x, y).
  auto screen = [&](double u, double v, double* sx, double* sy) {
    *sx = x + u * cosA + v * sinA;
    *sy = y - u * sinA + v * cosA;
  };
  int64_t width = 0;
  for (char32_t c : points) width += GlyphOf(c).advance;
  // A text-space rectangle [u0, u1) x [v0, v1) as screen pixels.
  auto band = [&](double u0, double u1, double v0, double v1) {
    double corners[4][2];
    screen(u0 - 0.5, v0 - 0.5, &corners[0][0], &corners[0][1]);
    screen(u1 - 0.5, v0 - 0.5, &corners[1][0], &corners[1][1]);
    screen(u1 - 0.5, v1 - 0.5, &corners[2][0], &corners[2][1]);
    screen(u0 - 0.5, v1 - 0.5, &corners[3][0], &corners[3][1]);
    return ConvexPolygonSpans(corners, 4, clip);
  };
  out.cells = band(0, double(width), 0, double(cellHeight()));

  int64_t pen = 0;
  for (char32_t c : points) {
    const Glyph& g = GlyphOf(c);
    double ox, oy;  // the glyph's origin on the baseline, on the screen
    screen(double(pen), double(ascent_), &ox, &oy);
    // The origin is wherever the applet's x and y put it, up to the ends
    // of an int and past them by the glyph's offsets: its pixels are placed
    // in 64 bits, and only those inside the clip become spans.
    int64_t bx = std::llround(ox) + g.left;
    int64_t by = std::llround(oy) - g.top;
    size_t stride = (static_cast<size_t>(g.width) + 7) / 8;
    for (int row = 0; row < g.rows; ++row) {
      int64_t sy = by + row;
      if (sy < clip.top || sy >= clip.bottom) continue;
      const uint8_t* bits = g.bits.data() + static_cast<size_t>(row) * stride;
      for (int col = 0; col < g.width;) {
        if (!(bits[col >> 3] & (0x80 >> (col & 7)))) {
          ++col;
          continue;
        }
        int start = col;
        while (col < g.width && (bits[col >> 3] & (0x80 >> (col & 7)))) ++col;
        int64_t x0 = std::max<int64_t>(bx + start, clip.left);
        int64_t x1 = std::min<int64_t>(bx + col, clip.right);
        if (x0 < x1) out.ink.push_back({int(sy), int(x0), int(x1)});
      }
    }
    pen += g.advance;
  }
  double base = double(ascent_);
  if (underline_) {
    double v0 = base + underlinePosition_ - underlineThickness_ / 2.0;
    Spans line = band(0, double(width), std::round(v0), std::round(v0) + underlineThickness_);
    out.ink.insert(out.ink.end(), line.begin(), line.end());
  }
  if (strikeOut_) {
    double v0 = base - strikePosition_;
    Spans line = band(0, double(width), std::round(v0), std::round(v0) + strikeThickness_);
    out.ink.insert(out.ink.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace zx
