// The native twin of bench/collatz: what the machine itself takes.
#include <cstdio>
static int Chain(int x) {
  int steps = 0;
  while (x != 1) {
    x = x % 2 == 0 ? x / 2 : 3 * x + 1;
    ++steps;
  }
  return steps;
}
int main() {
  volatile int limit = 30000;
  int best = 0, bestn = 0;
  for (int n = 1; n < limit; ++n) {
    int len = Chain(n);
    if (len > best) best = len, bestn = n;
  }
  std::printf("n %d steps %d\n", bestn, best);
}
