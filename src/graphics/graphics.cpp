/*
 * Picks the applet's font when one is set, else a device font made once and retried after failure.
 */
#include "graphics/graphics.h"

namespace zx {

DrawingState::DrawingState() {
  defaultFont.height = 18;
  defaultFont.width = 10;
  defaultFont.weight = 400;
  defaultFont.face = u"arial";
}

Font* Graphics::CurrentFont() {
  if (state.font) return state.font.get();
  if (!deviceFont) deviceFont = fonts.Create(DeviceDefaultFont());
  return deviceFont.get();
}

}  // namespace zx
