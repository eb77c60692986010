// The user menu: its description, the menu bar's model and the three
// builtins. The menu itself belongs to the UI thread: BuildUserMenuBar only
// keeps the description and posts the build, and learns nothing of how it
// went.
#include "input/user_menu.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "input/input.h"
#include "ui/messages.h"
#include "vm/builtin_call.h"

namespace zx {

int32_t ParseMenuId(std::u16string_view token) {
  size_t i = 0;
  auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (i < token.size() && blank(token[i])) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  int64_t value = 0;
  // The cap is one above the int32_t maximum, so that a negative token can still reach
  // -2147483648. Clamping at every digit keeps value * 10 inside int64_t however long the token
  // is.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
    value = std::min(value * 10 + (token[i] - u'0'), kLimit);
  if (negative) return static_cast<int32_t>(-value);
  // A positive token gives up that extra one: 2147483648 becomes 2147483647.
  return static_cast<int32_t>(std::min<int64_t>(value, kLimit - 1));
}

std::vector<UserMenuItem> ParseUserMenu(std::u16string_view description) {
  std::u16string_view rest =
      description.substr(0, std::min(description.find(u'\0'), kMenuDescriptionMax));
  // Takes the next token off the front of rest. It skips a whole run of separators first, so a
  // token is never empty: "Open||5" gives Open and 5.
  auto next = [&rest]() -> std::optional<std::u16string_view> {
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
    // A separator still uses up its id token: in "---|0|Open|5" the 0 is dropped and Open keeps 5.
    item.separator = label->substr(0, 3) == u"---";
    if (!item.separator) {
      item.label = std::u16string(*label);
      item.id = ParseMenuId(*id);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// ---------------------------------------------------------------- model

MenuBarModel::MenuBarModel()
    : program_{{u"About", kCmdAbout},
               {u"&Console", kCmdConsole},
               {u"", 0, true},
               {u"&Quit", kCmdQuit}},
      user_{{u"None", kCmdUserNone, false, false}} {}

// Searches Program before User, so a fixed command wins over an applet item with the same id.
// Separators carry command 0 and are passed over, which keeps an item with id 0 findable.
std::vector<MenuItem>* MenuBarModel::MenuOf(uint32_t command, size_t* at) {
  for (std::vector<MenuItem>* menu : {&program_, &user_})
    for (size_t i = 0; i < menu->size(); ++i)
      if (!(*menu)[i].separator && (*menu)[i].command == command) {
        *at = i;
        return menu;
      }
  return nullptr;
}

const MenuItem* MenuBarModel::Find(uint32_t command) const {
  size_t at = 0;
  // MenuOf changes nothing itself. The result points into the vector, so a later Build may
  // invalidate it.
  std::vector<MenuItem>* menu = const_cast<MenuBarModel*>(this)->MenuOf(command, &at);
  return menu ? &(*menu)[at] : nullptr;
}

bool MenuBarModel::Build(std::u16string_view description) {
  for (const UserMenuItem& item : ParseUserMenu(description)) {
    // A failure stops the build: what is in stays, the placeholder too.
    size_t at = 0;
    // Searched anew for each item, because an insert shifts the placeholder and an item may itself
    // carry 40009. "A|1|B|2" grows to A, B, None and ends as A, B; with "X|40009|Y|5" Y lands
    // before X, then X is erased and None remains.
    std::vector<MenuItem>* menu = MenuOf(kCmdUserNone, &at);
    if (!menu) return false;
    MenuItem added{item.label, static_cast<uint32_t>(item.id), item.separator};
    if (item.separator) added.label.clear();
    menu->insert(menu->begin() + static_cast<ptrdiff_t>(at), std::move(added));
  }
  size_t at = 0;
  if (std::vector<MenuItem>* menu = MenuOf(kCmdUserNone, &at))
    menu->erase(menu->begin() + static_cast<ptrdiff_t>(at));
  return true;
}

// ---------------------------------------------------------------- builtins

void Bi_BuildUserMenuBar(BuiltinCall& call) {
  Input& input = InputOf(call);
  // Stored before the build is posted, because OnBuildUserMenu reads the description from the
  // state.
  input.state.SetMenuDescription(call.Text(0));
  input.ui->BuildUserMenu();
  call.ReturnInt(0);
}

void Bi_menu_on(BuiltinCall& call) {
  call.ReturnInt(InputOf(call).ui->ShowCommandBar(true));
}

void Bi_menu_off(BuiltinCall& call) {
  call.ReturnInt(InputOf(call).ui->ShowCommandBar(false));
}

}  // namespace zx
