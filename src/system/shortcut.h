// Shortcut files, as the device's shell wrote them: one line of text, the
// number of characters of the target, '#', and the target, a command line
// (a file, quoted when it holds blanks, and what follows it, parameters):
//
//     21#"\Programs\Notes.app"
//     16#\bin\tool -v now
//
// zxshell writes them in UTF-8 without a line end; it reads UTF-8 and, when
// the bytes are no UTF-8, code page 1252 (a file from the device itself).
// exec follows a shortcut (a file whose name ends in ".lnk") to its
// target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zx {

std::string ShortcutText(std::u16string_view target);

// The target of a shortcut file's bytes; nothing when they are not one
// (no count and '#', or more than a line).
std::optional<std::u16string> ReadShortcut(std::string_view bytes);

// A target split into its file and its parameters: the file is the quoted
// part when the target starts with a quote, else everything up to the
// first blank.
struct ShortcutTarget {
  std::u16string file;
  std::u16string params;
};
ShortcutTarget SplitTarget(std::u16string_view target);

bool IsShortcutName(std::u16string_view name);

}  // namespace zx
