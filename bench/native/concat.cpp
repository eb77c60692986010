// The native twin of bench/concat: each step a new string of the old one
// and an "x", as the applet builds it (the copy is the work), in buffers
// that are reused so that the allocator does not dominate.
#include <cstdio>
#include <string>
#include <utility>
int main() {
  std::u16string s, next;
  volatile int n = 60000;
  s.reserve(n);
  next.reserve(n);
  for (int i = 0; i < n; ++i) {
    next.assign(s);
    next += u'x';
    std::swap(s, next);
  }
  std::printf("%zu\n", s.size());
}
