// The desktop's list of recently used files: the XBEL file that desktop
// applications share (recently-used.xbel in the XDG data folder). A file is
// added as they add one: a bookmark with its URI, its times, its MIME type
// and this program among its applications; one already there gets new
// times and one more use.
//
// The list belongs to every program of the desktop: it is read and written
// whole under a lock of the file, the new list goes to a temporary file
// that then takes the list's name (readers see the old list or the new,
// never half of one), and a file that is no such list is left as it is.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace zx {

// $XDG_DATA_HOME/recently-used.xbel, else ~/.local/share/recently-used.xbel;
// empty when there is no home.
std::string RecentFilesPath();

// Adds the file at `hostPath` (absolute) to the list in `listPath`, making
// the list (and its folder) when there is none. Empty on success, else why
// it could not. A lock held by another program is waited for within a
// budget, and no longer than until `stop`.
std::string AddRecentFile(const std::string& listPath, const std::string& hostPath,
                          std::stop_token stop);

// ---- the parts, for the tests ----

// file:// and the path, with every byte but letters, digits, "-._~/"
// percent-encoded.
std::string FileUri(std::string_view hostPath);
// By the name's extension; application/octet-stream when unknown.
std::string_view MimeTypeOf(std::string_view name, bool folder);
// The list `xbel` with `uri` added at `when` (an ISO 8601 time); nothing
// when `xbel` is not a list of bookmarks (not well-formed, or no xbel
// element at its root). The empty text is an empty list.
std::optional<std::string> AddToXbel(std::string_view xbel, std::string_view uri,
                                     std::string_view mimeType, std::string_view when);
std::string XbelTime(std::chrono::system_clock::time_point t);

}  // namespace zx
