// Binds each row of the builtin table to its handler: Bi_<handler> of the
// row's folder for a built row, the generic Bi_NotBuilt for the others;
// a plain row to its folder's plain form, Plain_<handler>, and to the
// handler made from that form.
// The table (vm/builtin_table.h) is the only list of rows; a handler that
// a built row names and no folder defines fails the link.
#include "shell/bindings.h"

#include "vm/builtin_table.h"

namespace zx {

#define ZX_DECLARE_Built(handler) void Bi_##handler(BuiltinCall&);
#define ZX_DECLARE_Plain(handler) Value Plain_##handler(TextStore&, const Value*);
#define ZX_DECLARE_NotBuilt(handler)
#define ZX_DECLARE(row, name, args, result, handler, folder, state) ZX_DECLARE_##state(handler)
ZX_BUILTINS(ZX_DECLARE)
#undef ZX_DECLARE
#undef ZX_DECLARE_Built
#undef ZX_DECLARE_Plain
#undef ZX_DECLARE_NotBuilt

namespace {

#define ZX_BIND_Built(handler) &Bi_##handler
#define ZX_BIND_Plain(handler) &PlainHandler<&Plain_##handler>
#define ZX_BIND_NotBuilt(handler) &Bi_NotBuilt
#define ZX_BIND(row, name, args, result, handler, folder, state) ZX_BIND_##state(handler),
constexpr BuiltinHandler kHandlers[] = {ZX_BUILTINS(ZX_BIND)};
#undef ZX_BIND
#undef ZX_BIND_Built
#undef ZX_BIND_Plain
#undef ZX_BIND_NotBuilt

#define ZX_PLAIN_Built(handler) nullptr
#define ZX_PLAIN_Plain(handler) &Plain_##handler
#define ZX_PLAIN_NotBuilt(handler) nullptr
#define ZX_PLAIN(row, name, args, result, handler, folder, state) ZX_PLAIN_##state(handler),
constexpr PlainBuiltin kPlainForms[] = {ZX_BUILTINS(ZX_PLAIN)};
#undef ZX_PLAIN
#undef ZX_PLAIN_Built
#undef ZX_PLAIN_Plain
#undef ZX_PLAIN_NotBuilt

static_assert(std::size(kHandlers) == kBuiltinCount);
static_assert(std::size(kPlainForms) == kBuiltinCount);

}  // namespace

const BuiltinHandler* BuiltinHandlers() {
  return kHandlers;
}

const PlainBuiltin* PlainForms() {
  return kPlainForms;
}

}  // namespace zx
