/*
 * Shows a menu model as a menu bar with a close button in its corner and passes choices on through
 * two callbacks. Both menus are filled by the same routine at construction; later the user menu
 * alone can be rebuilt from the model. The command id stored in an item serves both its callback
 * and the lookup by id.
 */
#include "input/qt/command_bar.h"

#include <QAction>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace zx {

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
  // A size hint of 30 gives a button of 28 and an icon of 24, two pixels clear on each side.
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
    // Copied so that the handler holds the number itself, not a reference into the model's list,
    // which may change while the action lives.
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
  // Clearing deletes the actions this menu owns, so a pointer got earlier from commandAction for a
  // user item is dead afterwards.
  userMenu_->clear();
  Fill(userMenu_, menus.user());
}

QAction* CommandBar::commandAction(uint32_t id) const {
  // Separators carry no data and would read as id 0, hence the check that skips them.
  for (QMenu* menu : {programMenu_, userMenu_})
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->data().toUInt() == id) return action;
  return nullptr;
}

}  // namespace zx
