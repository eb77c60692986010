// The math, random and time builtins.
//
// Float arguments are read as raw single-precision bits (an Int pushed where
// a float is declared is reinterpreted, never converted), widened to double
// for the C library, and the result rounded back to single precision.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "lib/lib.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

// Every call reads the clock anew, as the device did: a date assembled from
// several calls may straddle midnight.
struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// The one-argument rows: the float widened to double for the C library
// (which pins its double overloads), the result rounded back.
#define ZX_UNARY(name, function)                                                 \
  Value Plain_##name(TextStore&, const Value* args) {                            \
    return FloatValue(static_cast<float>(function(double{args[0].ArgFloat()}))); \
  }
ZX_UNARY(cos, std::cos)
ZX_UNARY(sin, std::sin)
ZX_UNARY(tan, std::tan)
ZX_UNARY(acos, std::acos)
ZX_UNARY(asin, std::asin)
ZX_UNARY(atan, std::atan)
ZX_UNARY(cosh, std::cosh)
ZX_UNARY(sinh, std::sinh)
ZX_UNARY(tanh, std::tanh)
ZX_UNARY(exp, std::exp)
ZX_UNARY(log, std::log)
ZX_UNARY(log10, std::log10)
ZX_UNARY(sqrt, std::sqrt)
ZX_UNARY(floor, std::floor)
ZX_UNARY(ceil, std::ceil)
ZX_UNARY(abs, std::fabs)
#undef ZX_UNARY

Value Plain_pow(TextStore&, const Value* args) {
  double x = args[0].ArgFloat();
  double y = args[1].ArgFloat();
  return FloatValue(static_cast<float>(std::pow(x, y)));
}

// Milliseconds of the monotonic clock (time since boot on this system), cut
// to 32 bits: negative after about 24.8 days, back to 0 after about 49.7.
void Bi_ticks(BuiltinCall& call) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  call.ReturnInt(static_cast<int32_t>(static_cast<uint32_t>(ms.count())));
}

void Bi_getyear(BuiltinCall& call) {
  call.ReturnInt(LocalNow().tm_year + 1900);
}
void Bi_getmonth(BuiltinCall& call) {
  call.ReturnInt(LocalNow().tm_mon + 1);
}
void Bi_getday(BuiltinCall& call) {
  call.ReturnInt(LocalNow().tm_mday);
}
void Bi_gethour(BuiltinCall& call) {
  call.ReturnInt(LocalNow().tm_hour);
}
void Bi_getmin(BuiltinCall& call) {
  call.ReturnInt(LocalNow().tm_min);
}
// A leap second reads as 59: applets were promised 0 to 59.
void Bi_getsec(BuiltinCall& call) {
  call.ReturnInt(std::min(LocalNow().tm_sec, 59));
}

void Bi_rand(BuiltinCall& call) {
  call.ReturnInt(static_cast<int32_t>(LibOf(call).random.Next() & 1));
}

// floor(r / 2^32 * n): 0 to n - 1 for a positive n, n to -1 for a negative
// one, always 0 for 0. The product never reaches n in magnitude, so the
// conversion back to int cannot overflow.
void Bi_random(BuiltinCall& call) {
  int32_t n = call.Int(0);
  double r = LibOf(call).random.Next();
  call.ReturnInt(static_cast<int32_t>(std::floor((r / 4294967296.0) * n)));
}

}  // namespace zx
