// The native twin of bench/strings.
#include <cstdio>
#include <string>
int main() {
  std::string s;
  long total = 0;
  volatile int n = 300000;
  for (int i = 0; i < n; ++i) {
    s += std::to_string(i);
    // Keeps characters 20 to 59, so at length 61 the first 20 and the last one go.
    if (s.size() > 60) s = s.substr(20, 40);
    total += static_cast<long>(s.substr(0, 7).size());
  }
  std::printf("%ld\n%s\n", total, s.c_str());
}
