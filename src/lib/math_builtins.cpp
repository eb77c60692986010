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
#include "shell/services.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

template <double (*F)(double)>
Value Unary(TextStore&, const Value* args) {
  return FloatValue(static_cast<float>(F(args[0].AsFloat())));
}

// The <cmath> names are overloaded; these pin the double versions.
double Cos(double x) {
  return std::cos(x);
}
double Sin(double x) {
  return std::sin(x);
}
double Tan(double x) {
  return std::tan(x);
}
double Acos(double x) {
  return std::acos(x);
}
double Asin(double x) {
  return std::asin(x);
}
double Atan(double x) {
  return std::atan(x);
}
double Cosh(double x) {
  return std::cosh(x);
}
double Sinh(double x) {
  return std::sinh(x);
}
double Tanh(double x) {
  return std::tanh(x);
}
double Exp(double x) {
  return std::exp(x);
}
double Log(double x) {
  return std::log(x);
}
double Log10(double x) {
  return std::log10(x);
}
double Sqrt(double x) {
  return std::sqrt(x);
}
double Floor(double x) {
  return std::floor(x);
}
double Ceil(double x) {
  return std::ceil(x);
}
double Fabs(double x) {
  return std::fabs(x);
}

// Every call reads the clock anew, as the device did: a date assembled from
// several calls may straddle midnight.
struct tm LocalNow() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

Value Plain_cos(TextStore& texts, const Value* args) {
  return Unary<Cos>(texts, args);
}
void Bi_cos(BuiltinCall& call) {
  PlainHandler<Plain_cos>(call);
}
Value Plain_sin(TextStore& texts, const Value* args) {
  return Unary<Sin>(texts, args);
}
void Bi_sin(BuiltinCall& call) {
  PlainHandler<Plain_sin>(call);
}
Value Plain_tan(TextStore& texts, const Value* args) {
  return Unary<Tan>(texts, args);
}
void Bi_tan(BuiltinCall& call) {
  PlainHandler<Plain_tan>(call);
}
Value Plain_acos(TextStore& texts, const Value* args) {
  return Unary<Acos>(texts, args);
}
void Bi_acos(BuiltinCall& call) {
  PlainHandler<Plain_acos>(call);
}
Value Plain_asin(TextStore& texts, const Value* args) {
  return Unary<Asin>(texts, args);
}
void Bi_asin(BuiltinCall& call) {
  PlainHandler<Plain_asin>(call);
}
Value Plain_atan(TextStore& texts, const Value* args) {
  return Unary<Atan>(texts, args);
}
void Bi_atan(BuiltinCall& call) {
  PlainHandler<Plain_atan>(call);
}
Value Plain_cosh(TextStore& texts, const Value* args) {
  return Unary<Cosh>(texts, args);
}
void Bi_cosh(BuiltinCall& call) {
  PlainHandler<Plain_cosh>(call);
}
Value Plain_sinh(TextStore& texts, const Value* args) {
  return Unary<Sinh>(texts, args);
}
void Bi_sinh(BuiltinCall& call) {
  PlainHandler<Plain_sinh>(call);
}
Value Plain_tanh(TextStore& texts, const Value* args) {
  return Unary<Tanh>(texts, args);
}
void Bi_tanh(BuiltinCall& call) {
  PlainHandler<Plain_tanh>(call);
}
Value Plain_exp(TextStore& texts, const Value* args) {
  return Unary<Exp>(texts, args);
}
void Bi_exp(BuiltinCall& call) {
  PlainHandler<Plain_exp>(call);
}
Value Plain_log(TextStore& texts, const Value* args) {
  return Unary<Log>(texts, args);
}
void Bi_log(BuiltinCall& call) {
  PlainHandler<Plain_log>(call);
}
Value Plain_log10(TextStore& texts, const Value* args) {
  return Unary<Log10>(texts, args);
}
void Bi_log10(BuiltinCall& call) {
  PlainHandler<Plain_log10>(call);
}
Value Plain_sqrt(TextStore& texts, const Value* args) {
  return Unary<Sqrt>(texts, args);
}
void Bi_sqrt(BuiltinCall& call) {
  PlainHandler<Plain_sqrt>(call);
}
Value Plain_floor(TextStore& texts, const Value* args) {
  return Unary<Floor>(texts, args);
}
void Bi_floor(BuiltinCall& call) {
  PlainHandler<Plain_floor>(call);
}
Value Plain_ceil(TextStore& texts, const Value* args) {
  return Unary<Ceil>(texts, args);
}
void Bi_ceil(BuiltinCall& call) {
  PlainHandler<Plain_ceil>(call);
}
Value Plain_abs(TextStore& texts, const Value* args) {
  return Unary<Fabs>(texts, args);
}
void Bi_abs(BuiltinCall& call) {
  PlainHandler<Plain_abs>(call);
}

Value Plain_pow(TextStore&, const Value* args) {
  double x = args[0].AsFloat();
  double y = args[1].AsFloat();
  return FloatValue(static_cast<float>(std::pow(x, y)));
}
void Bi_pow(BuiltinCall& call) {
  PlainHandler<Plain_pow>(call);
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
  call.ReturnInt(static_cast<int32_t>(call.services().lib.random.Next() & 1));
}

// floor(r / 2^32 * n): 0 to n - 1 for a positive n, n to -1 for a negative
// one, always 0 for 0. The product never reaches n in magnitude, so the
// conversion back to int cannot overflow.
void Bi_random(BuiltinCall& call) {
  int32_t n = call.Int(0);
  double r = call.services().lib.random.Next();
  call.ReturnInt(static_cast<int32_t>(std::floor((r / 4294967296.0) * n)));
}

}  // namespace zx
