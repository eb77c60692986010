#include "files/file_text.h"

#include "lib/code_page.h"
#include "vm/unicode_case.h"

namespace zx {

TextHandle ReadText(TextStore& texts, FileHandle& file, size_t count, FileText form) {
  // The text itself is the buffer: `count` bytes fit into its characters
  // in either form, and it is zero-filled.
  size_t length = form == FileText::Utf16 ? (count + 1) / 2 : count;
  TextHandle h = texts.Allocate(length);
  if (h == kNullText) return h;
  char16_t* chars = texts.Mutable(h);
  auto* bytes = reinterpret_cast<unsigned char*>(chars);
  int64_t read = count ? file.Read(bytes, count) : 0;
  size_t got = read > 0 ? static_cast<size_t>(read) : 0;
  size_t units;
  if (form == FileText::Utf16) {
    units = (got + 1) / 2;
    for (size_t i = 0; i < units; ++i)
      chars[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  } else {
    // From the back, so that each byte is taken before its place is
    // written over.
    units = got;
    for (size_t i = got; i-- > 0;) chars[i] = FromCodePage1252(bytes[i]);
  }
  size_t end = 0;
  while (end < units && chars[end] != 0) ++end;
  texts.Truncate(h, end);
  return h;
}

std::string FileBytes(std::u16string_view text, FileText form) {
  return form == FileText::Ansi ? ToCodePage1252(text) : Utf16LeBytes(text);
}

}  // namespace zx
