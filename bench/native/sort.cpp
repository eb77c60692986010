// The native twin of bench/sort.
#include <cstdio>
#include <string>
#include <vector>
int main() {
  volatile int size = 20000;
  std::vector<std::string> a(size);
  int v = 1;
  for (int i = 0; i < size; ++i) {
    v = (v * 75 + 74) % 65537;
    a[i] = std::to_string(v);
  }
  // The loop stops at 9841, the first gap not below 6666; dividing by 3 then gives 3280, 1093 and
  // so on down to 1.
  int h = 1;
  while (h < 6666) h = h * 3 + 1;
  for (;;) {
    for (int i = h; i < size; ++i) {
      // A copy, because the shifts below overwrite a[i].
      std::string t = a[i];
      int j = i;
      while (j >= h && a[j - h] > t) {
        a[j] = a[j - h];
        j -= h;
      }
      a[j] = t;
    }
    if (h == 1) break;
    h /= 3;
  }
  std::printf("%s %s %s\n", a[0].c_str(), a[10000].c_str(), a[19999].c_str());
}
