// The native twin of bench/inventory: the same lookups and sums, the
// floats single precision.
#include <cstdio>
#include <string>

// Fills 32 item records, then draws pseudo-random keys, looks each up by linear search, adjusts
// the quantity and sums its worth, building a short report every sixteenth round.
static std::string names[32];
static int qty[32];
static float price[32];

// The result stays in 0 to 32767, so the next product fits an int and the remainders taken from it
// are not negative.
static int Rnd(int s) {
  return (s * 1103 + 12345) % 32768;
}

static int Find(const std::string& key) {
  for (int j = 0; j < 32; ++j)
    if (names[j] == key) return j;
  return -1;
}

static float Worth(int n) {
  return static_cast<float>(qty[n]) * price[n];
}

int main() {
  for (int i = 0; i < 32; ++i) {
    names[i] = "item" + std::to_string(i);
    qty[i] = i % 7 + 1;
    price[i] = static_cast<float>(i % 5) * 0.5f + 1.25f;
  }
  int seed = 1, missed = 0, total = 0;
  float value = 0.0f;
  std::string key, report;
  for (int r = 0; r < 100000; ++r) {
    seed = Rnd(seed);
    // Seed 1 gives 13448, so "item8"; keys 32 to 39 match no name and count as missed.
    key = "item" + std::to_string(seed % 40);
    int k = Find(key);
    if (k >= 0) {
      qty[k] = qty[k] + seed % 5 - 2;
      if (qty[k] < 0) qty[k] = 0;
      value = value + Worth(k);
      if (value > 100000.0f) value = value - 100000.0f;
    } else {
      ++missed;
    }
    if (r % 16 == 0) {
      int low = 0;
      for (int i = 0; i < 32; ++i)
        if (qty[i] < 2) ++low;
      report = key + " low " + std::to_string(low);
      total += static_cast<int>(report.size());
    }
  }
  // Prices are multiples of 0.25, so times 4 turns the sum into whole quarters.
  int n = static_cast<int>(value * 4.0f);
  std::printf("value %d missed %d total %d\n", n, missed, total);
  std::printf("%s\n", report.c_str());
}
