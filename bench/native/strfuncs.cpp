// The native twin of bench/strfuncs: each builtin a new string or a search
// in one, with the applet's indexes from 0 and -1 for "not found".
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

// Cuts, compares and searches pieces of four fixed lines, adding each result to counters printed
// at the end. Sign reduces a comparison to -1, 0 or 1, and Index turns npos into -1, so a failed
// search lowers its sum by one.
static int Sign(int v) {
  return (v > 0) - (v < 0);
}

static int Index(size_t at) {
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int main() {
  const std::string lines[4] = {"The quick brown fox jumps over the lazy dog",
                                "Pack my box with five dozen liquor jugs, 1234",
                                "How vexingly quick daft zebras jump!",
                                "Sphinx of black quartz, judge my vow 987654321"};
  volatile int count = 100000;
  std::string w, r, p;
  int eq = 0, less = 0, spans = 0, found = 0, up = 0, sum = 0;
  for (int i = 0; i < count; ++i) {
    std::string s = lines[i % 4];
    int k = i % 23;
    // k is at most 22 and the shortest line has 36 characters, so this piece has its full 8 and
    // the k + 10 taken from the end below fits.
    w = s.substr(k, 8);
    if (std::strncmp(w.c_str(), s.c_str(), 3) == 0) ++eq;
    std::string left = w.substr(0, 4), right = s.substr(s.size() - 12);
    // When k % 5 is 0 nothing is compared, and the pair counts as equal.
    if (Sign(std::strncmp(left.c_str(), right.c_str(), k % 5)) < 0) ++less;
    r = s.substr(s.size() - (k + 10));
    spans += static_cast<int>(std::strspn(r.c_str(), "abcdefghijklmnopqrstuvwxyz "));
    found += Index(s.find('o')) + Index(w.rfind('e'));
    char c = s[k];
    if (std::isupper(static_cast<unsigned char>(c))) ++up;
    p = w;
    // For i = 0, "The quic" becomes "Uhe quic", which adds 85 + 5 to sum.
    p[0] = static_cast<char>(c + 1);
    sum += p[0] + Index(p.find('u'));
  }
  std::printf("eq %d less %d spans %d\n", eq, less, spans);
  std::printf("found %d up %d sum %d\n", found, up, sum);
  std::printf("%s|%s|%s\n", w.c_str(), r.c_str(), p.c_str());
}
