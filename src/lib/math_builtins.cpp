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
void Unary(BuiltinCall& call) {
  call.ReturnFloat(static_cast<float>(F(call.Float(0))));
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

void Bi_cos(BuiltinCall& call) {
  Unary<Cos>(call);
}
void Bi_sin(BuiltinCall& call) {
  Unary<Sin>(call);
}
void Bi_tan(BuiltinCall& call) {
  Unary<Tan>(call);
}
void Bi_acos(BuiltinCall& call) {
  Unary<Acos>(call);
}
void Bi_asin(BuiltinCall& call) {
  Unary<Asin>(call);
}
void Bi_atan(BuiltinCall& call) {
  Unary<Atan>(call);
}
void Bi_cosh(BuiltinCall& call) {
  Unary<Cosh>(call);
}
void Bi_sinh(BuiltinCall& call) {
  Unary<Sinh>(call);
}
void Bi_tanh(BuiltinCall& call) {
  Unary<Tanh>(call);
}
void Bi_exp(BuiltinCall& call) {
  Unary<Exp>(call);
}
void Bi_log(BuiltinCall& call) {
  Unary<Log>(call);
}
void Bi_log10(BuiltinCall& call) {
  Unary<Log10>(call);
}
void Bi_sqrt(BuiltinCall& call) {
  Unary<Sqrt>(call);
}
void Bi_floor(BuiltinCall& call) {
  Unary<Floor>(call);
}
void Bi_ceil(BuiltinCall& call) {
  Unary<Ceil>(call);
}
void Bi_abs(BuiltinCall& call) {
  Unary<Fabs>(call);
}

void Bi_pow(BuiltinCall& call) {
  double x = call.Float(0);
  double y = call.Float(1);
  call.ReturnFloat(static_cast<float>(std::pow(x, y)));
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
