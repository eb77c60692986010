#include "shell/qt/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "input/messages.h"

namespace zx {

DrawingArea::DrawingArea(int width, int height, int zoom, QWidget* parent)
    : QWidget(parent), zoom_(zoom) {
  setFixedSize(width * zoom, height * zoom);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setObjectName("drawingArea");
}

void DrawingArea::SetCanvas(const Canvas* canvas) {
  canvas_ = canvas;
  update();
}

void DrawingArea::UpdatePixels(QRect device) {
  update(QRect(device.x() * zoom_, device.y() * zoom_, device.width() * zoom_,
               device.height() * zoom_));
}

void DrawingArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QRect target = event->rect();
  if (!canvas_) {
    painter.fillRect(target, Qt::white);
    return;
  }
  // Whole pixels: each device pixel becomes a zoom-by-zoom square, also on
  // a screen with more than one pixel per point.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  QRect source(target.x() / zoom_, target.y() / zoom_, target.width() / zoom_ + 2,
               target.height() / zoom_ + 2);
  canvas_->Look([&](const Image& image) {
    source = source.intersected(QRect(0, 0, image.width, image.height));
    if (source.isEmpty()) return;
    QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32);
    painter.drawImage(QRect(source.x() * zoom_, source.y() * zoom_, source.width() * zoom_,
                            source.height() * zoom_),
                      view, source);
  });
}

CommandBar::CommandBar(QWidget* parent, const MenuBarModel& menus) : QMenuBar(parent) {
  setObjectName("menu101");
  setNativeMenuBar(false);
  setContextMenuPolicy(Qt::PreventContextMenu);
  programMenu_ = addMenu("Program");
  programMenu_->setObjectName("menuProgram");
  Fill(programMenu_, menus.program());
  userMenu_ = addMenu("User");
  userMenu_->setObjectName("menuUser");
  // A menu of one separator still pops up, as the device's did.
  userMenu_->setSeparatorsCollapsible(false);
  Fill(userMenu_, menus.user());

  close_ = new QAction(style()->standardIcon(QStyle::SP_TitleBarCloseButton), "Close", this);
  close_->setObjectName("commandBarClose");
  connect(close_, &QAction::triggered, this, [this] {
    if (onClose) onClose();
  });
  auto* button = new QToolButton(this);
  button->setObjectName("commandBarCloseButton");
  button->setDefaultAction(close_);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  // As high as the menu titles, so that the bar keeps the desktop's height.
  int height = sizeHint().height() - 2;  // the corner's margin
  button->setFixedSize(height, height);
  button->setIconSize(QSize(height - 4, height - 4));
  setCornerWidget(button, Qt::TopRightCorner);
}

void CommandBar::Fill(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(
        QString::fromUtf16(item.label.data(), static_cast<qsizetype>(item.label.size())));
    uint32_t id = item.command;
    action->setData(id);
    action->setObjectName(QString("command%1").arg(id));
    action->setEnabled(item.enabled);
    connect(action, &QAction::triggered, this, [this, id] {
      if (onCommand) onCommand(id);
    });
  }
}

void CommandBar::ShowUserMenu(const MenuBarModel& menus) {
  userMenu_->clear();
  Fill(userMenu_, menus.user());
}

QAction* CommandBar::commandAction(uint32_t id) const {
  for (QMenu* menu : {programMenu_, userMenu_})
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->data().toUInt() == id) return action;
  return nullptr;
}

MainWindow::MainWindow(const QString& title, int width, int height, int zoom,
                       const MenuBarModel& menus) {
  setObjectName("mainWindow");
  setWindowTitle(title);
  // Only what works: the window has a fixed size, so no maximise button.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  commandBar_ = new CommandBar(this, menus);
  setMenuBar(commandBar_);
  drawingArea_ = new DrawingArea(width, height, zoom, this);
  setCentralWidget(drawingArea_);
  // The keyboard belongs to the drawing area, as it did to the device's
  // main window, until a control takes it.
  drawingArea_->setFocusPolicy(Qt::StrongFocus);
  drawingArea_->setFocus(Qt::OtherFocusReason);
  // The window is as large as the device's screen plus the command bar,
  // no larger; it follows when the command bar is hidden or shown.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing goes through the shell's close protocol, which hides the window
  // itself once the applet has stopped.
  event->ignore();
  if (onClose) onClose();
}

}  // namespace zx
