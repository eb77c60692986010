// The native twin of bench/mixed: the applet's floats are single precision,
// so are these; an int meets a float as the float of that int.
#include <cstdio>
int main() {
  volatile int count = 400000;
  int n = 0, k = 0, hits = 0, below = 0, whole = 0, total = 0;
  float acc = 0.0f;
  for (int i = 0; i < count; ++i) {
    float x = static_cast<float>(i % 1000) * 0.25f;
    float y = x * 1.5f - static_cast<float>(i % 7);
    if (y > 100.0f) ++hits;
    if (x < static_cast<float>(i % 300)) ++below;
    acc = acc + y * 0.5f;
    if (acc > 4096.0f) acc = acc - 4096.0f;
    n = static_cast<int>(y);
    k = static_cast<int>(y / 3.0f);
    float z = static_cast<float>(n);
    if (z == y) ++whole;
    total = (total + n * 3 + k + 20) % 1000003;
  }
  std::printf("total %d\n", total);
  std::printf("hits %d below %d whole %d\n", hits, below, whole);
  std::printf("acc %d\n", static_cast<int>(acc * 16.0f));
}
