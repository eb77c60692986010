// The graphics subsystem without a window: the images are drawn all the
// same (--screenshot saves them); nobody is shown a change.
#pragma once

#include "graphics/graphics.h"

namespace zx {

class HeadlessGraphics final : public GraphicsUi {
 public:
  void WindowChanged() override {}
};

}  // namespace zx
