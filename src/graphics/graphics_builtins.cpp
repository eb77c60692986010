// The drawing and text builtins: screen size, clearing, colours, pen,
// brush, font and text angle, pixels, shapes, text and bitmap files. Every
// drawing goes into the window image and then the surface, with the same
// arguments; the pixel reads look at the window image.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "device/device_folder.h"
#include "graphics/bmp.h"
#include "graphics/graphics.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"
#include "vm/run_host.h"

namespace zx {
namespace {

Graphics& G(BuiltinCall& call) {
  return GraphicsOf(call);
}

// Draws into both images; tells the window, once until it has looked.
template <typename Paint>
void Draw(Graphics& g, PixelRect changed, Paint paint) {
  // The canvas draws first, so the images change even when there is no ui. Its lock is released by
  // the time WindowChanged runs.
  if (g.canvas.Draw(changed, paint) && g.ui) g.ui->WindowChanged();
}

PixelRect Screen(const Graphics& g) {
  return {0, 0, g.canvas.width(), g.canvas.height()};
}

// Takes three arguments in a row, red first, and keeps the low byte of each, so 256 counts as 0.
// The result has red lowest: 255, 128, 0 gives 0x000080FF, which PixelOf turns into 0xFF8000 for
// an image.
uint32_t Colour(BuiltinCall& call, int first) {
  return DeviceColour(call.Int(first), call.Int(first + 1), call.Int(first + 2));
}

// The device context's own pen until the applet sets one.
Pen PenOf(const Graphics& g) {
  return g.state.pen ? *g.state.pen : Pen{};
}

// Paints a shape's three span lists in a fixed order: fill, then the gaps of a styled pen, then
// the outline, so a later list wins where they overlap. The colours are settled before Draw
// because the lambda runs once for each separate image and both must get the same pixels. The
// changed area is the union of all three bounds, as a list left out could leave stale pixels in
// the window.
void DrawShape(Graphics& g, const ShapeSpans& shape) {
  uint32_t fill = g.state.brush ? *g.state.brush : kWhite;
  uint32_t outline = PenOf(g).pixel;
  PixelRect changed =
      BoundsOf(shape.fill).United(BoundsOf(shape.gaps)).United(BoundsOf(shape.outline));
  Draw(g, changed, [&](Image& image) {
    PaintSpans(image, shape.fill, fill);
    PaintSpans(image, shape.gaps, kStyledGap);
    PaintSpans(image, shape.outline, outline);
  });
}

// The font's box when no font can be made from a description.
void FontFailure(BuiltinCall& call) {
  call.Box(u"Out of memory When Creating Font", u"Zendrix Memory Warning", kMbOk);
}

// The description is stored before the font is made, so it stays current even if creation fails
// and the next settextangle starts from it. A failure also drops the previous font, since
// state.font is then null.
void ApplyFont(BuiltinCall& call, const FontDescription& description) {
  Graphics& g = G(call);
  g.state.currentFont = description;
  g.state.font = g.fonts.Create(description);
  if (!g.state.font) FontFailure(call);
}

// Reads the whole file at an applet's path, or nothing. Larger files than
// this are no bitmaps the device could have loaded.
constexpr off_t kLargestBitmapFile = off_t{256} << 20;

// A file that cannot be opened, is not a regular file or is over 256 MB gives an empty vector,
// which BmpView::Parse refuses like any other file too short for its headers.
std::vector<uint8_t> ReadDeviceFile(BuiltinCall& call, std::u16string_view path) {
  std::vector<uint8_t> bytes;
  int fd = DeviceFolderOf(call).Open(path, O_RDONLY);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestBitmapFile) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked for, so the loop continues from where the last
    // one ended. If it stops early, the vector is cut to what arrived, and no zero padding passes
    // for pixels.
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return bytes;
}

enum class RasterOp { Copy, And, Invert, Paint };

void DrawBitmapFile(BuiltinCall& call, int32_t x, int32_t y, RasterOp op) {
  if (call.IsNullText(0)) return;  // no file name, no bitmap
  // The view reads these bytes in place, so they must live until the drawing is done.
  std::vector<uint8_t> bytes = ReadDeviceFile(call, call.Text(0));
  BmpView bitmap;
  if (!bitmap.Parse(bytes)) return;  // nothing drawn, nothing said
  Graphics& g = G(call);
  // The right and bottom edges are summed in 64 bits and capped: x = 2147483600 with a width of
  // 100 gives 2147483647 instead of wrapping to a negative edge.
  PixelRect target{x, y,
                   static_cast<int>(std::min<int64_t>(int64_t{x} + bitmap.width(), INT32_MAX)),
                   static_cast<int>(std::min<int64_t>(int64_t{y} + bitmap.height(), INT32_MAX))};
  // Clipping here keeps both the image rows and the bitmap's pixels in range, which neither Row
  // nor Pixel checks. With x = -10 and a width of 40 on a wider screen, columns 0 to 29 are drawn,
  // and column 0 reads bitmap column 10.
  PixelRect visible = target.Intersected(Screen(g));
  if (visible.empty()) return;
  Draw(g, visible, [&](Image& image) {
    for (int row = visible.top; row < visible.bottom; ++row) {
      uint32_t* out = image.Row(row);
      for (int col = visible.left; col < visible.right; ++col) {
        uint32_t src = bitmap.Pixel(col - x, row - y);
        // And, Invert and Paint combine with what each image already holds, so the window image
        // and the surface can end up different where they differed before.
        switch (op) {
          case RasterOp::Copy:
            out[col] = src;
            break;
          case RasterOp::And:
            out[col] &= src;
            break;
          case RasterOp::Invert:
            out[col] ^= src;
            break;
          case RasterOp::Paint:
            out[col] |= src;
            break;
        }
      }
    }
  });
}

}  // namespace

void Bi_keepscreen_on(BuiltinCall& call) {
  G(call).state.keepScreen = 1;
}

void Bi_keepscreen_off(BuiltinCall& call) {
  // Nothing is redrawn here; the flag takes effect at the next repaint.
  G(call).state.keepScreen = 0;
}

void Bi_screenx(BuiltinCall& call) {
  call.ReturnInt(G(call).canvas.width());
}

void Bi_screeny(BuiltinCall& call) {
  call.ReturnInt(G(call).canvas.height());
}

// White, whatever the background colour.
void Bi_clearg(BuiltinCall& call) {
  Graphics& g = G(call);
  // The surface is cleared too, so a later repaint does not bring the old drawing back.
  Draw(g, Screen(g), [](Image& image) { image.Fill(kWhite); });
}

void Bi_setbkcolor(BuiltinCall& call) {
  G(call).state.backgroundColour = Colour(call, 0);
}

void Bi_settextcolor(BuiltinCall& call) {
  G(call).state.textColour = Colour(call, 0);
}

void Bi_settextangle(BuiltinCall& call) {
  // Only the escapement changes; the face, size and orientation of the current description carry
  // over into a newly made font.
  FontDescription d = G(call).state.currentFont;
  d.escapement = call.Int(0);
  ApplyFont(call, d);
}

// The current description stays: a later settextangle builds on it.
void Bi_settextdefault(BuiltinCall& call) {
  Graphics& g = G(call);
  g.state.font = g.fonts.Create(g.state.defaultFont);
  if (!g.state.font) FontFailure(call);
}

void Bi_setfontattr(BuiltinCall& call) {
  if (call.IsNullText(0)) {
    call.log().Write(u"SetTextFont parameter FontName cannot be Empty!\n");
    return;
  }
  // The angle is not among the arguments, so escapement and orientation come from the current
  // description and a text angle set earlier survives a change of font.
  const FontDescription& current = G(call).state.currentFont;
  FontDescription d;
  d.height = call.Int(6);
  d.width = call.Int(5);
  d.escapement = current.escapement;
  d.orientation = current.orientation;
  d.weight = call.Int(4);
  // Only the low byte is kept, so 256 turns italic off; underline and strikeOut work the same way.
  d.italic = static_cast<uint8_t>(call.Int(1));
  d.underline = static_cast<uint8_t>(call.Int(2));
  d.strikeOut = static_cast<uint8_t>(call.Int(3));
  // A longer face name is cut to its first 31 UTF-16 units.
  d.face = std::u16string(call.Text(0).substr(0, 31));
  ApplyFont(call, d);
}

// A style the device did not know makes no pen: later shapes use the
// context's own.
void Bi_setpenattr(BuiltinCall& call) {
  int32_t style = call.Int(0);
  Graphics& g = G(call);
  if (!ValidPenStyle(style)) {
    g.state.pen.reset();
    return;
  }
  // The pen holds an image pixel, converted once here, whereas the text, background and pixel
  // colours stay in device order until they are drawn.
  g.state.pen = Pen{style, call.Int(1), PixelOf(Colour(call, 2))};
}

void Bi_setbrushattr(BuiltinCall& call) {
  G(call).state.brush = PixelOf(Colour(call, 0));
}

void Bi_setpixelattr(BuiltinCall& call) {
  G(call).state.pixelColour = Colour(call, 0);
}

void Bi_setpixel(BuiltinCall& call) {
  Graphics& g = G(call);
  int32_t x = call.Int(0), y = call.Int(1);
  // Row does no bounds check, so a point outside is dropped before anything is drawn or reported
  // as changed.
  if (x < 0 || y < 0 || x >= g.canvas.width() || y >= g.canvas.height()) return;
  uint32_t pixel = PixelOf(g.state.pixelColour);
  Draw(g, {x, y, x + 1, y + 1}, [&](Image& image) { image.Row(y)[x] = pixel; });
}

// Outside the drawing area, the invalid colour: 255 each.
void Bi_getpixelR(BuiltinCall& call) {
  call.ReturnInt(
      static_cast<int32_t>(G(call).canvas.WindowPixel(call.Int(0), call.Int(1)) >> 16 & 0xFF));
}
void Bi_getpixelG(BuiltinCall& call) {
  call.ReturnInt(
      static_cast<int32_t>(G(call).canvas.WindowPixel(call.Int(0), call.Int(1)) >> 8 & 0xFF));
}
void Bi_getpixelB(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(G(call).canvas.WindowPixel(call.Int(0), call.Int(1)) & 0xFF));
}

void Bi_text(BuiltinCall& call) {
  if (call.IsNullText(2)) {
    call.log().Write(u"NULL Input to text() function\n");
    return;
  }
  std::u16string_view text = call.Text(2);
  Graphics& g = G(call);
  Font* font = g.CurrentFont();
  // Empty text draws nothing, not even background, and unlike null text leaves no log line.
  if (text.empty() || !font) return;
  // The spans are worked out once, before the canvas lock is taken, and then painted into each
  // image. Cells go first, because the background would otherwise cover the ink.
  TextPixels pixels = font->Draw(call.Int(0), call.Int(1), text, Screen(g));
  uint32_t background = PixelOf(g.state.backgroundColour), ink = PixelOf(g.state.textColour);
  Draw(g, BoundsOf(pixels.cells).United(BoundsOf(pixels.ink)), [&](Image& image) {
    PaintSpans(image, pixels.cells, background);
    PaintSpans(image, pixels.ink, ink);
  });
}

void Bi_line(BuiltinCall& call) {
  Graphics& g = G(call);
  // A line has no inside, so fill stays empty and the brush colour goes unused; LineSpans returns
  // the outline and puts the gaps of a styled pen into line.gaps.
  ShapeSpans line;
  line.outline = LineSpans(call.Int(0), call.Int(1), call.Int(2), call.Int(3), PenOf(g), Screen(g),
                           &line.gaps);
  DrawShape(g, line);
}

void Bi_rect(BuiltinCall& call) {
  Graphics& g = G(call);
  DrawShape(
      g, RectangleSpans(call.Int(0), call.Int(1), call.Int(2), call.Int(3), PenOf(g), Screen(g)));
}

void Bi_circle(BuiltinCall& call) {
  Graphics& g = G(call);
  // The corners are computed in 64 bits and then clamped: x = 2147483640 with r = 10 would
  // overflow 32 bits, but here the right edge becomes 2147483647.
  int64_t x = call.Int(0), y = call.Int(1), r = call.Int(2);
  auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  DrawShape(
      g, EllipseSpans(clamp(x - r), clamp(y - r), clamp(x + r), clamp(y + r), PenOf(g), Screen(g)));
}

void Bi_ellipse(BuiltinCall& call) {
  Graphics& g = G(call);
  DrawShape(g,
            EllipseSpans(call.Int(0), call.Int(1), call.Int(2), call.Int(3), PenOf(g), Screen(g)));
}

void Bi_roundrect(BuiltinCall& call) {
  Graphics& g = G(call);
  DrawShape(g, RoundRectSpans(call.Int(0), call.Int(1), call.Int(2), call.Int(3), call.Int(4),
                              call.Int(5), PenOf(g), Screen(g)));
}

void Bi_drawbitmap(BuiltinCall& call) {
  DrawBitmapFile(call, call.Int(1), call.Int(2), RasterOp::Copy);
}

// Modes 0 to 3: copy, AND, XOR, OR; any other copies.
void Bi_drawbitblt(BuiltinCall& call) {
  int32_t mode = call.Int(3);
  // Invert is an XOR, so drawing the same bitmap twice at the same place restores what was there
  // before.
  RasterOp op = mode == 1   ? RasterOp::And
                : mode == 2 ? RasterOp::Invert
                : mode == 3 ? RasterOp::Paint
                            : RasterOp::Copy;
  DrawBitmapFile(call, call.Int(1), call.Int(2), op);
}

}  // namespace zx
