/*
 * Turns a shortcut's target into the text of its file and back, and takes a target apart into file
 * and parameters. Reading checks the count and '#', cuts the text to one line, then lets the UTF-8
 * check choose the decoding. Splitting is a separate step on the decoded target, and the functions
 * share no state.
 */
#include "system/shortcut.h"

#include "device/device_folder.h"
#include "lib/code_page.h"
#include "vm/value.h"

namespace zx {
namespace {

// Whether the bytes are UTF-8 as the encoder writes it (no overlong forms,
// no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view b) {
  size_t i = 0;
  while (i < b.size()) {
    auto c = static_cast<uint8_t>(b[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp, least;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The remaining bytes include the lead byte, so a sequence cut short by the end of the text
    // fails here, before the loop would read past it.
    if (b.size() - i <= n) return false;
    for (size_t k = 1; k <= n; ++k) {
      auto t = static_cast<uint8_t>(b[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    // The smallest value for each length catches overlong forms: E0 80 80 gives 0, below 0x800.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

std::string ShortcutText(std::u16string_view target) {
  // The count is in UTF-16 units, not bytes written: "é" counts as 1 but takes two bytes.
  return std::to_string(target.size()) + "#" + ToUtf8(target);
}

std::optional<std::u16string> ReadShortcut(std::string_view bytes) {
  size_t digits = 0;
  while (digits < bytes.size() && digits < 10 && bytes[digits] >= '0' && bytes[digits] <= '9')
    ++digits;
  // At most ten digits are taken, so an eleventh stands where '#' must be and the text is refused.
  // The count's value is not compared with the text.
  if (digits == 0 || digits >= bytes.size() || bytes[digits] != '#') return std::nullopt;
  std::string_view text = bytes.substr(digits + 1);
  // One line: a line end after it is allowed, more text is not.
  size_t end = text.find_first_of("\r\n");
  if (end != std::string_view::npos) {
    if (text.find_first_not_of("\r\n", end) != std::string_view::npos) return std::nullopt;
    text = text.substr(0, end);
  }
  // A code page 1252 "café" ends in E9, a lead byte with nothing after it, so it fails the check
  // and is decoded byte by byte.
  if (IsUtf8(text)) return FromUtf8(text);
  std::u16string target;
  for (char c : text) target += FromCodePage1252(static_cast<uint8_t>(c));
  return target;
}

ShortcutTarget SplitTarget(std::u16string_view target) {
  size_t start = target.find_first_not_of(u" \t");
  if (start == std::u16string_view::npos) return {};
  target.remove_prefix(start);
  ShortcutTarget t;
  size_t rest;
  if (target[0] == u'"') {
    size_t close = target.find(u'"', 1);
    // For "\a b" -v the closing quote is at 5, so the file is the 4 characters from 1 and the
    // parameters are sought from 6. Without a closing quote the file takes everything left.
    t.file = target.substr(
        1, close == std::u16string_view::npos ? std::u16string_view::npos : close - 1);
    rest = close == std::u16string_view::npos ? target.size() : close + 1;
  } else {
    size_t blank = target.find_first_of(u" \t");
    t.file = target.substr(0, blank);
    rest = blank == std::u16string_view::npos ? target.size() : blank;
  }
  std::u16string_view params = target.substr(rest);
  size_t p = params.find_first_not_of(u" \t");
  if (p != std::u16string_view::npos) t.params = params.substr(p);
  return t;
}

bool IsShortcutName(std::u16string_view name) {
  // The length test comes first because the subtraction would wrap around for a shorter name.
  return name.size() >= 4 && SameDeviceName(name.substr(name.size() - 4), u".lnk");
}

}  // namespace zx
