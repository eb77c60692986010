// File bytes as applet texts and back: UTF-16 little-endian (Unicode mode,
// the whole-file builtins) and code page 1252 (ANSI mode).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "vm/texts.h"

namespace zx {

enum class FileText { Utf16, Ansi };

// Reads up to `count` bytes at the file's position (the position advances
// by what was read) into a new text of the store, which ends at the first
// zero character: its code units in little-endian order (an odd last byte
// is the low half of a last unit) or one code-page character a byte. A
// failed read gives the empty text; kNullText after a failed allocation
// (reported by the store).
TextHandle ReadText(TextStore& texts, FileHandle& file, size_t count, FileText form);

// The bytes of a text in the file: UTF-16 little-endian without
// terminator, or code page 1252.
std::string FileBytes(std::u16string_view text, FileText form);

}  // namespace zx
