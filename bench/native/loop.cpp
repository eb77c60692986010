// The native twin of bench/loop: what the machine itself takes.
#include <cstdio>
int main() {
  volatile int n = 10000000;
  int total = 0;
  for (int i = 0; i < n; ++i) total = (total + i) % 999983;
  std::printf("%d\n", total);
}
