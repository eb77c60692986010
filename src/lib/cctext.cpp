#include "lib/cctext.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace zx {
namespace {

// The block every string starts on. Const, so that a stray write into it
// faults at once instead of corrupting every empty string in the process.
struct EmptyBlock {
  uint32_t capacity;
  uint32_t length;
  char16_t chars[1];
};
static_assert(offsetof(EmptyBlock, chars) == 8, "the characters follow the 8-byte header");
constinit const EmptyBlock kEmptyBlock = {0, 0, {0}};

char16_t* EmptyChars() {
  return const_cast<char16_t*>(kEmptyBlock.chars);
}

// No caller can do anything sensible with a string that could not grow
// (they hand the pointer straight to the platform), so running out of
// memory here ends the process rather than leaving a short buffer behind.
[[noreturn]] void OutOfMemory() {
  std::fputs("zxshell: out of memory for a shell text\n", stderr);
  std::abort();
}

}  // namespace

CCText::CCText() noexcept : chars_(EmptyChars()) {}

CCText::~CCText() {
  ReleaseBlock(chars_);
}

CCText::CCText(const CCText& other) : chars_(EmptyChars()) {
  if (other.ownsBlock()) {
    chars_ = MakeBlock(other.length());
    CopyIn(other.chars_, other.length());
  }
}

CCText& CCText::operator=(const CCText& other) {
  if (this != &other) {
    CCText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

CCText::CCText(CCText&& other) noexcept : chars_(other.chars_) {
  other.chars_ = EmptyChars();
}

CCText& CCText::operator=(CCText&& other) noexcept {
  if (this != &other) {
    ReleaseBlock(chars_);
    chars_ = other.chars_;
    other.chars_ = EmptyChars();
  }
  return *this;
}

bool CCText::ownsBlock() const {
  return chars_ != kEmptyBlock.chars;
}

CCText::Header* CCText::HeaderOf(char16_t* chars) {
  return reinterpret_cast<Header*>(reinterpret_cast<std::byte*>(chars) - sizeof(Header));
}

char16_t* CCText::MakeBlock(uint32_t capacity) {
  size_t bytes = sizeof(Header) + (size_t{capacity} + 1) * sizeof(char16_t);
  auto* block = static_cast<std::byte*>(std::malloc(bytes));
  if (!block) OutOfMemory();
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(Header));
  HeaderOf(chars)->capacity = capacity;
  HeaderOf(chars)->length = 0;
  chars[0] = 0;
  chars[capacity] = 0;
  return chars;
}

void CCText::ReleaseBlock(char16_t* chars) {
  if (chars == kEmptyBlock.chars) return;
  std::free(reinterpret_cast<std::byte*>(chars) - sizeof(Header));
}

void CCText::CopyIn(const char16_t* text, uint32_t n) {
  if (n) std::memmove(chars_, text, size_t{n} * sizeof(char16_t));
  chars_[n] = 0;
  header()->length = n;
}

void CCText::Adopt(char16_t* chars) {
  ReleaseBlock(chars_);
  chars_ = chars;
}

uint32_t CCText::Length(const char16_t* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  if (n > std::numeric_limits<uint32_t>::max() / 2) OutOfMemory();
  return static_cast<uint32_t>(n);
}

CCText& CCText::assign(const char16_t* text) {
  uint32_t n = Length(text);
  if (n < capacity()) {
    // memmove in CopyIn: the text may be a part of this very block.
    CopyIn(text, n);
  } else {
    // Copy before the old block goes: the text may live in it.
    char16_t* fresh = MakeBlock(n);
    if (n) std::memcpy(fresh, text, size_t{n} * sizeof(char16_t));
    Adopt(fresh);
    chars_[n] = 0;
    header()->length = n;
  }
  return *this;
}

CCText& CCText::Append(const char16_t* text, DebugLog* log) {
  if (!text) {
    if (log) log->Write(kNullAppendMessage);
    return *this;
  }
  uint32_t n = Length(text);
  if (n == 0) return *this;
  uint32_t m = length();
  if (n > std::numeric_limits<uint32_t>::max() / 2 - m) OutOfMemory();
  uint32_t total = m + n;
  if (total <= capacity()) {
    std::memmove(chars_ + m, text, size_t{n} * sizeof(char16_t));
    chars_[total] = 0;
    header()->length = total;
    return *this;
  }
  char16_t* fresh = MakeBlock(total);
  std::memcpy(fresh, chars_, size_t{m} * sizeof(char16_t));
  std::memcpy(fresh + m, text, size_t{n} * sizeof(char16_t));
  fresh[total] = 0;
  HeaderOf(fresh)->length = total;
  Adopt(fresh);
  return *this;
}

char16_t* CCText::buffer(uint32_t n) {
  if (capacity() >= n) return chars_;
  if (n > std::numeric_limits<uint32_t>::max() / 2) OutOfMemory();
  uint32_t m = length();
  char16_t* fresh = MakeBlock(n);
  std::memcpy(fresh, chars_, (size_t{m} + 1) * sizeof(char16_t));
  HeaderOf(fresh)->length = m;
  Adopt(fresh);
  return chars_;
}

}  // namespace zx
