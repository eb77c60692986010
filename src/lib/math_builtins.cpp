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

#include "vm/vm.h"

namespace zx {
namespace {

template <double (*F)(double)>
void Unary(Vm& vm) {
  double x = vm.PopFloat();
  vm.ReturnFloat(static_cast<float>(F(x)));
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

void Bi_cos(Vm& vm) {
  Unary<Cos>(vm);
}
void Bi_sin(Vm& vm) {
  Unary<Sin>(vm);
}
void Bi_tan(Vm& vm) {
  Unary<Tan>(vm);
}
void Bi_acos(Vm& vm) {
  Unary<Acos>(vm);
}
void Bi_asin(Vm& vm) {
  Unary<Asin>(vm);
}
void Bi_atan(Vm& vm) {
  Unary<Atan>(vm);
}
void Bi_cosh(Vm& vm) {
  Unary<Cosh>(vm);
}
void Bi_sinh(Vm& vm) {
  Unary<Sinh>(vm);
}
void Bi_tanh(Vm& vm) {
  Unary<Tanh>(vm);
}
void Bi_exp(Vm& vm) {
  Unary<Exp>(vm);
}
void Bi_log(Vm& vm) {
  Unary<Log>(vm);
}
void Bi_log10(Vm& vm) {
  Unary<Log10>(vm);
}
void Bi_sqrt(Vm& vm) {
  Unary<Sqrt>(vm);
}
void Bi_floor(Vm& vm) {
  Unary<Floor>(vm);
}
void Bi_ceil(Vm& vm) {
  Unary<Ceil>(vm);
}
void Bi_abs(Vm& vm) {
  Unary<Fabs>(vm);
}

void Bi_pow(Vm& vm) {
  double y = vm.PopFloat();
  double x = vm.PopFloat();
  vm.ReturnFloat(static_cast<float>(std::pow(x, y)));
}

// Milliseconds of the monotonic clock (time since boot on this system), cut
// to 32 bits: negative after about 24.8 days, back to 0 after about 49.7.
void Bi_ticks(Vm& vm) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  vm.ReturnInt(static_cast<int32_t>(static_cast<uint32_t>(ms.count())));
}

void Bi_getyear(Vm& vm) {
  vm.ReturnInt(LocalNow().tm_year + 1900);
}
void Bi_getmonth(Vm& vm) {
  vm.ReturnInt(LocalNow().tm_mon + 1);
}
void Bi_getday(Vm& vm) {
  vm.ReturnInt(LocalNow().tm_mday);
}
void Bi_gethour(Vm& vm) {
  vm.ReturnInt(LocalNow().tm_hour);
}
void Bi_getmin(Vm& vm) {
  vm.ReturnInt(LocalNow().tm_min);
}
// A leap second reads as 59: applets were promised 0 to 59.
void Bi_getsec(Vm& vm) {
  vm.ReturnInt(std::min(LocalNow().tm_sec, 59));
}

void Bi_rand(Vm& vm) {
  vm.ReturnInt(static_cast<int32_t>(vm.rng.Next() & 1));
}

// floor(r / 2^32 * n): 0 to n - 1 for a positive n, n to -1 for a negative
// one, always 0 for 0. The product never reaches n in magnitude, so the
// conversion back to int cannot overflow.
void Bi_random(Vm& vm) {
  int32_t n = vm.PopInt();
  double r = vm.rng.Next();
  vm.ReturnInt(static_cast<int32_t>(std::floor((r / 4294967296.0) * n)));
}

}  // namespace zx
