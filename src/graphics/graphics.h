// The graphics subsystem: the drawing area's two images (the window image
// and the surface, graphics/canvas.h), the drawing state that the builtins
// set (pen, brush, colours, font, the keep-screen flag), and the drawing
// itself with the device's pixel rules (raster.h, text.h, bmp.h). It needs
// of the window system only to be told that the window image changed; the
// pixels are the same in a window and in console mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "graphics/canvas.h"
#include "graphics/raster.h"
#include "graphics/text.h"

namespace zx {

class BuiltinCall;

class GraphicsUi {
 public:
  virtual ~GraphicsUi() = default;
  // The window image changed (applet thread). Called once until the UI
  // thread has taken the change (Canvas::TakeChanged); never waits.
  virtual void WindowChanged() = 0;
};

struct DrawingState {
  // None: the device context's own, a black solid pen one pixel wide.
  std::optional<Pen> pen;
  // The fill of closed shapes, 0x00RRGGBB; none: the context's own, white.
  std::optional<uint32_t> brush = kWhite;
  uint32_t textColour = 0;  // device colours, 0x00BBGGRR
  uint32_t backgroundColour = kWhite;
  uint32_t pixelColour = 0;
  FontDescription defaultFont;  // what settextdefault restores
  FontDescription currentFont;  // the last setfontattr or settextangle
  std::unique_ptr<Font> font;   // none: the device's own font
  // 1: a repaint shows the surface again; 0: it leaves the window white.
  // Written by the applet thread, read by the UI thread.
  std::atomic<int32_t> keepScreen{1};

  DrawingState();
};

struct Graphics {
  GraphicsUi* ui = nullptr;
  FontLibrary fonts;  // first in, last out: fonts hold its faces
  Canvas canvas;
  DrawingState state;
  std::unique_ptr<Font> deviceFont;  // made when text first needs it

  // The font text is drawn in now.
  Font* CurrentFont();
};

// The run's graphics state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Graphics& GraphicsOf(BuiltinCall& call);

}  // namespace zx
