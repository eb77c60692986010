// The native twin of bench/convert: the applet's conversions written out,
// its floats in single precision.
#include <charconv>
#include <cstdio>
#include <string>

// The applet's text of a float: seven significant digits, fixed between 0.1
// and 10^7, trailing zeros dropped and the point kept. The values here are
// zero or quarters from 0.25 to 5000, which need no rounding, so the way
// ties are broken never shows.
static std::string FloatText(float value) {
  if (value == 0) return "0.";
  int e = -1;
  for (float power = 1; value >= power; power *= 10) ++e;
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6 - e).ptr;
  while (end[-1] == '0') --end;
  return std::string(text, end);
}

static float ParseFloat(const std::string& text) {
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The texts read as numbers here are digits alone, with no blank or sign
// before them.
static int ParseInt(const std::string& text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int main() {
  volatile int count = 150000;
  int len = 0, same = 0, chars = 0, total = 0;
  std::string s, t, u;
  float g = 0;
  for (int i = 0; i < count; ++i) {
    float f = static_cast<float>(i % 20000);
    f = f * 0.25f;
    int n = static_cast<int>(f * 3.0f);
    auto c = static_cast<signed char>('A' + i % 26);
    auto d = static_cast<signed char>(static_cast<int>(f));
    chars = chars + c + d;
    s = std::to_string(n);
    int m = ParseInt(s.substr(s.size() >= 3 ? s.size() - 3 : 0));
    t = FloatText(f);
    u = std::string(1, static_cast<char>(c));
    len += static_cast<int>(s.size() + t.size() + u.size());
    g = ParseFloat(t);
    if (g == f) ++same;
    g = ParseFloat(s + ".75");
    int k = static_cast<int>(g * 4.0f);
    auto e = static_cast<signed char>(t[0]);
    total = (total + m + k + e) % 1000003;
  }
  std::printf("len %d same %d chars %d total %d\n", len, same, chars, total);
  std::printf("%s %s %s %s\n", s.c_str(), t.c_str(), u.c_str(), FloatText(g).c_str());
}
