// A stand-in for libFuzzer's main, so that the test command exercises
// every target in the ordinary sanitizer build, with any compiler: it runs
// each input of the corpus folders given, then inputs mutated from them
// (bytes flipped, inserted, erased, tokens of the dictionary, corpus
// inputs spliced) until the seconds are up. It is no coverage-guided search;
// scripts/fuzz runs libFuzzer for that. Before each input it writes it to
// the file named by --last, so that an input that crashes stays behind.
//
//   replay [--seconds S] [--dict FILE] [--last FILE] CORPUS...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// libFuzzer's dictionary format: one "quoted" entry a line, with escapes
// of a hexadecimal byte, a backslash and a quote; '#' starts a comment.
std::vector<Bytes> ReadDictionary(const fs::path& path) {
  std::vector<Bytes> tokens;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    size_t open = line.find('"'), close = line.rfind('"');
    if (line.empty() || line[0] == '#' || open == std::string::npos || close <= open) continue;
    Bytes token;
    for (size_t i = open + 1; i < close; ++i) {
      if (line[i] == '\\' && i + 1 < close) {
        if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<uint8_t>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(static_cast<uint8_t>(line[++i]));
        }
      } else {
        token.push_back(static_cast<uint8_t>(line[i]));
      }
    }
    tokens.push_back(token);
  }
  return tokens;
}

class Runner {
 public:
  explicit Runner(std::string last) : last_(std::move(last)) {}
  void Run(const Bytes& input) {
    if (!last_.empty())
      std::ofstream(last_, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(input.data()),
                 static_cast<std::streamsize>(input.size()));
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++count_;
  }
  size_t count() const { return count_; }

 private:
  std::string last_;
  size_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0;
  std::string dictionary, last;
  std::vector<fs::path> corpora;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc)
      seconds = std::stod(argv[++i]);
    else if (arg == "--dict" && i + 1 < argc)
      dictionary = argv[++i];
    else if (arg == "--last" && i + 1 < argc)
      last = argv[++i];
    else
      corpora.push_back(arg);
  }
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

  std::vector<Bytes> corpus;
  for (const fs::path& place : corpora) {
    if (fs::is_directory(place)) {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(place))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const fs::path& file : files) corpus.push_back(Slurp(file));
    } else if (fs::is_regular_file(place)) {
      corpus.push_back(Slurp(place));
    }
  }
  if (corpus.empty()) corpus.push_back({});
  std::vector<Bytes> tokens =
      dictionary.empty() ? std::vector<Bytes>() : ReadDictionary(dictionary);

  Runner runner(last);
  for (const Bytes& input : corpus) runner.Run(input);
  size_t replayed = runner.count();

  // The same inputs each time: a failure is found again by the same run.
  std::mt19937 random(20261214);
  auto below = [&](size_t n) {
    return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0;
  };
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    Bytes input = corpus[below(corpus.size())];
    for (size_t n = 1 + below(4); n > 0; --n) {
      size_t at = below(input.size() + 1);
      switch (below(6)) {
        case 0:  // flip a bit
          if (!input.empty()) input[below(input.size())] ^= uint8_t(1u << below(8));
          break;
        case 1:  // a byte of any value
          input.insert(input.begin() + at, static_cast<uint8_t>(below(256)));
          break;
        case 2:  // erase a run
          if (at < input.size())
            input.erase(input.begin() + at,
                        input.begin() + at + 1 + below(std::min<size_t>(16, input.size() - at)));
          break;
        case 3:  // a token of the dictionary
          if (!tokens.empty()) {
            const Bytes& t = tokens[below(tokens.size())];
            input.insert(input.begin() + at, t.begin(), t.end());
          }
          break;
        case 4: {  // an interesting number over four bytes
          static const uint32_t kNumbers[] = {0,      1,          0x7F,       0x80,      0xFF,
                                              0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
          uint32_t v = kNumbers[below(std::size(kNumbers))];
          if (input.size() >= 4) std::memcpy(input.data() + below(input.size() - 3), &v, 4);
          break;
        }
        default: {  // the tail of another input
          const Bytes& other = corpus[below(corpus.size())];
          size_t from = below(other.size() + 1);
          input.resize(at);
          input.insert(input.end(), other.begin() + from, other.end());
        }
      }
    }
    if (input.size() > 4096) input.resize(4096);
    runner.Run(input);
  }
  std::printf("replay: %zu corpus inputs, %zu mutated inputs\n", replayed,
              runner.count() - replayed);
  if (!last.empty()) fs::remove(last);
  return 0;
}
