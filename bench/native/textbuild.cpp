// The native twin of bench/textbuild: a new string for every text the
// applet makes, as the applet makes them.
#include <cctype>
#include <cstdio>
#include <string>

// Joins name pieces and a counter into a text, changes its case and recuts it, counting lengths
// and comparisons. Upper and Lower work on their own copy, so the caller's text stays as it was.
static std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

static std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int main() {
  const std::string names[8] = {"Amber", "birch", "Cedar",  "dogwood",
                                "elm",   "Fir",   "ginkgo", "hazel"};
  volatile int count = 100000;
  std::string s, t, last;
  long total = 0;
  int same = 0, greater = 0;
  for (int i = 0; i < count; ++i) {
    std::string a = names[i % 8];
    std::string b = names[(i + 3) % 8];
    int n = i % 5 + 1;
    s = a + b.substr(0, n) + std::to_string(i);
    t = Upper(s);
    // Holds only when neither name piece has a capital, as with "birch" and "elm".
    if (Lower(t) == s) ++same;
    total += static_cast<long>(s.size() + t.substr(2, n).size());
    // The text has at least five characters, so the last four exist; i = 0 makes "Amberd0" and
    // then "M-erd0".
    std::string u = t.substr(1, n) + "-" + s.substr(s.size() - 4);
    if (u > last) ++greater;
    last = u;
  }
  std::printf("total %ld same %d greater %d\n", total, same, greater);
  std::printf("%s %s %s\n", s.c_str(), t.c_str(), last.c_str());
}
