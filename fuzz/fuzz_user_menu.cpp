// The user menu's description ("label|id|..."), as BuildUserMenuBar hands
// it over, into the menu model of the command bar, built twice.
#include "fuzz_support.h"
#include "input/user_menu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string description = zx::fuzz::Units(data, size);
  std::vector<zx::UserMenuItem> items = zx::ParseUserMenu(description);
  for (const zx::UserMenuItem& item : items)
    if (item.label.size() > 255) zx::fuzz::Fail("a label longer than the description counts");
  zx::MenuBarModel model;
  model.Build(description);
  model.Build(description);
  for (const zx::MenuItem& item : model.user()) (void)model.Find(item.command);
  (void)zx::ParseMenuId(description);
  return 0;
}
