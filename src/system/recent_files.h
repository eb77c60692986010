// The desktop's list of recently used files: the XBEL file that desktop
// applications share (recently-used.xbel in the XDG data folder). It is read
// and written with GLib's GBookmarkFile, the reader and writer the desktop's
// own programs use, so that what they accept is what this accepts and what
// they write is what this writes. A file is added as they add one: a
// bookmark with its URI, its times, its MIME type and this program among
// its applications; one already there gets new times and one more use.
//
// GLib is opened when a file is first added, not when the program starts:
// console mode loads no library that it does not use.
//
// The list belongs to every program of the desktop: it is read and written
// whole under a lock of the file, the new list goes to a temporary file
// that then takes the list's name (readers see the old list or the new,
// never half of one), and a file that GLib does not read as such a list is
// left as it is.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

namespace zx {

// $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel;
// empty when there is no home.
std::string RecentFilesPath();

// Adds the file at `hostPath` (absolute) to the list in `listPath`, making
// the list (and its folder) when there is none. Empty on success, else why
// it could not (GLib missing among the reasons). A lock held by another
// program is waited for within a budget, and no longer than until `stop`.
std::string AddRecentFile(const std::string& listPath, const std::string& hostPath,
                          std::stop_token stop);

// ---- the parts, for the tests ----

// By the name's extension; application/octet-stream when unknown.
std::string_view MimeTypeOf(std::string_view name, bool folder);
// Adds `uri` to the list held in `xbel` (blank text is an empty list), as
// AddRecentFile adds a file, joining a bookmark of the same URI spelt with
// other escapes. Empty on success, else why not, and `xbel` is unchanged.
std::string AddBookmark(std::string* xbel, std::string_view uri, std::string_view mimeType);

}  // namespace zx
