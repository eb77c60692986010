// The device's pixel rules for pens, brushes and shapes, without any
// toolkit: no antialiasing; boxes exclude their right and bottom edges; a
// line leaves out its last point; a pen wider than one pixel is centred on
// the outline (inside the box for the inside-frame style); pen styles keep
// the platform's codes and dash patterns. docs/graphics.md says where the
// result may differ from the device by a pixel.
//
// Every function here is bounded by the clip rectangle, whatever numbers
// an applet passes: a shape a billion pixels wide costs no more than one
// the size of the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/canvas.h"

namespace zx {

enum PenStyle : int32_t {
  kPenSolid = 0,
  kPenDash = 1,
  kPenDot = 2,
  kPenDashDot = 3,
  kPenDashDotDot = 4,
  kPenNull = 5,
  kPenInsideFrame = 6,
};

struct Pen {
  int32_t style = kPenSolid;
  int32_t width = 1;   // pixels; 0 and below draw one pixel wide
  uint32_t pixel = 0;  // 0x00RRGGBB
};

// A pen as CreatePenIndirect made one: nothing for a style it does not
// know.
bool ValidPenStyle(int32_t style);

// Pixels to paint, as runs of one row: [x0, x1) on row y, all inside the
// clip rectangle they were made for.
struct Span {
  int y, x0, x1;
};
using Spans = std::vector<Span>;

// Paints every span in `pixel`.
void PaintSpans(Image& image, const Spans& spans, uint32_t pixel);
// The rectangle the spans cover.
PixelRect BoundsOf(const Spans& spans);

// A closed shape as it is drawn: the interior in the brush's colour, then
// the gaps of a styled pen in the background colour (the device's contexts
// stay in opaque mode, and the window's context has the default white
// background: kStyledGap), then the outline in the pen's colour.
struct ShapeSpans {
  Spans fill;
  Spans gaps;
  Spans outline;
};
inline constexpr uint32_t kStyledGap = kWhite;

// Rectangle, Ellipse and RoundRect on the box (left, top, right, bottom),
// which may come in any order of its corners.
ShapeSpans RectangleSpans(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pen& pen,
                          PixelRect clip);
ShapeSpans EllipseSpans(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pen& pen,
                        PixelRect clip);
ShapeSpans RoundRectSpans(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t cornerWidth, int32_t cornerHeight, const Pen& pen,
                          PixelRect clip);

// A two-point polyline from (x1, y1) to (x2, y2), without its last point;
// a styled pen's gaps go to `gaps`, if given.
Spans LineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Pen& pen, PixelRect clip,
                Spans* gaps = nullptr);

// A convex polygon filled by the pixel-centre rule (text backgrounds).
Spans ConvexPolygonSpans(const double (*points)[2], int count, PixelRect clip);

}  // namespace zx
