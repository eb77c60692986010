// The applet targets route every builtin call through a handler of their
// own, to see which rows a run calls: a table with one handler per row,
// `Watch<Row>::Call` for each.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "vm/builtin_call.h"
#include "vm/builtin_table.h"

namespace zx::fuzz {

template <template <int> class Watch, size_t... Rows>
constexpr std::array<BuiltinHandler, kBuiltinCount> WatchedTable(std::index_sequence<Rows...>) {
  return {&Watch<static_cast<int>(Rows)>::Call...};
}

template <template <int> class Watch>
constexpr std::array<BuiltinHandler, kBuiltinCount> WatchedTable() {
  return WatchedTable<Watch>(std::make_index_sequence<kBuiltinCount>());
}

}  // namespace zx::fuzz
