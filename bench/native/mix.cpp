// The native twin of bench/mix: the same functions, the floats single
// precision, sqrt in double rounded to float as the applet's builtin does.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

static int scores[64];
static std::string names[64];

// The applet's text of a float for the averages met here: eighths of zero
// or from 0.125 to 999, which need no rounding (seven significant digits,
// trailing zeros dropped, the point kept).
static std::string FloatText(float value) {
  if (value == 0) return "0.";
  int e = -1;
  for (float power = 1; value >= power; power *= 10) ++e;
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6 - e).ptr;
  while (end[-1] == '0') --end;
  return std::string(text, end);
}

static int Next(int s) {
  return (s * 75 + 74) % 65537;
}

static int Clamp(int v, int lo, int hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

static float Average(int from, int count) {
  float sum = 0.0f;
  for (int j = 0; j < count; ++j) sum = sum + static_cast<float>(scores[from + j]);
  return sum / static_cast<float>(count);
}

static std::string Label(int k) {
  std::string s = names[k];
  if (s.size() < 6) s = s + "......";
  return s.substr(0, 6) + ":" + std::to_string(scores[k]);
}

int main() {
  volatile int rounds = 200000;
  int seed = 7, hits = 0, near = 0, total = 0;
  float x = 10.0f, y = 20.0f, vx = 1.25f, vy = -0.75f, best = 0.0f;
  std::string line, bestline;
  for (int i = 0; i < 64; ++i) {
    names[i] = std::string("Zanzibar").substr(0, i % 8 + 1) + std::to_string(i);
    scores[i] = 100;
  }
  for (int round = 0; round < rounds; ++round) {
    seed = Next(seed);
    int k = seed % 64;
    scores[k] = Clamp(scores[k] + seed % 21 - 10, 0, 999);
    x = x + vx;
    if (x < 0.0f || x > 240.0f) vx = -vx;
    y = y + vy;
    if (y < 0.0f || y > 160.0f) vy = -vy;
    float dx = x - static_cast<float>(k * 3);
    float dy = y - static_cast<float>(scores[k] % 160);
    int dist = static_cast<int>(static_cast<float>(std::sqrt(double{dx * dx + dy * dy})));
    near += dist;
    if (dist < 20) ++hits;
    if (round % 8 == 0) {
      float a = Average(k / 8 * 8, 8);
      line = Label(k) + " avg " + FloatText(a);
      if (a > best) {
        best = a;
        bestline = line;
      }
      total += static_cast<int>(line.size());
    }
  }
  std::printf("near %d hits %d total %d best %s\n", near, hits, total, FloatText(best).c_str());
  std::printf("%s\n", bestline.c_str());
  std::printf("%s %s %s\n", line.c_str(), Label(0).c_str(), Label(63).c_str());
}
