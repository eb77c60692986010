// The command bar: menu 101 in the desktop's own menu bar, with the close
// button in its right corner. The menus show a model (input/user_menu.h),
// which the shell changes and the bar follows.
#pragma once

#include <QMenuBar>
#include <cstdint>
#include <functional>
#include <vector>

#include "input/user_menu.h"

class QAction;
class QMenu;

namespace zx {

class CommandBar : public QMenuBar {
 public:
  CommandBar(QWidget* parent, const MenuBarModel& menus);

  QMenuBar* menuBar() { return this; }
  QMenu* programMenu() const { return programMenu_; }
  QMenu* userMenu() const { return userMenu_; }
  QAction* closeButton() const { return close_; }
  // The menu item with this command id, or null: the first one in menu
  // order, as the device searched a menu by command.
  QAction* commandAction(uint32_t id) const;
  // The "User" menu made anew from the model.
  void ShowUserMenu(const MenuBarModel& menus);

  // A menu item was chosen (its command id); the close button was pressed.
  std::function<void(uint32_t)> onCommand;
  std::function<void()> onClose;

 private:
  void Fill(QMenu* menu, const std::vector<MenuItem>& items);

  QMenu* programMenu_;
  QMenu* userMenu_;
  QAction* close_;
};

}  // namespace zx
