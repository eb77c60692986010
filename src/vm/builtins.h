// The builtin table: 167 rows in the fixed order that compiled applets call
// by number. Each row: number, name, argument types (i int, c char, f float,
// s string), result (v void, i, c, f, s; S for "string, or int"), handler.
// Rows that share a handler name the same one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "vm/value.h"

namespace zx {

// A forward declaration is enough, since handlers take the machine by reference and nothing in
// this header looks inside it. A module that defines a handler needs the full class as soon as it
// uses a member.
class Vm;
using BuiltinHandler = void (*)(Vm&);

// The list is expanded twice: below, to declare the handlers, and in builtins.cpp, to fill
// kBuiltinTable. Whatever is passed as X must take these five parameters. The place in the list
// decides the table index, because ZX_ROW does not store the written number, so the number and the
// place must be kept equal by hand. Every line but the last needs its backslash, and a // comment
// inside the list would swallow all the rows after it, since lines are joined before comments are
// removed.
#define ZX_BUILTINS(X)                                 \
  X(0, puts, "s", 'v', puts)                           \
  X(1, putsl, "s", 'v', putsl)                         \
  X(2, alert, "s", 'v', alert)                         \
  X(3, clear, "", 'v', clear)                          \
  X(4, gets, "s", 's', gets)                           \
  X(5, title, "s", 'v', title)                         \
  X(6, MessageBox, "ssii", 'i', MessageBox)            \
  X(7, confirm, "s", 'i', confirm)                     \
  X(8, about, "s", 'v', about)                         \
  X(9, event, "i", 'i', event)                         \
  X(10, key, "", 'c', key)                             \
  X(11, mousex, "", 'i', mousex)                       \
  X(12, mousey, "", 'i', mousey)                       \
  X(13, penx, "", 'i', mousex)                         \
  X(14, peny, "", 'i', mousey)                         \
  X(15, menu, "", 'i', menu)                           \
  X(16, guiid, "", 'i', menu)                          \
  X(17, waitp, "", 'i', waitp)                         \
  X(18, getc, "", 'c', getc)                           \
  X(19, settimer, "ii", 'i', settimer)                 \
  X(20, timerid, "", 'i', timerid)                     \
  X(21, killtimer, "i", 'i', killtimer)                \
  X(22, postevent, "i", 'v', postevent)                \
  X(23, showconsole, "", 'v', showconsole)             \
  X(24, showgraphic, "", 'v', showgraphic)             \
  X(25, graph_on, "", 'v', showgraphic)                \
  X(26, graph_off, "", 'v', showconsole)               \
  X(27, keepscreen_on, "", 'v', keepscreen_on)         \
  X(28, keepscreen_off, "", 'v', keepscreen_off)       \
  X(29, screenx, "", 'i', screenx)                     \
  X(30, screeny, "", 'i', screeny)                     \
  X(31, addbutton, "iiiiis", 'v', addbutton)           \
  X(32, addcheckbox, "iiiiis", 'v', addcheckbox)       \
  X(33, delgui, "i", 'v', delgui)                      \
  X(34, cbxset, "ii", 'v', cbxset)                     \
  X(35, cbxget, "i", 'i', cbxget)                      \
  X(36, showabout, "", 'v', showabout)                 \
  X(37, clearg, "", 'v', clearg)                       \
  X(38, setbkcolor, "iii", 'v', setbkcolor)            \
  X(39, settextcolor, "iii", 'v', settextcolor)        \
  X(40, settextangle, "i", 'v', settextangle)          \
  X(41, settextdefault, "", 'v', settextdefault)       \
  X(42, setfontattr, "siiiiii", 'v', setfontattr)      \
  X(43, setpenattr, "iiiii", 'v', setpenattr)          \
  X(44, setbrushattr, "iii", 'v', setbrushattr)        \
  X(45, setpixel, "ii", 'v', setpixel)                 \
  X(46, setpixelattr, "iii", 'v', setpixelattr)        \
  X(47, getpixelR, "ii", 'i', getpixelR)               \
  X(48, getpixelG, "ii", 'i', getpixelG)               \
  X(49, getpixelB, "ii", 'i', getpixelB)               \
  X(50, text, "iis", 'v', text)                        \
  X(51, line, "iiii", 'v', line)                       \
  X(52, rect, "iiii", 'v', rect)                       \
  X(53, circle, "iii", 'v', circle)                    \
  X(54, ellipse, "iiii", 'v', ellipse)                 \
  X(55, roundrect, "iiiiii", 'v', roundrect)           \
  X(56, drawbitmap, "sii", 'v', drawbitmap)            \
  X(57, CopyFile, "ssi", 'i', CopyFile)                \
  X(58, MoveFile, "ss", 'i', MoveFile)                 \
  X(59, CreateDirectory, "s", 'i', CreateDirectory)    \
  X(60, RemoveDirectory, "s", 'i', RemoveDirectory)    \
  X(61, ReadFile, "sii", 'S', ReadFile)                \
  X(62, WriteFile, "ssi", 'i', WriteFile)              \
  X(63, GetFileAttr, "s", 'i', GetFileAttr)            \
  X(64, DeleteFile, "s", 'i', DeleteFile)              \
  X(65, CreateFile, "si", 'i', CreateFile)             \
  X(66, OpenFileDlg, "s", 's', OpenFileDlg)            \
  X(67, SaveFileDlg, "s", 's', SaveFileDlg)            \
  X(68, GetFileSize, "s", 'i', GetFileSize)            \
  X(69, BuildUserMenuBar, "s", 'i', BuildUserMenuBar)  \
  X(70, menu_on, "", 'i', menu_on)                     \
  X(71, menu_off, "", 'i', menu_off)                   \
  X(72, quit, "", 'v', quit)                           \
  X(73, sleep, "i", 'v', sleep)                        \
  X(74, beep, "i", 'v', beep)                          \
  X(75, wave, "si", 'i', wave)                         \
  X(76, ticks, "", 'i', ticks)                         \
  X(77, getyear, "", 'i', getyear)                     \
  X(78, getmonth, "", 'i', getmonth)                   \
  X(79, getday, "", 'i', getday)                       \
  X(80, gethour, "", 'i', gethour)                     \
  X(81, getmin, "", 'i', getmin)                       \
  X(82, getsec, "", 'i', getsec)                       \
  X(83, rand, "", 'i', rand)                           \
  X(84, random, "i", 'i', random)                      \
  X(85, cos, "f", 'f', cos)                            \
  X(86, sin, "f", 'f', sin)                            \
  X(87, tan, "f", 'f', tan)                            \
  X(88, acos, "f", 'f', acos)                          \
  X(89, asin, "f", 'f', asin)                          \
  X(90, atan, "f", 'f', atan)                          \
  X(91, cosh, "f", 'f', cosh)                          \
  X(92, sinh, "f", 'f', sinh)                          \
  X(93, tanh, "f", 'f', tanh)                          \
  X(94, exp, "f", 'f', exp)                            \
  X(95, log, "f", 'f', log)                            \
  X(96, log10, "f", 'f', log10)                        \
  X(97, sqrt, "f", 'f', sqrt)                          \
  X(98, pow, "ff", 'f', pow)                           \
  X(99, strlen, "s", 'i', strlen)                      \
  X(100, strupr, "s", 's', strupr)                     \
  X(101, strlwr, "s", 's', strlwr)                     \
  X(102, strleft, "si", 's', strleft)                  \
  X(103, strright, "si", 's', strright)                \
  X(104, strmid, "sii", 's', strmid)                   \
  X(105, strrvrs, "s", 's', strrvrs)                   \
  X(106, strspn, "ss", 'i', strspn)                    \
  X(107, strncmp, "ssi", 'i', strncmp)                 \
  X(108, seropen, "isi", 'i', seropen)                 \
  X(109, serclose, "", 'v', serclose)                  \
  X(110, sersend, "c", 'v', sersend)                   \
  X(111, serrecv, "", 'c', serrecv)                    \
  X(112, serdata, "", 'i', serdata)                    \
  X(113, strgetc, "si", 'c', strgetc)                  \
  X(114, strsetc, "sic", 's', strsetc)                 \
  X(115, regwstr, "isss", 'i', regwstr)                \
  X(116, regwint, "issi", 'i', regwint)                \
  X(117, regrstr, "iss", 's', regrstr)                 \
  X(118, regrint, "iss", 'i', regrint)                 \
  X(119, drawbitblt, "siii", 'v', drawbitblt)          \
  X(120, exec, "sss", 'i', exec)                       \
  X(121, addeditbox, "iiiii", 'v', addeditbox)         \
  X(122, editget, "i", 's', editget)                   \
  X(123, editset, "is", 'v', editset)                  \
  X(124, seropenex, "sisi", 'i', seropenex)            \
  X(125, strchr, "sc", 'i', strchr)                    \
  X(126, strrchr, "sc", 'i', strrchr)                  \
  X(127, delallgui, "ii", 'v', delallgui)              \
  X(128, floor, "f", 'f', floor)                       \
  X(129, ceil, "f", 'f', ceil)                         \
  X(130, addradio, "iiiiis", 'v', addradio)            \
  X(131, fileopen, "si", 'i', fileopen)                \
  X(132, fileclose, "i", 'v', fileclose)               \
  X(133, fileread, "ii", 's', fileread)                \
  X(134, filewrite, "isi", 'v', filewrite)             \
  X(135, filegetlen, "i", 'i', filegetlen)             \
  X(136, filesetlen, "ii", 'v', filesetlen)            \
  X(137, fileflush, "i", 'v', fileflush)               \
  X(138, filepos, "i", 'i', filepos)                   \
  X(139, fileseek, "iii", 'i', fileseek)               \
  X(140, fileseekend, "i", 'i', fileseekend)           \
  X(141, guifocus, "i", 'v', guifocus)                 \
  X(142, guisetfocus, "i", 'v', guifocus)              \
  X(143, guigetfocus, "", 'i', guigetfocus)            \
  X(144, filemodeset, "ii", 'v', filemodeset)          \
  X(145, filemodeget, "i", 'i', filemodeget)           \
  X(146, runapptime, "siiii", 'i', runapptime)         \
  X(147, recentdoc, "s", 'v', recentdoc)               \
  X(148, shortcut, "ss", 'i', shortcut)                \
  X(149, debugout, "s", 'v', debugout)                 \
  X(150, cursorwait, "i", 'v', cursorwait)             \
  X(151, addlistbox, "iiiii", 'v', addlistbox)         \
  X(152, lbaddstr, "is", 'i', lbaddstr)                \
  X(153, lbgetcnt, "i", 'i', lbgetcnt)                 \
  X(154, lbdelstr, "ii", 'i', lbdelstr)                \
  X(155, lbinsstr, "iis", 'i', lbinsstr)               \
  X(156, lbrstcnt, "i", 'v', lbrstcnt)                 \
  X(157, lbgetcur, "i", 'i', lbgetcur)                 \
  X(158, lbsetcur, "ii", 'i', lbsetcur)                \
  X(159, lbgettxt, "ii", 's', lbgettxt)                \
  X(160, lbfndstr, "iis", 'i', lbfndstr)               \
  X(161, addlistboxdemo, "iiiii", 'v', addlistboxdemo) \
  X(162, isalpha, "c", 'i', isalpha)                   \
  X(163, isalphanum, "c", 'i', isalphanum)             \
  X(164, abs, "f", 'f', abs)                           \
  X(165, isupper, "c", 'i', isupper)                   \
  X(166, islower, "c", 'i', islower)

// Every handler is a function Bi_<handler>(Vm&) defined by the module that
// owns the builtin.
#define ZX_DECLARE_HANDLER(row, name, args, result, handler) void Bi_##handler(Vm&);
// Rows that share a handler declare it again, which C++ allows for a function: rows 11 and 13 both
// produce void Bi_mousex(Vm&). The Bi_ prefix keeps names such as strlen and sleep apart from the
// C library's functions. A declaration alone does not make the handler exist; the table takes its
// address, so one that no module defines shows up as a link error.
ZX_BUILTINS(ZX_DECLARE_HANDLER)
#undef ZX_DECLARE_HANDLER

inline constexpr int kBuiltinCount = 167;

// One row as it is stored at run time. ZX_ROW fills the fields by position, so moving, adding or
// removing a field here means changing that macro in step. The type letters and the count come
// from the same string of the row and therefore agree.
struct BuiltinEntry {
  // Does not hold the row's number: ZX_ROW writes a literal 0 and leaves its row parameter unused.
  // The number of an entry is its index in kBuiltinTable.
  uint32_t reserved;  // 0 in every row
  // Points at a string literal made from the row's name, so it needs no owner and stays valid for
  // the whole run. The spelling is kept exactly, including capitals, as in CopyFile beside
  // fileopen.
  std::string_view name;
  // The address of the row's Bi_ function. Rows may share it: 23 and 26 both hold Bi_showconsole,
  // so a handler cannot be traced back to a single row, and a handler that is called learns
  // nothing from its parameter list about which name was used.
  BuiltinHandler handler;
  // The length of argTypes, worked out by ZX_ROW and not written by hand: drawbitblt has "siii",
  // which gives 4, and ticks has an empty string, which gives 0. Changing the letters of a row
  // changes this with them.
  int32_t argCount;
  // The letters stand in declared order, so filewrite with "isi" takes an int, then a string, then
  // an int. Nothing in this table checks the letters, so a wrong one compiles and has to be caught
  // by reading the row.
  std::string_view argTypes;  // one letter per argument
  // A single letter even where the result varies. ReadFile is the one row with the capital 'S', so
  // code that branches on this field must treat 'S' apart from 's', where the result is declared
  // as a string.
  char result;
};

// The extern declaration gives the constant external linkage, so all users share the one table
// defined in builtins.cpp. Its size is fixed by kBuiltinCount: a list with more rows than that
// does not compile, while one with fewer would leave entries at the end with an empty name and a
// null handler. List and count must therefore change together. The entries are constant
// expressions, so the table is filled before any dynamic initializer runs.
extern const std::array<BuiltinEntry, kBuiltinCount> kBuiltinTable;

// Walks the table from row 0 and returns the index of the first entry whose name is equal in
// length, letters and case: "strlen" gives 99, "Strlen" gives an empty optional. Row 0 is a valid
// result, so test whether the optional holds a value and not whether the number is zero. An alias
// gives its own row: "guisetfocus" is 142, though it shares its handler with 141.
std::optional<int> BuiltinByName(std::string_view name);

}  // namespace zx
