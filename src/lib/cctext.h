// CCText: the shell's own growable UTF-16 string for its long-lived texts
// (the applet path, the console text, the about text).
//
// One member, a pointer to zero-terminated characters, so the text can go
// to any call that wants a plain wide string. The characters sit in a block
// behind an 8-byte header {capacity, length}; every string that never held
// text shares one static empty block and costs no allocation.
//
// Growth is exact-fit on purpose: an append that does not fit makes a block
// just large enough for the result. Only an assign into a larger block, or
// buffer(), leaves spare room.
//
// Copying makes a deep copy into a block of its own (exact fit); moving
// hands the block over and leaves the source on the shared empty block.
// Not thread-safe: each string has one writer thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "vm/debug_log.h"

namespace zx {

// What an append of a null text writes to the debug output.
inline constexpr std::u16string_view kNullAppendMessage = u"Invalid String += CCText\n";

class CCText {
 public:
  CCText() noexcept;
  ~CCText();
  CCText(const CCText& other);
  CCText& operator=(const CCText& other);
  CCText(CCText&& other) noexcept;
  CCText& operator=(CCText&& other) noexcept;

  // `text` must not be null (a caller error). The block is kept only when
  // the new text is strictly shorter than the capacity.
  CCText& assign(const char16_t* text);
  CCText& operator=(const char16_t* text) { return assign(text); }
  CCText& clear() { return assign(u""); }

  // A null text is refused with the debug message "Invalid String +=
  // CCText" on `log` (the debug output of the run that owns the string);
  // the empty text changes nothing.
  CCText& Append(const char16_t* text, DebugLog* log);
  CCText& operator+=(const char16_t* text) { return Append(text, nullptr); }

  // Makes room for at least n characters (plus the terminator), keeping the
  // text, and returns the characters.
  char16_t* buffer(uint32_t n);

  const char16_t* text() const { return chars_; }
  uint32_t length() const { return header()->length; }
  uint32_t capacity() const { return header()->capacity; }
  std::u16string_view view() const { return {chars_, length()}; }
  // False while on the shared empty block.
  bool ownsBlock() const;

 private:
  struct Header {
    uint32_t capacity;
    uint32_t length;
  };

  static Header* HeaderOf(char16_t* chars);
  Header* header() const { return HeaderOf(chars_); }
  static char16_t* MakeBlock(uint32_t capacity);
  static void ReleaseBlock(char16_t* chars);
  void CopyIn(const char16_t* text, uint32_t n);
  void Adopt(char16_t* chars);
  static uint32_t Length(const char16_t* text);

  char16_t* chars_;
};

}  // namespace zx
