// The builtin table: 167 rows in the fixed order by which compiled applets
// call them (`CallBI k` calls row k), so the row numbers are part of the
// applet file format. Each row:
//
//   X(row, name, argument types, result, handler, folder, state)
//
// argument types: one letter per argument (i int, c char, f float, s string);
// result: v void, i, c, f, s, or S for "string, or int" (ReadFile);
// handler: the name of the handler, shared by rows that behave alike;
// folder: the subsystem folder under src/ that defines the handler;
// state: Built; Plain, built with a plain form beside its handler (it only
// reads its arguments: see PlainBuiltin); or NotBuilt for a row whose
// behaviour has not been written yet (one generic handler takes its
// declared arguments and leaves a Void).
//
// This header is the whole table as data: the assembler and disassembler
// read names from it without linking the runtime, and src/shell/bindings.cpp
// binds each row to its handler. docs/builtins.md is generated from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx {

// clang-format off
#define ZX_BUILTINS(X) \
  X(0, puts, "s", 'v', puts, console, Built)                                \
  X(1, putsl, "s", 'v', putsl, console, Built)                              \
  X(2, alert, "s", 'v', alert, console, Built)                              \
  X(3, clear, "", 'v', clear, console, Built)                               \
  X(4, gets, "s", 's', gets, console, Built)                                \
  X(5, title, "s", 'v', title, console, Built)                              \
  X(6, MessageBox, "ssii", 'i', MessageBox, console, Built)                 \
  X(7, confirm, "s", 'i', confirm, console, Built)                          \
  X(8, about, "s", 'v', about, console, Built)                              \
  X(9, event, "i", 'i', event, input, Built)                                \
  X(10, key, "", 'c', key, input, Built)                                    \
  X(11, mousex, "", 'i', mousex, input, Built)                              \
  X(12, mousey, "", 'i', mousey, input, Built)                              \
  X(13, penx, "", 'i', mousex, input, Built)                                \
  X(14, peny, "", 'i', mousey, input, Built)                                \
  X(15, menu, "", 'i', menu, input, Built)                                  \
  X(16, guiid, "", 'i', menu, input, Built)                                 \
  X(17, waitp, "", 'i', waitp, input, Built)                                \
  X(18, getc, "", 'c', getc, input, Built)                                  \
  X(19, settimer, "ii", 'i', settimer, input, Built)                        \
  X(20, timerid, "", 'i', timerid, input, Built)                            \
  X(21, killtimer, "i", 'i', killtimer, input, Built)                       \
  X(22, postevent, "i", 'v', postevent, input, Built)                       \
  X(23, showconsole, "", 'v', showconsole, console, Built)                  \
  X(24, showgraphic, "", 'v', showgraphic, console, Built)                  \
  X(25, graph_on, "", 'v', showgraphic, console, Built)                     \
  X(26, graph_off, "", 'v', showconsole, console, Built)                    \
  X(27, keepscreen_on, "", 'v', keepscreen_on, graphics, Built)          \
  X(28, keepscreen_off, "", 'v', keepscreen_off, graphics, Built)        \
  X(29, screenx, "", 'i', screenx, graphics, Built)                      \
  X(30, screeny, "", 'i', screeny, graphics, Built)                      \
  X(31, addbutton, "iiiiis", 'v', addbutton, controls, Built)               \
  X(32, addcheckbox, "iiiiis", 'v', addcheckbox, controls, Built)           \
  X(33, delgui, "i", 'v', delgui, controls, Built)                          \
  X(34, cbxset, "ii", 'v', cbxset, controls, Built)                         \
  X(35, cbxget, "i", 'i', cbxget, controls, Built)                          \
  X(36, showabout, "", 'v', showabout, console, Built)                      \
  X(37, clearg, "", 'v', clearg, graphics, Built)                        \
  X(38, setbkcolor, "iii", 'v', setbkcolor, graphics, Built)             \
  X(39, settextcolor, "iii", 'v', settextcolor, graphics, Built)         \
  X(40, settextangle, "i", 'v', settextangle, graphics, Built)           \
  X(41, settextdefault, "", 'v', settextdefault, graphics, Built)        \
  X(42, setfontattr, "siiiiii", 'v', setfontattr, graphics, Built)       \
  X(43, setpenattr, "iiiii", 'v', setpenattr, graphics, Built)           \
  X(44, setbrushattr, "iii", 'v', setbrushattr, graphics, Built)         \
  X(45, setpixel, "ii", 'v', setpixel, graphics, Built)                  \
  X(46, setpixelattr, "iii", 'v', setpixelattr, graphics, Built)         \
  X(47, getpixelR, "ii", 'i', getpixelR, graphics, Built)                \
  X(48, getpixelG, "ii", 'i', getpixelG, graphics, Built)                \
  X(49, getpixelB, "ii", 'i', getpixelB, graphics, Built)                \
  X(50, text, "iis", 'v', text, graphics, Built)                         \
  X(51, line, "iiii", 'v', line, graphics, Built)                        \
  X(52, rect, "iiii", 'v', rect, graphics, Built)                        \
  X(53, circle, "iii", 'v', circle, graphics, Built)                     \
  X(54, ellipse, "iiii", 'v', ellipse, graphics, Built)                  \
  X(55, roundrect, "iiiiii", 'v', roundrect, graphics, Built)            \
  X(56, drawbitmap, "sii", 'v', drawbitmap, graphics, Built)             \
  X(57, CopyFile, "ssi", 'i', CopyFile, files, Built)                       \
  X(58, MoveFile, "ss", 'i', MoveFile, files, Built)                        \
  X(59, CreateDirectory, "s", 'i', CreateDirectory, files, Built)           \
  X(60, RemoveDirectory, "s", 'i', RemoveDirectory, files, Built)           \
  X(61, ReadFile, "sii", 'S', ReadFile, files, Built)                       \
  X(62, WriteFile, "ssi", 'i', WriteFile, files, Built)                     \
  X(63, GetFileAttr, "s", 'i', GetFileAttr, files, Built)                   \
  X(64, DeleteFile, "s", 'i', DeleteFile, files, Built)                     \
  X(65, CreateFile, "si", 'i', CreateFile, files, Built)                    \
  X(66, OpenFileDlg, "s", 's', OpenFileDlg, files, Built)                   \
  X(67, SaveFileDlg, "s", 's', SaveFileDlg, files, Built)                   \
  X(68, GetFileSize, "s", 'i', GetFileSize, files, Built)                   \
  X(69, BuildUserMenuBar, "s", 'i', BuildUserMenuBar, input, Built)         \
  X(70, menu_on, "", 'i', menu_on, input, Built)                            \
  X(71, menu_off, "", 'i', menu_off, input, Built)                          \
  X(72, quit, "", 'v', quit, system, Built)                                 \
  X(73, sleep, "i", 'v', sleep, system, Built)                              \
  X(74, beep, "i", 'v', beep, system, Built)                                \
  X(75, wave, "si", 'i', wave, system, Built)                               \
  X(76, ticks, "", 'i', ticks, lib, Built)                                  \
  X(77, getyear, "", 'i', getyear, lib, Built)                              \
  X(78, getmonth, "", 'i', getmonth, lib, Built)                            \
  X(79, getday, "", 'i', getday, lib, Built)                                \
  X(80, gethour, "", 'i', gethour, lib, Built)                              \
  X(81, getmin, "", 'i', getmin, lib, Built)                                \
  X(82, getsec, "", 'i', getsec, lib, Built)                                \
  X(83, rand, "", 'i', rand, lib, Built)                                    \
  X(84, random, "i", 'i', random, lib, Built)                               \
  X(85, cos, "f", 'f', cos, lib, Plain)                                     \
  X(86, sin, "f", 'f', sin, lib, Plain)                                     \
  X(87, tan, "f", 'f', tan, lib, Plain)                                     \
  X(88, acos, "f", 'f', acos, lib, Plain)                                   \
  X(89, asin, "f", 'f', asin, lib, Plain)                                   \
  X(90, atan, "f", 'f', atan, lib, Plain)                                   \
  X(91, cosh, "f", 'f', cosh, lib, Plain)                                   \
  X(92, sinh, "f", 'f', sinh, lib, Plain)                                   \
  X(93, tanh, "f", 'f', tanh, lib, Plain)                                   \
  X(94, exp, "f", 'f', exp, lib, Plain)                                     \
  X(95, log, "f", 'f', log, lib, Plain)                                     \
  X(96, log10, "f", 'f', log10, lib, Plain)                                 \
  X(97, sqrt, "f", 'f', sqrt, lib, Plain)                                   \
  X(98, pow, "ff", 'f', pow, lib, Plain)                                    \
  X(99, strlen, "s", 'i', strlen, lib, Plain)                               \
  X(100, strupr, "s", 's', strupr, lib, Plain)                              \
  X(101, strlwr, "s", 's', strlwr, lib, Plain)                              \
  X(102, strleft, "si", 's', strleft, lib, Plain)                           \
  X(103, strright, "si", 's', strright, lib, Plain)                         \
  X(104, strmid, "sii", 's', strmid, lib, Plain)                            \
  X(105, strrvrs, "s", 's', strrvrs, lib, Plain)                            \
  X(106, strspn, "ss", 'i', strspn, lib, Plain)                             \
  X(107, strncmp, "ssi", 'i', strncmp, lib, Plain)                          \
  X(108, seropen, "isi", 'i', seropen, serial, Built)                       \
  X(109, serclose, "", 'v', serclose, serial, Built)                        \
  X(110, sersend, "c", 'v', sersend, serial, Built)                         \
  X(111, serrecv, "", 'c', serrecv, serial, Built)                          \
  X(112, serdata, "", 'i', serdata, serial, Built)                          \
  X(113, strgetc, "si", 'c', strgetc, lib, Plain)                           \
  X(114, strsetc, "sic", 's', strsetc, lib, Plain)                          \
  X(115, regwstr, "isss", 'i', regwstr, registry, Built)                    \
  X(116, regwint, "issi", 'i', regwint, registry, Built)                    \
  X(117, regrstr, "iss", 's', regrstr, registry, Built)                     \
  X(118, regrint, "iss", 'i', regrint, registry, Built)                     \
  X(119, drawbitblt, "siii", 'v', drawbitblt, graphics, Built)           \
  X(120, exec, "sss", 'i', exec, system, Built)                          \
  X(121, addeditbox, "iiiii", 'v', addeditbox, controls, Built)             \
  X(122, editget, "i", 's', editget, controls, Built)                       \
  X(123, editset, "is", 'v', editset, controls, Built)                      \
  X(124, seropenex, "sisi", 'i', seropenex, serial, Built)                  \
  X(125, strchr, "sc", 'i', strchr, lib, Plain)                             \
  X(126, strrchr, "sc", 'i', strrchr, lib, Plain)                           \
  X(127, delallgui, "ii", 'v', delallgui, controls, Built)                  \
  X(128, floor, "f", 'f', floor, lib, Plain)                                \
  X(129, ceil, "f", 'f', ceil, lib, Plain)                                  \
  X(130, addradio, "iiiiis", 'v', addradio, controls, Built)                \
  X(131, fileopen, "si", 'i', fileopen, files, Built)                       \
  X(132, fileclose, "i", 'v', fileclose, files, Built)                      \
  X(133, fileread, "ii", 's', fileread, files, Built)                       \
  X(134, filewrite, "isi", 'v', filewrite, files, Built)                    \
  X(135, filegetlen, "i", 'i', filegetlen, files, Built)                    \
  X(136, filesetlen, "ii", 'v', filesetlen, files, Built)                   \
  X(137, fileflush, "i", 'v', fileflush, files, Built)                      \
  X(138, filepos, "i", 'i', filepos, files, Built)                          \
  X(139, fileseek, "iii", 'i', fileseek, files, Built)                      \
  X(140, fileseekend, "i", 'i', fileseekend, files, Built)                  \
  X(141, guifocus, "i", 'v', guifocus, controls, Built)                     \
  X(142, guisetfocus, "i", 'v', guifocus, controls, Built)                  \
  X(143, guigetfocus, "", 'i', guigetfocus, controls, Built)                \
  X(144, filemodeset, "ii", 'v', filemodeset, files, Built)                 \
  X(145, filemodeget, "i", 'i', filemodeget, files, Built)                  \
  X(146, runapptime, "siiii", 'i', runapptime, system, Built)            \
  X(147, recentdoc, "s", 'v', recentdoc, system, Built)                  \
  X(148, shortcut, "ss", 'i', shortcut, system, Built)                   \
  X(149, debugout, "s", 'v', debugout, system, Built)                       \
  X(150, cursorwait, "i", 'v', cursorwait, controls, Built)                 \
  X(151, addlistbox, "iiiii", 'v', addlistbox, controls, Built)             \
  X(152, lbaddstr, "is", 'i', lbaddstr, controls, Built)                    \
  X(153, lbgetcnt, "i", 'i', lbgetcnt, controls, Built)                     \
  X(154, lbdelstr, "ii", 'i', lbdelstr, controls, Built)                    \
  X(155, lbinsstr, "iis", 'i', lbinsstr, controls, Built)                   \
  X(156, lbrstcnt, "i", 'v', lbrstcnt, controls, Built)                     \
  X(157, lbgetcur, "i", 'i', lbgetcur, controls, Built)                     \
  X(158, lbsetcur, "ii", 'i', lbsetcur, controls, Built)                    \
  X(159, lbgettxt, "ii", 's', lbgettxt, controls, Built)                    \
  X(160, lbfndstr, "iis", 'i', lbfndstr, controls, Built)                   \
  X(161, addlistboxdemo, "iiiii", 'v', addlistboxdemo, controls, Built)     \
  X(162, isalpha, "c", 'i', isalpha, lib, Plain)                            \
  X(163, isalphanum, "c", 'i', isalphanum, lib, Plain)                      \
  X(164, abs, "f", 'f', abs, lib, Plain)                                    \
  X(165, isupper, "c", 'i', isupper, lib, Plain)                            \
  X(166, islower, "c", 'i', islower, lib, Plain)

// clang-format on

struct BuiltinInfo {
  // The row's own number, written out by hand in the table so that RowsAreIndexes can compare it
  // with the row's place. InvokeBuiltin indexes kBuiltins and its handlers by the number the
  // applet gives and doesn't read this field.
  int32_t row;
  // Made with `#name`, and an argument used only with `#` is not macro-expanded, so a C library
  // macro that happens to be called `puts` or `getc` cannot change the text. The view points at a
  // string literal, so copies of it stay valid for the whole run.
  std::string_view name;
  // Letter i describes what BuiltinCall::Arg(i) reads: for strsetc, "sic" means the text is
  // argument 0, the int argument 1 and the char argument 2. The call itself works from the count
  // alone and converts nothing to these types.
  std::string_view argTypes;  // one letter per argument
  // Taken from the length of argTypes, so the two cannot disagree: roundrect's "iiiiii" gives 6,
  // clear's "" gives 0. It decides where a call finds its arguments: with stackTop at 9,
  // roundrect's argument 0 is at index 9 - 6 = 3. Those values also leave the stack afterwards,
  // unless the handler calls TakeOnly, so a letter added to or removed from a type string changes
  // the stack balance of compiled applets.
  int32_t argCount;
  // Describes the result for readers of the table. The machine pushes whatever Value the handler
  // set, and a Void when it set none, so a 'v' row leaves one value on the stack too.
  char result;
  // The handler's name as text, not a pointer, which keeps the header free of any link to the
  // runtime. It differs from `name` where rows share a handler: penx (13) and mousex (11) both say
  // "mousex" here.
  std::string_view handler;
  // Text as well, used to say where a handler belongs; rows of one folder need not be neighbours,
  // as lib's rows 76 to 107 and 113 to 114 show.
  std::string_view folder;
  // False for the state NotBuilt alone, so a Plain row counts as built too: Built gives true and
  // false for this field and the next, Plain gives true and true, NotBuilt gives false and false.
  bool built;
  // Marks a row whose handler also exists as a PlainBuiltin, which takes a bare pointer to its
  // arguments and gets no BuiltinCall. Such a row must keep to one to kPlainArgs arguments, so
  // changing a row's state to Plain puts its type string under that limit.
  bool plain;
};

// Expands the table once, one initializer per row. The values fill BuiltinInfo by position, so the
// macro must list them in the order of the struct's fields. Row 102, strleft, becomes {102,
// "strleft", "si", 2, 's', "strleft", "lib", true, true}. The comma after each row is part of the
// macro, since the X lines have none between them. Being constexpr, the array can be read by the
// static_asserts below; being inline, it is one object for all the sources that include the
// header.
inline constexpr BuiltinInfo kBuiltins[] = {
#define ZX_BUILTIN_INFO(row, name, args, result, handler, folder, state) \
  {row,                                                                  \
   #name,                                                                \
   args,                                                                 \
   static_cast<int32_t>(std::string_view(args).size()),                  \
   result,                                                               \
   #handler,                                                             \
   #folder,                                                              \
   std::string_view(#state) != "NotBuilt",                               \
   std::string_view(#state) == "Plain"},
    ZX_BUILTINS(ZX_BUILTIN_INFO)
#undef ZX_BUILTIN_INFO
};

// Counted from the array rather than written down, so loops over the table follow it. It is an int
// to match their counters; InvokeBuiltin casts it to unsigned for its range check, where 166 is
// the last row with a handler and 167 already yields a Void.
inline constexpr int kBuiltinCount = static_cast<int>(std::size(kBuiltins));
// The most arguments a plain form takes.
inline constexpr int kPlainArgs = 3;

namespace builtin_checks {
// Proves at compile time that kBuiltins[k] is row k. InvokeBuiltin relies on this when it indexes
// by the applet's number, and BuiltinByName when it returns an index as the row number.
constexpr bool RowsAreIndexes() {
  // Stops at the first mismatch. If the lines of rows 11 and 12 changed places, the count would
  // still be 167, but at i = 11 the row field would be 12 and the check would fail.
  for (int i = 0; i < kBuiltinCount; ++i)
    if (kBuiltins[i].row != i) return false;
  // Reached only when each number equals its place, which also rules out duplicates and gaps.
  return true;
}
// Both ends of the range matter. A plain form without arguments would have no slot to take its
// result, and PlainHandler copies at most kPlainArgs arguments into its local array, so a further
// one would not reach the function.
constexpr bool PlainFormsTakeArguments() {
  // Rows that are not plain pass whatever their count: rand with none, setfontattr with seven.
  // Among the plain ones strmid, "sii", is at the upper limit; a fourth argument there would need
  // kPlainArgs raised first.
  for (const BuiltinInfo& b : kBuiltins)
    if (b.plain && (b.argCount < 1 || b.argCount > kPlainArgs)) return false;
  // A table with no plain row would pass as well; the check limits plain rows and does not ask for
  // one.
  return true;
}
// Checks the argument column of every row, plain or not, against the letters and the length the
// table may use.
constexpr bool ArgumentsKnown() {
  // One bad row is enough to fail the build; the assertion's message gives the rule, not the row.
  for (const BuiltinInfo& b : kBuiltins) {
    // Seven is allowed, and setfontattr's "siiiiii" uses it. The limit also stands in words in the
    // assertion's message, so the two change together.
    if (b.argCount > 7) return false;
    // Case matters, and the result letters 'v' and 'S' are not argument types: "sI" would fail at
    // its second letter. A row without arguments, such as clear, has nothing to loop over and
    // passes.
    for (char t : b.argTypes)
      if (t != 'i' && t != 'c' && t != 'f' && t != 's') return false;
  }
  // Says nothing about the result letter, which this check does not read.
  return true;
}
}  // namespace builtin_checks

// Compiled applets number the rows: a row dropped, added or moved would
// call the wrong builtin in every applet after it.
static_assert(kBuiltinCount == 167, "the applet file format has 167 builtin rows");
// Works together with the count above. A row dropped from the middle fails here, because the next
// number moves into its place; a dropped last row leaves the others matching, and only the count
// shows it. Both look at numbers, not names, so a name and its handler must stay beside the number
// that applets use for them.
static_assert(builtin_checks::RowsAreIndexes(), "each row's number must equal its place");
// Evaluated wherever the header is included, so a wrong letter stops the build before a handler
// could be bound to the row.
static_assert(builtin_checks::ArgumentsKnown(), "argument types are i, c, f, s; at most 7");
// The fast loop writes a plain form's result where its arguments lay.
static_assert(builtin_checks::PlainFormsTakeArguments(),
              "a plain form takes one to kPlainArgs arguments");

// The row with this exact (case-sensitive) name.
constexpr std::optional<int> BuiltinByName(std::string_view name) {
  // A plain scan that stops at the first match; the names are all different, so order does not
  // affect the answer. It compares the applet-facing name, not the handler: "penx" gives 13,
  // although its handler's name, "mousex", would give 11. The whole text must match, so "put" does
  // not find "puts".
  for (int i = 0; i < kBuiltinCount; ++i)
    if (kBuiltins[i].name == name) return i;
  // An unknown or empty name gives an empty optional and not a number, since 0 is a real row
  // (puts). Callers must test whether there is a value, not whether the value is zero.
  return std::nullopt;
}

}  // namespace zx
