// The native twin of bench/sieve.
#include <cstdio>
#include <vector>
int main() {
  volatile int size = 100000;
  std::vector<int> flags(size);
  int count = 0;
  for (int round = 0; round < 10; ++round) {
    // Each round refills the flags and clears the count, so the printed number is that of the last
    // round alone.
    for (int i = 0; i < size; ++i) flags[i] = 1;
    count = 0;
    for (int i = 2; i < size; ++i)
      if (flags[i] == 1) {
        ++count;
        for (int j = i + i; j < size; j += i) flags[j] = 0;
      }
  }
  std::printf("%d\n", count);
}
