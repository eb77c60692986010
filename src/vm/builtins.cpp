/*
 * Expands the row list into the table that pairs each name with its handler and argument count,
 * and finds rows by exact name.
 */
#include "vm/builtins.h"

namespace zx {

const std::array<BuiltinEntry, kBuiltinCount> kBuiltinTable = {{
#define ZX_ROW(row, name, args, result, handler) \
  {0, #name, &Bi_##handler, static_cast<int32_t>(std::string_view(args).size()), args, result},
    ZX_BUILTINS(ZX_ROW)
#undef ZX_ROW
}};

std::optional<int> BuiltinByName(std::string_view name) {
  for (int i = 0; i < kBuiltinCount; ++i)
    if (kBuiltinTable[i].name == name) return i;
  return std::nullopt;
}

}  // namespace zx
