// The parameters of a program as the device's programs took them apart: one
// line of text split into arguments at blanks, with quotes and backslashes
// as its C run-time read them. The host's programs get the result as their
// argument vector; no shell ever sees the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx {

// Arguments are separated by blanks and tabs (a line end is a character
// like any other). A double quote starts or ends a quoted part, in which
// blanks belong to the argument; inside one, two double quotes in a row are
// one double quote. Backslashes are themselves, except before a double
// quote: 2n of them and the quote give n backslashes and a quote that
// starts or ends a quoted part, 2n+1 give n backslashes and a literal
// quote. "" alone is an empty argument.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line);

}  // namespace zx
