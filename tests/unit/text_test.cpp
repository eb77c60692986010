// Text as the builtins draw it, read back from the window image: opaque
// cells at (x, y), the height rules, rotation about the top-left corner,
// underline and strike-out, the font builtins' interplay, and the faces
// that the device's names find.
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "builtin_fixture.h"
#include "graphics/graphics.h"

namespace zx {
namespace {

using libtest::I;

constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000;

class TextDrawing : public libtest::BuiltinFixture {
 protected:
  TextDrawing() { graphics().canvas.Resize(240, 160); }
  Graphics& graphics() { return run.services.graphics; }

  void Colours() {
    Call("setbkcolor", {I(0), I(0), I(255)});
    Call("settextcolor", {I(255), I(0), I(0)});
  }
  void Text(int x, int y, const char16_t* text) { Call("text", {I(x), I(y), text}); }
  void Font(const char16_t* face, int height, int width = 0, int weight = 400, int italic = 0,
            int underline = 0, int strikeOut = 0) {
    Call("setfontattr",
         {face, I(italic), I(underline), I(strikeOut), I(weight), I(width), I(height)});
  }

  // Where the pixels of these colours are, and how many there are.
  struct Found {
    PixelRect box;
    int count = 0;
  };
  Found Find(std::initializer_list<uint32_t> colours) {
    Image image = graphics().canvas.WindowCopy();
    Found f;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        if (std::find(colours.begin(), colours.end(), image.Row(y)[x]) != colours.end()) {
          f.box = f.box.United({x, y, x + 1, y + 1});
          ++f.count;
        }
    return f;
  }
  // Rows of the window image where at least `least` pixels are red.
  std::vector<int> RedRows(int least) {
    Image image = graphics().canvas.WindowCopy();
    std::vector<int> rows;
    for (int y = 0; y < image.height; ++y)
      if (std::count(image.Row(y), image.Row(y) + image.width, kRed) >= least) rows.push_back(y);
    return rows;
  }
  int64_t WidthOf(const char16_t* text) { return graphics().CurrentFont()->Width(text); }
  int CellHeight() { return graphics().CurrentFont()->cellHeight(); }
};

// The device's own font before any font builtin: black on white cells.
TEST_F(TextDrawing, DefaultsAreBlackOnWhiteCells) {
  Call("clearg", {});
  Call("setpenattr", {I(kPenNull), I(1), I(0), I(0), I(0)});
  Call("setbrushattr", {I(0), I(255), I(0)});
  Call("rect", {I(0), I(0), I(241), I(161)});  // a green page, to see the cells on
  Text(10, 20, u"Hello");
  Found cells = Find({kWhite, 0});
  EXPECT_EQ(cells.box, (PixelRect{10, 20, 10 + static_cast<int>(WidthOf(u"Hello")), 20 + 13}));
  EXPECT_GT(Find({0}).count, 20);
}

TEST_F(TextDrawing, CellsAreOpaqueAndStartAtXY) {
  Colours();
  Font(u"arial", 20);
  Text(30, 40, u"Zendrix");
  Found cells = Find({kBlue, kRed});
  EXPECT_EQ(CellHeight(), 20);
  EXPECT_EQ(cells.box, (PixelRect{30, 40, 30 + static_cast<int>(WidthOf(u"Zendrix")), 60}));
  EXPECT_EQ(cells.count, (cells.box.right - cells.box.left) * 20);  // every cell pixel
  Found ink = Find({kRed});
  EXPECT_GT(ink.count, 60);
  // Nothing else was touched.
  EXPECT_EQ(Find({kWhite}).count, 240 * 160 - cells.count);
}

// Positive heights are the cell, negative the characters (the cell is
// taller), 0 the face's own; a width stretches the characters.
TEST_F(TextDrawing, HeightAndWidthRules) {
  Font(u"arial", 24);
  EXPECT_EQ(CellHeight(), 24);
  int64_t normal = WidthOf(u"mmmm");
  Font(u"arial", -24);
  EXPECT_GT(CellHeight(), 24);
  EXPECT_LT(CellHeight(), 32);
  Font(u"arial", 0);
  EXPECT_GT(CellHeight(), 8);
  EXPECT_LT(CellHeight(), 24);
  Font(u"arial", 24, 24);
  EXPECT_EQ(CellHeight(), 24);
  EXPECT_GT(WidthOf(u"mmmm"), normal * 3 / 2);
  Font(u"arial", 24, 0, 700);
  EXPECT_GT(WidthOf(u"mmmm"), normal);  // bold is wider
  // Absurd sizes make a font of bounded size, not a failure.
  Font(u"arial", 2147483647, -2147483647 - 1);
  EXPECT_LE(CellHeight(), 4096);
  Text(0, 0, u"W");
  EXPECT_TRUE(run.console.boxes.empty());
}

// Escapement turns the text counter-clockwise about its top-left corner.
TEST_F(TextDrawing, RotationIsAboutTheTopLeftCorner) {
  Colours();
  Font(u"arial", 20);
  int64_t width = WidthOf(u"Rotated");
  struct Row {
    int angle;
    PixelRect expected;  // the cells' box, give or take a pixel
  } rows[] = {
      {900, {120, 80 - static_cast<int>(width), 140, 80}},
      {1800, {120 - static_cast<int>(width), 60, 120, 80}},
      {2700, {100, 80, 120, 80 + static_cast<int>(width)}},
      {3600, {120, 80, 120 + static_cast<int>(width), 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.angle);
    Call("clearg", {});
    Call("settextangle", {I(row.angle)});
    Text(120, 80, u"Rotated");
    PixelRect box = Find({kBlue, kRed}).box;
    EXPECT_NEAR(box.left, row.expected.left, 1);
    EXPECT_NEAR(box.top, row.expected.top, 1);
    EXPECT_NEAR(box.right, row.expected.right, 1);
    EXPECT_NEAR(box.bottom, row.expected.bottom, 1);
    EXPECT_GT(Find({kRed}).count, 60);
  }
  // 45 degrees: corners stay near where the rotation puts them.
  Call("clearg", {});
  Call("settextangle", {I(450)});
  Text(60, 120, u"Rotated");
  PixelRect box = Find({kBlue, kRed}).box;
  EXPECT_NEAR(box.left, 60, 1);
  EXPECT_NEAR(box.bottom, 120 + 20 * 0.7071, 2);
  EXPECT_NEAR(box.top, 120 - width * 0.7071, 2);
}

// Spaces have no ink: what is red is the lines alone.
TEST_F(TextDrawing, UnderlineAndStrikeOutSpanTheText) {
  Colours();
  Font(u"arial", 30, 0, 400, 0, 1, 0);
  Text(10, 10, u"      ");
  int width = static_cast<int>(WidthOf(u"      "));
  std::vector<int> under = RedRows(width);
  ASSERT_FALSE(under.empty());
  EXPECT_GE(under.front(), 10 + graphics().CurrentFont()->ascent());  // below the baseline
  EXPECT_LT(under.back(), 40);
  EXPECT_EQ(Find({kRed}).count, width * static_cast<int>(under.size()));

  Call("clearg", {});
  Font(u"arial", 30, 0, 400, 0, 0, 1);
  Text(10, 10, u"      ");
  std::vector<int> strike = RedRows(width);
  ASSERT_FALSE(strike.empty());
  EXPECT_LT(strike.back(), 10 + graphics().CurrentFont()->ascent());  // above it
  EXPECT_GT(strike.front(), 10 + 5);

  Call("clearg", {});
  Font(u"arial", 30);
  Text(10, 10, u"      ");
  EXPECT_EQ(Find({kRed}).count, 0);
}

// settextdefault makes the font of the default description and keeps the
// current one, which a later settextangle builds on.
TEST_F(TextDrawing, DefaultAndAngleBuildOnTheirDescriptions) {
  Font(u"courier new", 30);
  EXPECT_EQ(CellHeight(), 30);
  Call("settextdefault", {});
  EXPECT_EQ(CellHeight(), 18);
  EXPECT_EQ(graphics().state.currentFont.height, 30);
  Call("settextangle", {I(0)});
  EXPECT_EQ(CellHeight(), 30);
  EXPECT_EQ(graphics().state.currentFont.face, u"courier new");
  // A face name longer than a description holds keeps its first 31.
  Font(u"an exceedingly long face name that goes on", 12);
  EXPECT_EQ(graphics().state.currentFont.face, u"an exceedingly long face name t");
}

// Before any setfontattr the current description is all zero: the angle
// rotates a font of the system's choosing.
TEST_F(TextDrawing, AngleBeforeAnyFont) {
  Colours();
  Call("settextangle", {I(900)});
  EXPECT_EQ(graphics().state.currentFont.escapement, 900);
  EXPECT_EQ(graphics().state.currentFont.face, u"");
  Text(100, 100, u"Up");
  PixelRect box = Find({kBlue, kRed}).box;
  EXPECT_NEAR(box.bottom, 100, 1);
  EXPECT_GT(box.bottom - box.top, box.right - box.left);
}

// The device's common faces find their metric-compatible faces, so text
// measures as it did.
TEST(Fonts, DeviceFacesFindMetricCompatibleFaces) {
  FontLibrary fonts;
  struct Row {
    const char16_t* face;
    const char* file;
  } rows[] = {
      {u"arial", "LiberationSans"},
      {u"Arial", "LiberationSans"},
      {u"Times New Roman", "LiberationSerif"},
      {u"Courier New", "LiberationMono"},
  };
  for (const Row& row : rows) {
    FontDescription d;
    d.face = row.face;
    d.height = 16;
    std::unique_ptr<Font> font = fonts.Create(d);
    ASSERT_TRUE(font);
    EXPECT_NE(font->file().find(row.file), std::string::npos) << font->file();
  }
  // The device's own face, and the system's choice (no name), where Tahoma
  // itself is missing: the face that measures closest.
  for (const char16_t* face : {u"Tahoma", u""}) {
    FontDescription d;
    d.face = face;
    std::unique_ptr<Font> font = fonts.Create(d);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->file().find("LiberationSans") != std::string::npos ||
                font->file().find("ahoma") != std::string::npos)
        << font->file();
  }
  // Arial's widths at 2048 units per em, 11 pixels per em: "i" 455, "W"
  // 1933 units round to 2 and 10 pixels.
  FontDescription d;
  d.face = u"arial";
  d.height = -11;
  std::unique_ptr<Font> font = fonts.Create(d);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->Width(u"i"), 2);
  EXPECT_EQ(font->Width(u"W"), 10);
}

TEST(Fonts, CodePointsOfUtf16) {
  EXPECT_EQ(CodePoints(u"a\U0001F600b"), U"a\U0001F600b");
  std::u16string lone = {u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  EXPECT_EQ(CodePoints(lone), U"a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace zx
