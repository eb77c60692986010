// The native twin of bench/floats: the applet's float arithmetic (float
// operations, the math functions in double rounded to float) and its way of
// writing a float: seven significant digits, fixed between 0.1 and 10^7,
// else d.dddddde+XXX, trailing zeros dropped.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string Format(float value) {
  double d = value;
  bool negative = d < 0;
  d = std::fabs(d);
  char digits[16] = "0000000";
  int e = -1;
  if (d != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6e", d);
    digits[0] = text[0];
    std::memcpy(digits + 1, text + 2, 6);
    digits[7] = 0;
    e = std::atoi(std::strchr(text, 'e') + 1);
  }
  std::string out = negative ? "-" : "";
  if (e < -1 || e > 6) {
    std::string mantissa = std::string(1, digits[0]) + "." + (digits + 1);
    while (mantissa.back() == '0') mantissa.pop_back();
    char tail[16];
    std::snprintf(tail, sizeof tail, "e%c%03d", e < 0 ? '-' : '+', std::abs(e));
    return out + mantissa + tail;
  }
  std::string number = digits;
  int fraction = 6 - e;
  if (static_cast<int>(number.size()) <= fraction) number.insert(0, fraction + 1 - number.size(), '0');
  if (fraction > 0) {
    number.insert(number.size() - fraction, ".");
    while (number.back() == '0') number.pop_back();
  }
  return out + number;
}

int main() {
  float s = 0;
  long n = 0;
  volatile int count = 200000;
  for (int i = 0; i < count; ++i) {
    float x = static_cast<float>(i) * 0.001f;
    s = s + static_cast<float>(std::sin(double{x})) * static_cast<float>(std::cos(double{x}));
    s = s + static_cast<float>(std::sqrt(double{x}));
    n += static_cast<long>(Format(s).size());
  }
  std::printf("%ld\n%s\n", n, Format(s).c_str());
}
