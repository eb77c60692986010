// What the fuzz targets share: the input as the kinds of text the parsers
// take, and a failure that names what did not hold.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zx::fuzz {

// The bytes as they stand.
inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes as UTF-16 code units, two a unit in little-endian order (an odd
// last byte is a unit of its own): applets hand texts to builtins as UTF-16,
// unpaired surrogates and zero characters included.
inline std::u16string Units(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size / 2 + 1);
  for (size_t i = 0; i < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (i + 1 < size ? data[i + 1] << 8 : 0)));
  return text;
}

// The bytes split at zero bytes into words (command-line arguments).
inline std::vector<std::string> Words(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back().push_back(static_cast<char>(data[i]));
  }
  return words;
}

// A property that must hold for every input: reported and ended so that
// libFuzzer keeps the input as a crash.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace zx::fuzz
