// The command bar's menus as the applet and the user see them, apart from
// any toolkit: the fixed "Program" menu, and the "User" menu that
// BuildUserMenuBar's description ("label|id|label|id...") fills. A window
// shows the model; console mode only keeps it, so that scripted menu picks
// find the same items.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Any of these, in any mix and number, separates two tokens.
inline constexpr std::u16string_view kUserMenuSeparators = u"^|,\t\n";

struct UserMenuItem {
  bool separator = false;  // a label starting with "---"
  std::u16string label;    // unchanged: '&' marks the mnemonic
  int32_t id = 0;          // unused for a separator
};

// The items of a description in order. Only its first 255 characters
// count (up to a zero character); tokens are taken in pairs, label then
// id, and a trailing label without an id is dropped.
std::vector<UserMenuItem> ParseUserMenu(std::u16string_view description);

// One item of a menu: a command, or a separator.
struct MenuItem {
  std::u16string label;  // '&' marks the mnemonic
  uint32_t command = 0;
  bool separator = false;
  bool enabled = true;
};

class MenuBarModel {
 public:
  // Program: About (40002), &Console (40003), a separator, &Quit (40001);
  // User: None (40009), grayed, the place where user items go.
  MenuBarModel();

  const std::vector<MenuItem>& program() const { return program_; }
  const std::vector<MenuItem>& user() const { return user_; }
  // The item with this command that a person finds first (menu order), or
  // null.
  const MenuItem* Find(uint32_t command) const;

  // UM_BUILDUSERMENU with this description: each item goes just before the
  // first item whose command is 40009; then the first item with 40009 is
  // taken out. Once none is left, a build changes nothing. False when an
  // item found no place (the build stopped there); the window then leaves
  // the command bar as it was instead of showing it.
  bool Build(std::u16string_view description);

 private:
  std::vector<MenuItem>* MenuOf(uint32_t command, size_t* at);

  std::vector<MenuItem> program_;
  std::vector<MenuItem> user_;
};

// A decimal number as the device's C library read one: leading white
// space, an optional sign, digits up to the first other character; no
// digits give 0. Out of range saturates at the 32-bit limits.
int32_t ParseMenuId(std::u16string_view token);

}  // namespace zx
