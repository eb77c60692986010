// The graphics subsystem in a window: the drawing area shows the window
// image (whole pixels at any zoom). Changes reach the screen at most once a
// display frame, as one dirty rectangle; an applet drawing a hundred
// thousand pixels posts one message a frame and never waits for the UI
// thread. An exposure repaints from the surface.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "graphics/graphics.h"
#include "graphics/qt/drawing_area.h"
#include "ui/ui_thread.h"

namespace zx {

class QtGraphics final : public GraphicsUi {
 public:
  QtGraphics(Graphics& graphics, UiThread& ui);
  // A frame of a 60 Hz display.
  static constexpr int kFrameMs = 16;

  // The drawing area that shows the image (UI thread); null: none.
  void SetScreen(DrawingArea* area);

  // Applet thread: one posted update for all changes until it runs.
  void WindowChanged() override;
  // The window was exposed again (UI thread): it shows the surface, or
  // white after keepscreen_off.
  void Repaint();
  // How often the window was updated (UI thread).
  int updates() const { return updates_; }

 private:
  // UI thread: the change shows at the start of the next frame.
  void Changed();
  void Update();

  Graphics& graphics_;
  UiThread& ui_;
  QPointer<DrawingArea> area_;
  QTimer frame_;         // pending: a change waits for its frame
  QElapsedTimer shown_;  // since the last update
  int updates_ = 0;
};

}  // namespace zx
