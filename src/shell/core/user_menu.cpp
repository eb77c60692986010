// The user menu: its description and the three builtins. The menu itself
// belongs to the UI thread: BuildUserMenuBar only keeps the description and
// posts the build, and learns nothing of how it went.
#include "shell/core/user_menu.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "shell/core/input_state.h"
#include "vm/vm.h"

namespace zx {

int32_t ParseMenuId(std::u16string_view token) {
  size_t i = 0;
  // Space, plus tab to carriage return (9 to 13).
  auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < token.size() && blank(token[i])) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  int64_t value = 0;
  // 2147483648, one past the largest int32, so that the lowest negative number has room. Clamping
  // after each digit keeps value * 10 inside 64 bits however long the token is.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
    value = std::min(value * 10 + (token[i] - u'0'), kLimit);
  // "-2147483648" comes back exactly, while "2147483648" gives 2147483647.
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

std::vector<UserMenuItem> ParseUserMenu(std::u16string_view description) {
  // Without a zero character find gives npos, the largest size_t, so the length limit wins.
  std::u16string_view rest =
      description.substr(0, std::min(description.find(u'\0'), kMenuDescriptionMax));
  auto next = [&rest]() -> std::optional<std::u16string_view> {
    // A whole run of separators is skipped, so no token is ever empty: "Open||7" gives "Open" and
    // "7".
    size_t start = rest.find_first_not_of(kUserMenuSeparators);
    if (start == std::u16string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    size_t end = std::min(rest.find_first_of(kUserMenuSeparators), rest.size());
    std::u16string_view token = rest.substr(0, end);
    rest.remove_prefix(end);
    return token;
  };
  std::vector<UserMenuItem> items;
  for (;;) {
    std::optional<std::u16string_view> label = next();
    std::optional<std::u16string_view> id = next();
    if (!label || !id) break;
    UserMenuItem item;
    // A separator still uses up its id: "---|0|Open|7" gives a separator, then Open with id 7.
    item.separator = label->substr(0, 3) == u"---";
    if (!item.separator) {
      item.label = std::u16string(*label);
      item.id = ParseMenuId(*id);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// ---------------------------------------------------------------- builtins

void Bi_BuildUserMenuBar(Vm& vm) {
  OwnedText description = vm.PopString();
  // Stored before the build is requested, because the request carries no text itself.
  if (InputState* input = vm.host.inputState()) input->SetMenuDescription(description.view());
  vm.host.BuildUserMenu();
  vm.ReturnInt(0);
}

void Bi_menu_on(Vm& vm) {
  vm.ReturnInt(vm.host.ShowCommandBar(true));
}

void Bi_menu_off(Vm& vm) {
  vm.ReturnInt(vm.host.ShowCommandBar(false));
}

}  // namespace zx
