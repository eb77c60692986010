#include "graphics/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace zx {
namespace {

// A pixel's centre is at its integer coordinates throughout.

// The dash patterns of the styled pens, in pixels on and off.
struct Pattern {
  int lengths[6];
  int count;
};
constexpr Pattern kPatterns[] = {
    {{18, 6}, 2},             // dash
    {{3, 3}, 2},              // dot
    {{9, 6, 3, 6}, 4},        // dash-dot
    {{9, 3, 3, 3, 3, 3}, 6},  // dash-dot-dot
};

// Whether the pixel at `index` along a styled outline is drawn.
bool PatternOn(int32_t style, int64_t index) {
  const Pattern& p = kPatterns[style - kPenDash];
  int period = 0;
  for (int i = 0; i < p.count; ++i) period += p.lengths[i];
  int64_t at = index % period;
  for (int i = 0; i < p.count; ++i) {
    if (at < p.lengths[i]) return i % 2 == 0;
    at -= p.lengths[i];
  }
  return false;
}

bool Styled(const Pen& pen) {
  return pen.style >= kPenDash && pen.style <= kPenDashDotDot && pen.width <= 1;
}

// What is wider than any screen is as good as infinite; keeping numbers
// below this keeps every sum below 2^62.
constexpr int64_t kFar = int64_t{1} << 40;
int64_t Far(int64_t v) {
  return std::clamp(v, -kFar, kFar);
}

// A pen's width: at least one pixel, at most far more than any screen.
int64_t WidthOf(const Pen& pen) {
  return std::clamp<int64_t>(pen.width, 1, 1 << 20);
}

// A shape whose rows are single runs (a box, an ellipse, a box with
// rounded corners), at some offset outward from its outline. A plain value:
// shapes are made and asked for rows many times a drawing.
struct RowShape {
  enum Kind : uint8_t { kEmpty, kBox, kEllipse, kRounded };
  Kind kind = kEmpty;
  int64_t top = 0, bottom = 0;  // the rows that may hold pixels, bottom excluded
  int64_t left = 0, right = 0;  // kBox: the columns [left, right)
  // kEllipse: centre and half-axes. kRounded: the box [l, r) and the
  // corners' half-axes (a, b), which cut it above row ct and below row cb.
  double cx = 0, cy = 0, a = 0, b = 0;
  double l = 0, r = 0, ct = 0, cb = 0;

  // The run [xl, xr] of row y, or false.
  bool row(int64_t y, int64_t* xl, int64_t* xr) const {
    switch (kind) {
      case kEmpty:
        return false;
      case kBox:
        *xl = left;
        *xr = right - 1;
        return left < right;
      case kEllipse: {
        double dy = (double(y) - cy) / b;
        double k = 1 - dy * dy;
        if (k < 0) return false;
        double hw = a * std::sqrt(k);
        *xl = static_cast<int64_t>(std::ceil(cx - hw - 1e-9));
        *xr = static_cast<int64_t>(std::floor(cx + hw + 1e-9));
        return *xl <= *xr;
      }
      case kRounded: {
        double yy = double(y);
        double inset = 0;
        if (yy < ct || yy > cb) {
          double dy = (yy < ct ? ct - yy : yy - cb) / b;
          double k = 1 - dy * dy;
          if (k < 0) return false;
          inset = a - a * std::sqrt(k);
        }
        *xl = static_cast<int64_t>(std::ceil(l + inset - 1e-9));
        *xr = static_cast<int64_t>(std::floor(r - 1 - inset + 1e-9));
        return *xl <= *xr;
      }
    }
    return false;
  }
};

void AddRun(Spans& spans, int64_t y, int64_t xl, int64_t xr, PixelRect clip) {
  int64_t a = std::max<int64_t>(xl, clip.left), b = std::min<int64_t>(xr + 1, clip.right);
  if (a < b) spans.push_back({static_cast<int>(y), static_cast<int>(a), static_cast<int>(b)});
}

int64_t FirstRow(const RowShape& s, PixelRect clip) {
  return std::max<int64_t>(s.top, clip.top);
}
int64_t EndRow(const RowShape& s, PixelRect clip) {
  return std::min<int64_t>(s.bottom, clip.bottom);
}

Spans Region(const RowShape& s, PixelRect clip) {
  Spans spans;
  spans.reserve(static_cast<size_t>(std::max<int64_t>(EndRow(s, clip) - FirstRow(s, clip), 0)));
  for (int64_t y = FirstRow(s, clip); y < EndRow(s, clip); ++y) {
    int64_t xl, xr;
    if (s.row(y, &xl, &xr)) AddRun(spans, y, xl, xr, clip);
  }
  return spans;
}

// `outer` without `inner`, row by row: a band of up to two runs a row.
Spans Band(const RowShape& outer, const RowShape& inner, PixelRect clip) {
  Spans spans;
  spans.reserve(
      2 * static_cast<size_t>(std::max<int64_t>(EndRow(outer, clip) - FirstRow(outer, clip), 0)));
  for (int64_t y = FirstRow(outer, clip); y < EndRow(outer, clip); ++y) {
    int64_t xl, xr, il, ir;
    if (!outer.row(y, &xl, &xr)) continue;
    if (y < inner.top || y >= inner.bottom || !inner.row(y, &il, &ir) || il > ir) {
      AddRun(spans, y, xl, xr, clip);
      continue;
    }
    AddRun(spans, y, xl, std::min(xr, il - 1), clip);
    AddRun(spans, y, std::max(xl, ir + 1), xr, clip);
  }
  return spans;
}

// The one-pixel outline of a shape: its pixels that have a neighbour
// (left, right, above, below) outside it; and its interior, the others.
struct Boundary {
  Spans outline;
  Spans interior;
};
Boundary OutlineOf(const RowShape& s, PixelRect clip) {
  Boundary b;
  int64_t first = FirstRow(s, clip), end = EndRow(s, clip);
  if (first >= end) return b;
  // Each row's run, and the rows just above and below: asked for once.
  struct Run {
    int64_t l = 0, r = -1;
    bool any = false;
  };
  std::vector<Run> runs(static_cast<size_t>(end - first + 2));
  b.outline.reserve(2 * runs.size());
  b.interior.reserve(runs.size());
  for (int64_t y = first - 1; y <= end; ++y) {
    Run& run = runs[static_cast<size_t>(y - first + 1)];
    run.any = y >= s.top && y < s.bottom && s.row(y, &run.l, &run.r) && run.l <= run.r;
  }
  for (int64_t y = first; y < end; ++y) {
    const Run& here = runs[static_cast<size_t>(y - first + 1)];
    const Run& above = runs[static_cast<size_t>(y - first)];
    const Run& below = runs[static_cast<size_t>(y - first + 2)];
    if (!here.any) continue;
    int64_t xl = here.l, xr = here.r;
    int64_t il = xl + 1, ir = xr - 1;
    if (above.any && below.any) {
      il = std::max({il, above.l, below.l});
      ir = std::min({ir, above.r, below.r});
    } else {
      il = ir + 1;  // a top or bottom row is all outline
    }
    if (il > ir) {
      AddRun(b.outline, y, xl, xr, clip);
      continue;
    }
    AddRun(b.outline, y, xl, il - 1, clip);
    AddRun(b.interior, y, il, ir, clip);
    AddRun(b.outline, y, ir + 1, xr, clip);
  }
  return b;
}

// A styled pen draws every pixel of the outline whose place along it the
// pattern says: counted around the centre, counter-clockwise from the
// right (from the top-left corner, clockwise, for rectangles).
template <typename Order>
void Dashed(const Spans& outline, int32_t style, Order order, Spans* on, Spans* gaps) {
  struct Point {
    double key;
    int x, y;
  };
  std::vector<Point> points;
  for (const Span& s : outline)
    for (int x = s.x0; x < s.x1; ++x) points.push_back({order(x, s.y), x, s.y});
  std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
    return a.key != b.key ? a.key < b.key : (a.y != b.y ? a.y < b.y : a.x < b.x);
  });
  for (size_t i = 0; i < points.size(); ++i)
    (PatternOn(style, static_cast<int64_t>(i)) ? on : gaps)
        ->push_back({points[i].y, points[i].x, points[i].x + 1});
}

struct Box {
  int64_t l, t, r, b;  // right and bottom excluded, l <= r, t <= b
};

Box Normalised(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {std::min<int64_t>(left, right), std::min<int64_t>(top, bottom),
          std::max<int64_t>(left, right), std::max<int64_t>(top, bottom)};
}

// The offsets of a pen's band from the outline: `grow` outward, `shrink`
// inward; together the pen's width.
struct PenBand {
  int64_t grow, shrink;
};
PenBand BandOf(const Pen& pen) {
  int64_t w = WidthOf(pen);
  if (pen.style == kPenInsideFrame) return {0, w};
  return {w / 2, w - w / 2};
}

// A closed shape made of RowShapes: `at(grow)` at any offset outward from
// the outline, `nullPenFill()` the smaller interior without a pen, `order`
// a styled pen's way round the outline.
template <typename At, typename NullPenFill, typename Order>
ShapeSpans Closed(At at, NullPenFill nullPenFill, const Pen& pen, PixelRect clip, Order order) {
  ShapeSpans out;
  if (pen.style == kPenNull) {
    out.fill = Region(nullPenFill(), clip);
    return out;
  }
  if (WidthOf(pen) <= 1) {
    Boundary b = OutlineOf(at(0), clip);
    out.fill = std::move(b.interior);
    if (Styled(pen))
      Dashed(b.outline, pen.style, order, &out.outline, &out.gaps);
    else
      out.outline = std::move(b.outline);
    return out;
  }
  PenBand band = BandOf(pen);
  out.fill = Region(at(-band.shrink), clip);
  out.outline = Band(at(band.grow), at(-band.shrink), clip);
  return out;
}

RowShape RectShape(const Box& box, int64_t grow) {
  RowShape shape;
  shape.kind = RowShape::kBox;
  shape.top = Far(box.t - grow);
  shape.bottom = Far(box.b + grow);
  shape.left = Far(box.l - grow);
  shape.right = Far(box.r + grow);
  return shape;
}

// An ellipse through the centres of the box's edge pixels, half a pixel
// more each way so that those pixels are in it; `grow` moves the outline.
RowShape EllipseShape(const Box& box, int64_t grow) {
  RowShape shape;
  shape.cx = (double(box.l) + double(box.r) - 1) / 2;
  shape.cy = (double(box.t) + double(box.b) - 1) / 2;
  shape.a = (double(box.r) - double(box.l)) / 2 + double(grow);
  shape.b = (double(box.b) - double(box.t)) / 2 + double(grow);
  if (shape.a <= 0 || shape.b <= 0) return {};
  shape.kind = RowShape::kEllipse;
  shape.top = Far(static_cast<int64_t>(std::ceil(shape.cy - shape.b)));
  shape.bottom = Far(static_cast<int64_t>(std::floor(shape.cy + shape.b)) + 1);
  return shape;
}

RowShape RoundRectShape(const Box& box, double rx, double ry, int64_t grow) {
  if (rx <= 0 || ry <= 0) return RectShape(box, grow);
  RowShape shape;
  shape.l = double(box.l) - double(grow);
  shape.r = double(box.r) + double(grow);
  double t = double(box.t) - double(grow), b = double(box.b) + double(grow);
  shape.a = rx + double(grow);
  shape.b = ry + double(grow);
  if (shape.r <= shape.l || b <= t) return {};
  if (shape.a <= 0 || shape.b <= 0) return RectShape(box, grow);
  shape.kind = RowShape::kRounded;
  shape.top = Far(static_cast<int64_t>(t));
  shape.bottom = Far(static_cast<int64_t>(b));
  // The rows from which on the corners' ellipses cut the box.
  shape.ct = t + shape.b - 0.5;
  shape.cb = b - shape.b - 0.5;
  return shape;
}

auto AroundCentre(const Box& box) {
  double cx = (double(box.l) + double(box.r) - 1) / 2, cy = (double(box.t) + double(box.b) - 1) / 2;
  return [cx, cy](int x, int y) {
    double angle = std::atan2(cy - double(y), double(x) - cx);  // y grows downward
    return angle < 0 ? angle + 2 * M_PI : angle;
  };
}

Spans DiscSpans(double cx, double cy, double radius, PixelRect clip) {
  Spans spans;
  int64_t top = std::max<int64_t>(static_cast<int64_t>(std::ceil(cy - radius)), clip.top);
  int64_t bottom =
      std::min<int64_t>(static_cast<int64_t>(std::floor(cy + radius)) + 1, clip.bottom);
  for (int64_t y = top; y < bottom; ++y) {
    double dy = double(y) - cy;
    double k = radius * radius - dy * dy;
    if (k < 0) continue;
    double hw = std::sqrt(k);
    AddRun(spans, y, static_cast<int64_t>(std::ceil(cx - hw)),
           static_cast<int64_t>(std::floor(cx + hw)), clip);
  }
  return spans;
}

}  // namespace

bool ValidPenStyle(int32_t style) {
  return style >= kPenSolid && style <= kPenInsideFrame;
}

void PaintSpans(Image& image, const Spans& spans, uint32_t pixel) {
  for (const Span& s : spans) {
    if (s.y < 0 || s.y >= image.height) continue;
    int x0 = std::max(s.x0, 0), x1 = std::min(s.x1, image.width);
    if (x0 < x1) std::fill(image.Row(s.y) + x0, image.Row(s.y) + x1, pixel);
  }
}

PixelRect BoundsOf(const Spans& spans) {
  if (spans.empty()) return {};
  PixelRect r{spans[0].x0, spans[0].y, spans[0].x1, spans[0].y + 1};
  for (const Span& s : spans) {
    r.left = std::min(r.left, s.x0);
    r.right = std::max(r.right, s.x1);
    r.top = std::min(r.top, s.y);
    r.bottom = std::max(r.bottom, s.y + 1);
  }
  return r;
}

ShapeSpans RectangleSpans(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pen& pen,
                          PixelRect clip) {
  Box box = Normalised(left, top, right, bottom);
  // Clockwise from the top-left corner, along the perimeter.
  auto order = [box](int x, int y) {
    double w = double(box.r - 1 - box.l), h = double(box.b - 1 - box.t);
    double dx = double(x - box.l), dy = double(y - box.t);
    if (y == box.t) return dx;
    if (x == box.r - 1) return w + dy;
    if (y == box.b - 1) return w + h + (w - dx);
    return 2 * w + h + (h - dy);
  };
  return Closed([box](int64_t grow) { return RectShape(box, grow); },
                [box] {
                  return RectShape({box.l, box.t, box.r - 1, box.b - 1}, 0);
                },
                pen, clip, order);
}

ShapeSpans EllipseSpans(int32_t left, int32_t top, int32_t right, int32_t bottom, const Pen& pen,
                        PixelRect clip) {
  Box box = Normalised(left, top, right, bottom);
  return Closed([box](int64_t grow) { return EllipseShape(box, grow); },
                [box] {
                  return EllipseShape({box.l, box.t, box.r - 1, box.b - 1}, 0);
                },
                pen, clip, AroundCentre(box));
}

ShapeSpans RoundRectSpans(int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t cornerWidth, int32_t cornerHeight, const Pen& pen,
                          PixelRect clip) {
  Box box = Normalised(left, top, right, bottom);
  // The corners' ellipses are at most as large as the box.
  double rx = std::clamp<double>(std::abs(double(cornerWidth)), 0, double(box.r - box.l)) / 2;
  double ry = std::clamp<double>(std::abs(double(cornerHeight)), 0, double(box.b - box.t)) / 2;
  return Closed([box, rx, ry](int64_t grow) { return RoundRectShape(box, rx, ry, grow); },
                [box, rx, ry] {
                  return RoundRectShape({box.l, box.t, box.r - 1, box.b - 1}, rx, ry, 0);
                },
                pen, clip, AroundCentre(box));
}

Spans LineSpans(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Pen& pen, PixelRect clip,
                Spans* gaps) {
  Spans spans;
  if (pen.style == kPenNull || (x1 == x2 && y1 == y2)) return spans;
  int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  if (WidthOf(pen) > 1) {
    // A wide pen: the segment's band with round ends, as the device's
    // geometric pens drew it.
    double w = double(WidthOf(pen)) / 2;
    double len = std::hypot(double(dx), double(dy));
    double nx = -double(dy) / len * w, ny = double(dx) / len * w;
    double quad[4][2] = {
        {x1 + nx, y1 + ny}, {x2 + nx, y2 + ny}, {x2 - nx, y2 - ny}, {x1 - nx, y1 - ny}};
    Spans band = ConvexPolygonSpans(quad, 4, clip);
    Spans start = DiscSpans(x1, y1, w - 0.5, clip), end = DiscSpans(x2, y2, w - 0.5, clip);
    spans.insert(spans.end(), band.begin(), band.end());
    spans.insert(spans.end(), start.begin(), start.end());
    spans.insert(spans.end(), end.begin(), end.end());
    return spans;
  }
  // One pixel wide: one pixel per step along the longer axis, the other
  // coordinate rounded; the last point is left out. Only the steps whose
  // longer-axis coordinate lies in the clip are visited.
  bool steep = std::llabs(dy) > std::llabs(dx);
  int64_t major0 = steep ? y1 : x1, minor0 = steep ? x1 : y1;
  int64_t dMajor = steep ? dy : dx, dMinor = steep ? dx : dy;
  int64_t sMajor = dMajor < 0 ? -1 : 1, sMinor = dMinor < 0 ? -1 : 1;
  int64_t n = std::llabs(dMajor), m = std::llabs(dMinor);
  int64_t lo = steep ? clip.top : clip.left, hi = steep ? clip.bottom : clip.right;  // hi excluded
  // Steps i in [0, n) with major0 + sMajor * i in [lo, hi).
  int64_t first = 0, last = n;  // last excluded
  if (sMajor > 0) {
    first = std::max<int64_t>(first, lo - major0);
    last = std::min<int64_t>(last, hi - major0);
  } else {
    first = std::max<int64_t>(first, major0 - (hi - 1));
    last = std::min<int64_t>(last, major0 - lo + 1);
  }
  // Step i's minor offset is round(i·m / n) = floor((2·i·m + n) / 2n):
  // found once for the first step (in 128 bits: 2·i·m reaches 2^65 for a
  // line across the whole int range), then carried along.
  if (first >= last) return spans;
  spans.reserve(static_cast<size_t>(std::min<int64_t>(last - first, 4096)));
  __int128 start = __int128{2} * first * m + n;
  auto along = static_cast<int64_t>(start / (__int128{2} * n));
  auto rest = static_cast<int64_t>(start % (__int128{2} * n));
  for (int64_t i = first; i < last; ++i) {
    int64_t major = major0 + sMajor * i;
    int64_t minor = minor0 + sMinor * along;
    rest += 2 * m;
    if (rest >= 2 * n) {
      rest -= 2 * n;
      ++along;
    }
    int64_t x = steep ? minor : major, y = steep ? major : minor;
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
    Spans* into = Styled(pen) && !PatternOn(pen.style, i) ? gaps : &spans;
    if (!into) continue;
    // Neighbours on one row make one run.
    auto yy = static_cast<int>(y), xx = static_cast<int>(x);
    if (!into->empty() && into->back().y == yy && into->back().x1 == xx)
      ++into->back().x1;
    else if (!into->empty() && into->back().y == yy && into->back().x0 == xx + 1)
      --into->back().x0;
    else
      into->push_back({yy, xx, xx + 1});
  }
  return spans;
}

Spans ConvexPolygonSpans(const double (*points)[2], int count, PixelRect clip) {
  Spans spans;
  if (count < 3) return spans;
  double ymin = points[0][1], ymax = points[0][1];
  for (int i = 1; i < count; ++i) {
    ymin = std::min(ymin, points[i][1]);
    ymax = std::max(ymax, points[i][1]);
  }
  // Pixel centres inside by the top-left rule: [ceil(min), ceil(max)).
  int64_t top = std::max<int64_t>(static_cast<int64_t>(std::ceil(ymin)), clip.top);
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(std::ceil(ymax)), clip.bottom);
  for (int64_t y = top; y < bottom; ++y) {
    double yy = double(y);
    double xl = HUGE_VAL, xr = -HUGE_VAL;
    for (int i = 0; i < count; ++i) {
      const double* a = points[i];
      const double* b = points[(i + 1) % count];
      double ya = std::min(a[1], b[1]), yb = std::max(a[1], b[1]);
      if (yy < ya || yy >= yb) continue;
      double x = a[0] + (yy - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
      xl = std::min(xl, x);
      xr = std::max(xr, x);
    }
    if (xl > xr) continue;
    double l = std::ceil(xl), r = std::ceil(xr);
    l = std::max(l, double(clip.left));
    r = std::min(r, double(clip.right));
    if (l < r) spans.push_back({static_cast<int>(y), static_cast<int>(l), static_cast<int>(r)});
  }
  return spans;
}

}  // namespace zx
