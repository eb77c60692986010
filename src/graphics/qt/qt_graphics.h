// The graphics subsystem in a window: the drawing area shows the window
// image (whole pixels at any zoom), updated at most once per change the
// UI thread has not yet taken; an exposure repaints from the surface.
#pragma once

#include <QPointer>

#include "graphics/graphics.h"
#include "shell/qt/main_window.h"
#include "shell/ui_thread.h"

namespace zx {

class QtGraphics final : public GraphicsUi {
 public:
  QtGraphics(Graphics& graphics, UiThread& ui) : graphics_(graphics), ui_(ui) {}

  // The main window whose drawing area shows the image (UI thread); null:
  // none.
  void SetWindow(MainWindow* window);

  // Applet thread: one posted update for all changes until it runs.
  void WindowChanged() override;
  // The window was exposed again (UI thread): it shows the surface, or
  // white after keepscreen_off.
  void Repaint();

 private:
  void Update();

  Graphics& graphics_;
  UiThread& ui_;
  QPointer<MainWindow> window_;
};

}  // namespace zx
