// The pixel rules of pens, brushes and shapes, shown as small pictures:
// '#' is the pen, 'f' the brush, '-' a styled pen's gaps (the background
// colour), '.' untouched. Each picture was checked
// by hand against the device's rules (boxes exclude right and bottom, a
// line leaves out its last point, wide pens centre on the outline).
#include "graphics/raster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "graphics/canvas.h"

namespace zx {
namespace {

std::string Picture(const ShapeSpans& shape, int width, int height) {
  std::vector<std::string> rows(height, std::string(width, '.'));
  for (const Span& s : shape.fill)
    for (int x = s.x0; x < s.x1; ++x) rows.at(s.y).at(x) = 'f';
  for (const Span& s : shape.gaps)
    for (int x = s.x0; x < s.x1; ++x) rows.at(s.y).at(x) = '-';
  for (const Span& s : shape.outline)
    for (int x = s.x0; x < s.x1; ++x) rows.at(s.y).at(x) = '#';
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

std::string Lines(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* row : rows) out += std::string(row) + "\n";
  return out;
}

constexpr PixelRect kClip{0, 0, 24, 14};
const Pen kDefault{};

ShapeSpans Outline(Spans spans) {
  return {{}, {}, std::move(spans)};
}
ShapeSpans Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Pen& pen) {
  ShapeSpans line;
  line.outline = LineSpans(x1, y1, x2, y2, pen, kClip, &line.gaps);
  return line;
}

struct PictureCase {
  const char* name;
  ShapeSpans shape;
  std::string expected;
};

TEST(Raster, ShapesFollowTheDevicesRules) {
  const std::string rectangle = Lines({
      "............",
      ".#######....",
      ".#fffff#....",
      ".#fffff#....",
      ".#fffff#....",
      ".#######....",
      "............",
  });
  const PictureCase cases[] = {
      // The box (1, 1, 8, 6) covers columns 1..7 and rows 1..5.
      {"rectangle", RectangleSpans(1, 1, 8, 6, kDefault, kClip), rectangle},
      {"corners in any order", RectangleSpans(8, 6, 1, 1, kDefault, kClip), rectangle},
      {"corners swapped in x only", RectangleSpans(8, 1, 1, 6, kDefault, kClip), rectangle},
      // With no pen the interior is one pixel smaller each way.
      {"invisible pen", RectangleSpans(1, 1, 8, 6, Pen{kPenNull, 1, 0}, kClip),
       Lines({
           "............",
           ".ffffff.....",
           ".ffffff.....",
           ".ffffff.....",
           ".ffffff.....",
           "............",
           "............",
       })},
      // Three pixels wide: one outside the one-pixel outline, one inside.
      {"wide pen centred", RectangleSpans(3, 3, 12, 10, Pen{kPenSolid, 3, 0}, kClip),
       Lines({
           "..............",
           "..............",
           "..###########.",
           "..###########.",
           "..###########.",
           "..###fffff###.",
           "..###fffff###.",
           "..###fffff###.",
           "..###########.",
           "..###########.",
           "..###########.",
           "..............",
       })},
      {"inside frame", RectangleSpans(3, 3, 12, 10, Pen{kPenInsideFrame, 3, 0}, kClip),
       Lines({
           "..............",
           "..............",
           "..............",
           "...#########..",
           "...#########..",
           "...#########..",
           "...###fff###..",
           "...#########..",
           "...#########..",
           "...#########..",
           "..............",
       })},
      {"ellipse", EllipseSpans(1, 1, 12, 8, kDefault, kClip),
       Lines({
           ".............",
           "....#####....",
           "..##fffff##..",
           ".#fffffffff#.",
           ".#fffffffff#.",
           ".#fffffffff#.",
           "..##fffff##..",
           "....#####....",
           ".............",
       })},
      {"round rectangle", RoundRectSpans(1, 1, 20, 12, 8, 6, kDefault, kClip),
       Lines({
           "......................",
           "...###############....",
           "..#fffffffffffffff#...",
           "..#fffffffffffffff#...",
           ".#fffffffffffffffff#..",
           ".#fffffffffffffffff#..",
           ".#fffffffffffffffff#..",
           ".#fffffffffffffffff#..",
           ".#fffffffffffffffff#..",
           "..#fffffffffffffff#...",
           "..#fffffffffffffff#...",
           "...###############....",
           "......................",
       })},
      // The last point, (20, 6), is not drawn.
      {"line", Outline(LineSpans(1, 1, 20, 6, kDefault, kClip)),
       Lines({
           "......................",
           ".##...................",
           "...####...............",
           ".......####...........",
           "...........####.......",
           "...............####...",
           "...................#..",
           "......................",
       })},
      {"line backwards", Outline(LineSpans(6, 1, 1, 1, kDefault, kClip)),
       Lines({
           "........",
           "..#####.",
           "........",
       })},
      {"line of one point draws nothing", Outline(LineSpans(3, 1, 3, 1, kDefault, kClip)),
       Lines({
           "......",
           "......",
       })},
      {"dotted pen", Line(0, 1, 23, 1, Pen{kPenDot, 1, 0}),
       Lines({
           "........................",
           "###---###---###---###--.",
       })},
      {"dashed pen", Line(0, 0, 24, 0, Pen{kPenDash, 1, 0}), Lines({"##################------"})},
      {"dash-dot pen", Line(0, 0, 24, 0, Pen{kPenDashDot, 1, 0}),
       Lines({"#########------###------"})},
      {"dash-dot-dot pen", Line(0, 0, 24, 0, Pen{kPenDashDotDot, 1, 0}),
       Lines({"#########---###---###---"})},
      // The pattern goes on where a clipped line enters the screen.
      {"dash-dot pen from outside", Line(-12, 0, 12, 0, Pen{kPenDashDot, 1, 0}),
       Lines({"---###------............"})},
      // Styled wide pens are solid, with round ends.
      {"wide dashed pen", Line(0, 1, 10, 1, Pen{kPenDash, 2, 0}),
       Lines({
           "##########..",
           "###########.",
           "............",
       })},
      {"dashed rectangle", RectangleSpans(0, 0, 12, 5, Pen{kPenDot, 1, 0}, kClip),
       Lines({
           "###---###---",
           "-ffffffffff#",
           "-ffffffffff#",
           "-ffffffffff#",
           "###---###---",
       })},
      {"invisible pen draws no line", Outline(LineSpans(0, 0, 24, 0, Pen{kPenNull, 1, 0}, kClip)),
       Lines({"........................"})},
      {"wide line", Outline(LineSpans(3, 3, 18, 9, Pen{kPenSolid, 4, 0}, kClip)),
       Lines({
           "....................",
           "....................",
           "..####..............",
           "..#######...........",
           "..#########.........",
           "...###########......",
           "......##########....",
           "........###########.",
           "...........#########",
           ".............#######",
           "................####",
           "....................",
       })},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t width = c.expected.find('\n');
    int height = static_cast<int>(c.expected.size() / (width + 1));
    EXPECT_EQ("\n" + Picture(c.shape, static_cast<int>(width), height), "\n" + c.expected);
  }
}

// A circle is the ellipse in its square box; widths 0 and 1 are the same
// pen; a shape is clipped, never wrapped.
TEST(Raster, EquivalentCallsDrawTheSame) {
  auto picture = [](const ShapeSpans& s) { return Picture(s, kClip.right, kClip.bottom); };
  EXPECT_EQ(picture(EllipseSpans(3, 2, 13, 12, kDefault, kClip)),
            picture(EllipseSpans(13, 12, 3, 2, kDefault, kClip)));
  EXPECT_EQ(picture(RectangleSpans(1, 1, 8, 6, Pen{kPenSolid, 0, 0}, kClip)),
            picture(RectangleSpans(1, 1, 8, 6, kDefault, kClip)));
  // Inside-frame at width 1 is the solid pen.
  EXPECT_EQ(picture(EllipseSpans(1, 1, 12, 8, Pen{kPenInsideFrame, 1, 0}, kClip)),
            picture(EllipseSpans(1, 1, 12, 8, kDefault, kClip)));
  // Right at the edge: the part inside is what the larger clip would give.
  constexpr PixelRect kSmall{0, 0, 10, 14};
  ShapeSpans clipped = RectangleSpans(5, 2, 15, 8, kDefault, kSmall);
  ShapeSpans whole = RectangleSpans(5, 2, 15, 8, kDefault, kClip);
  std::string a = Picture(clipped, 24, 14), b = Picture(whole, 24, 14);
  for (size_t row = 0; row < 14; ++row)
    EXPECT_EQ(a.substr(row * 25, 10), b.substr(row * 25, 10)) << row;
  EXPECT_EQ(a.substr(10, 14), std::string(14, '.'));
}

// Whatever numbers an applet passes, the work and the spans are bounded by
// the clip rectangle, and every span lies inside it.
TEST(Raster, HugeCoordinatesStayInsideTheClip) {
  constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
  const Pen pens[] = {kDefault, Pen{kPenDash, 1, 0}, Pen{kPenSolid, kMax, 0},
                      Pen{kPenInsideFrame, 1000000, 0}, Pen{kPenSolid, -5, 0}};
  auto start = std::chrono::steady_clock::now();
  for (const Pen& pen : pens) {
    std::vector<ShapeSpans> shapes = {
        RectangleSpans(kMin, kMin, kMax, kMax, pen, kClip),
        EllipseSpans(kMin, kMin, kMax, kMax, pen, kClip),
        EllipseSpans(kMin, 5, kMax, 6, pen, kClip),
        RoundRectSpans(kMin, kMin, kMax, kMax, kMax, kMin, pen, kClip),
        RoundRectSpans(-3, -3, 30, 30, kMax, kMax, pen, kClip),
        Outline(LineSpans(kMin, kMin, kMax, kMax, pen, kClip)),
        Outline(LineSpans(kMax, 3, kMin, 4, pen, kClip)),
        Outline(LineSpans(5, kMin, 6, kMax, pen, kClip)),
    };
    for (const ShapeSpans& s : shapes)
      for (const Spans* spans : {&s.fill, &s.outline}) {
        EXPECT_LE(spans->size(), size_t{4} * kClip.bottom + 8);
        for (const Span& span : *spans) {
          EXPECT_GE(span.y, kClip.top);
          EXPECT_LT(span.y, kClip.bottom);
          EXPECT_GE(span.x0, kClip.left);
          EXPECT_LE(span.x1, kClip.right);
          EXPECT_LT(span.x0, span.x1);
        }
      }
  }
  // Bounded by the clip, not the numbers: well under a second even when
  // sanitized on a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // A box covering the whole clip fills all of it.
  ShapeSpans all = RectangleSpans(kMin, kMin, kMax, kMax, Pen{kPenNull, 1, 0}, kClip);
  EXPECT_EQ(BoundsOf(all.fill), kClip);
}

// ---------------------------------------------------------------- canvas

TEST(Canvas, RepaintFollowsTheKeepScreenFlag) {
  Canvas canvas;
  canvas.Resize(4, 3);
  EXPECT_EQ(canvas.WindowPixel(0, 0), kWhite);
  EXPECT_EQ(canvas.WindowPixel(4, 0), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.WindowPixel(-1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.WindowPixel(1, 3), 0xFFFFFFFFu);
  auto set = [&](int x, int y, uint32_t pixel) {
    return canvas.Draw({x, y, x + 1, y + 1}, [&](Image& image) { image.Row(y)[x] = pixel; });
  };

  // The first drawing tells the UI thread; later ones wait for its look.
  EXPECT_TRUE(set(1, 1, 0x123456));
  EXPECT_FALSE(set(3, 2, 0x654321));
  EXPECT_EQ(canvas.TakeChanged(), (PixelRect{1, 1, 4, 3}));
  EXPECT_TRUE(canvas.Draw({-5, -5, 100, 1}, [](Image&) {}));
  EXPECT_EQ(canvas.TakeChanged(), (PixelRect{0, 0, 4, 1}));  // clipped to the image

  // Exposed with the flag 0: white, the surface kept; what is drawn now
  // reaches both...
  EXPECT_TRUE(canvas.Repaint(false));
  EXPECT_EQ(canvas.TakeChanged(), (PixelRect{0, 0, 4, 3}));
  EXPECT_EQ(canvas.WindowPixel(1, 1), kWhite);
  set(0, 0, 0xABCDEF);
  EXPECT_EQ(canvas.WindowPixel(0, 0), 0xABCDEFu);
  EXPECT_EQ(canvas.WindowCopy().pixels[1 * 4 + 1], kWhite);
  // ...and with the flag 1 everything comes back.
  canvas.Repaint(true);
  EXPECT_EQ(canvas.WindowPixel(1, 1), 0x123456u);
  EXPECT_EQ(canvas.WindowPixel(3, 2), 0x654321u);
  EXPECT_EQ(canvas.WindowPixel(0, 0), 0xABCDEFu);
  canvas.Repaint(false);
  canvas.Repaint(false);
  EXPECT_EQ(canvas.WindowPixel(0, 0), kWhite);
  EXPECT_EQ(canvas.WindowCopy().pixels.size(), 12u);
}

TEST(Colours, OnlyTheLowByteOfEachComponentCounts) {
  EXPECT_EQ(DeviceColour(1, 2, 3), 0x030201u);
  EXPECT_EQ(DeviceColour(256, 511, -1), 0xFFFF00u);
  EXPECT_EQ(PixelOf(DeviceColour(0x12, 0x34, 0x56)), 0x123456u);
}

}  // namespace
}  // namespace zx
