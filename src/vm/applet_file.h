// The applet file: a 40-byte little-endian header, then the byte code, the
// float table, the string table and the global descriptors, back to back.
#pragma once

#include <cstdint>
#include <cstring>

namespace zx {

inline constexpr uint32_t kAppletMagic = 1975;
inline constexpr size_t kHeaderSize = 40;
inline constexpr size_t kDescriptorSize = 76;

struct AppletHeader {
  uint32_t magic = 0;
  uint32_t unread[4] = {};
  uint32_t codeSize = 0;
  uint32_t floatTableSize = 0;
  uint32_t descriptorTableSize = 0;
  uint32_t stringTableSize = 0;
  uint32_t globalSlotCount = 0;
};
static_assert(sizeof(AppletHeader) == kHeaderSize);

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline AppletHeader DecodeHeader(const uint8_t* bytes) {
  uint32_t words[10];
  for (int i = 0; i < 10; ++i) words[i] = ReadLe32(bytes + 4 * i);
  AppletHeader h;
  std::memcpy(&h, words, sizeof h);
  return h;
}
inline void EncodeHeader(const AppletHeader& h, uint8_t* bytes) {
  uint32_t words[10];
  std::memcpy(words, &h, sizeof words);
  for (int i = 0; i < 10; ++i) WriteLe32(bytes + 4 * i, words[i]);
}

// One descriptor record: the name (32 UTF-16 units), type, count, one more word.
struct GlobalDescriptorView {
  const uint8_t* record;
  int32_t type() const { return static_cast<int32_t>(ReadLe32(record + 64)); }
  int32_t count() const { return static_cast<int32_t>(ReadLe32(record + 68)); }
  uint32_t extra() const { return ReadLe32(record + 72); }
};

}  // namespace zx
