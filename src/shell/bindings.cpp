// Binds each row of the builtin table to its handler: Bi_<handler> of the
// row's folder for a built row, the generic Bi_NotBuilt for the others.
// The table (vm/builtin_table.h) is the only list of rows; a handler that
// a built row names and no folder defines fails the link.
#include "shell/bindings.h"

#include "vm/builtin_table.h"

namespace zx {

#define ZX_DECLARE_Built(handler) void Bi_##handler(BuiltinCall&);
#define ZX_DECLARE_NotBuilt(handler)
#define ZX_DECLARE(row, name, args, result, handler, folder, state) ZX_DECLARE_##state(handler)
ZX_BUILTINS(ZX_DECLARE)
#undef ZX_DECLARE
#undef ZX_DECLARE_Built
#undef ZX_DECLARE_NotBuilt

namespace {

#define ZX_BIND_Built(handler) &Bi_##handler
#define ZX_BIND_NotBuilt(handler) &Bi_NotBuilt
#define ZX_BIND(row, name, args, result, handler, folder, state) ZX_BIND_##state(handler),
constexpr BuiltinHandler kHandlers[] = {ZX_BUILTINS(ZX_BIND)};
#undef ZX_BIND
#undef ZX_BIND_Built
#undef ZX_BIND_NotBuilt

static_assert(std::size(kHandlers) == kBuiltinCount);

}  // namespace

const BuiltinHandler* BuiltinHandlers() {
  return kHandlers;
}

}  // namespace zx
