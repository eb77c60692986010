// The user menu's description: "label|id|label|id...". The builder on the
// UI thread turns it into menu items; the parsing is kept apart from the
// toolkit so that it is tested on its own.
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

// A decimal number as the device's C library read one: leading white
// space, an optional sign, digits up to the first other character; no
// digits give 0. Out of range saturates at the 32-bit limits.
int32_t ParseMenuId(std::u16string_view token);

}  // namespace zx
