#include "system/recent_files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/shared_library.h"

namespace zx {
namespace {

SharedLibrary glib("libglib-2.0.so.0");
ZX_SHARED_FUNCTION(glib, g_bookmark_file_add_application);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_free);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_get_applications);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_get_mime_type);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_get_uris);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_has_item);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_load_from_data);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_new);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_remove_item);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_set_mime_type);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_set_visited_date_time);
ZX_SHARED_FUNCTION(glib, g_bookmark_file_to_data);
ZX_SHARED_FUNCTION(glib, g_date_time_new_now_utc);
ZX_SHARED_FUNCTION(glib, g_date_time_unref);
ZX_SHARED_FUNCTION(glib, g_error_free);
ZX_SHARED_FUNCTION(glib, g_filename_to_uri);
ZX_SHARED_FUNCTION(glib, g_free);
ZX_SHARED_FUNCTION(glib, g_markup_parse_context_end_parse);
ZX_SHARED_FUNCTION(glib, g_markup_parse_context_free);
ZX_SHARED_FUNCTION(glib, g_markup_parse_context_new);
ZX_SHARED_FUNCTION(glib, g_markup_parse_context_parse);
ZX_SHARED_FUNCTION(glib, g_strfreev);

constexpr const char* kApplication = "zxshell";
// GLib keeps it shell-quoted, as desktop programs read it.
constexpr const char* kExec = "zxshell %u";
// A list larger than this is not read (desktops keep theirs far smaller).
constexpr size_t kMaxListBytes = 64u << 20;
constexpr auto kLockBudget = std::chrono::seconds(2);

// ---------------------------------------------------------------- GLib

// What GLib hands out, freed by GLib's own function on every path.
template <auto& Free>
struct Freer {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, Freer<g_bookmark_file_free>>;
using DateTime = std::unique_ptr<GDateTime, Freer<g_date_time_unref>>;
using Error = std::unique_ptr<GError, Freer<g_error_free>>;
using MarkupContext = std::unique_ptr<GMarkupParseContext, Freer<g_markup_parse_context_free>>;
using Strings = std::unique_ptr<gchar*, Freer<g_strfreev>>;
using Text = std::unique_ptr<gchar, Freer<g_free>>;

std::string Unavailable() {
  return "GLib, which reads and writes the list, cannot be opened (" + glib.error() + ")";
}

// GLib's message on one line: the debug log gives each call one line, and
// the message may quote the list's own bytes.
std::string OneLine(const Error& error) {
  std::string text = error ? error->message : "no reason given";
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// Why the text is no well-formed markup, or nothing. GLib's bookmark reader
// refuses such text too, but for some damage (a list cut short inside an
// attribute, say) it also warns on standard error, where console mode shows
// its boxes; the markup reader alone only answers.
Error MarkupError(const std::string& text) {
  GMarkupParser nothing{};
  MarkupContext context(
      g_markup_parse_context_new(&nothing, GMarkupParseFlags(0), nullptr, nullptr));
  GError* raw = nullptr;
  if (g_markup_parse_context_parse(context.get(), text.data(), static_cast<gssize>(text.size()),
                                   &raw))
    g_markup_parse_context_end_parse(context.get(), &raw);
  return Error(raw);
}

// Turns each percent sign with two hex digits, in either case, into one byte and leaves other
// percent signs alone. It makes a single pass, so %2541 becomes %41 and no more. The result serves
// to compare URIs that were escaped differently, such as %c3 and %C3, and is not written to the
// list.
std::string PercentDecoded(std::string_view uri) {
  std::string out;
  auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// The URI under which the list holds the file of `uri`. GLib finds a
// bookmark by its text alone, but programs escape differently (earlier
// versions of this one escaped more than GLib does): the same bytes escaped
// otherwise are the same file, and its bookmark is joined, not doubled.
std::string HeldUri(GBookmarkFile* list, std::string_view uri) {
  std::string wanted(uri);
  if (g_bookmark_file_has_item(list, wanted.c_str())) return wanted;
  std::string decoded = PercentDecoded(uri);
  gsize n = 0;
  Strings uris(g_bookmark_file_get_uris(list, &n));
  for (gsize i = 0; i < n; ++i)
    if (PercentDecoded(uris.get()[i]) == decoded) return uris.get()[i];
  return wanted;
}

// GLib's writer leaves out a bookmark that no application holds, with a
// warning on standard error (in console mode, where boxes are shown). They
// are dropped here first, quietly: the list is then what any GLib
// program's rewrite of it would be.
void DropUnheld(GBookmarkFile* list) {
  gsize n = 0;
  Strings uris(g_bookmark_file_get_uris(list, &n));
  for (gsize i = 0; i < n; ++i) {
    gsize applications = 0;
    Strings names(g_bookmark_file_get_applications(list, uris.get()[i], &applications, nullptr));
    if (applications == 0) g_bookmark_file_remove_item(list, uris.get()[i], nullptr);
  }
}

// The URI desktop programs give the file; empty for a relative path.
std::string FileUri(const std::string& hostPath) {
  Text uri(g_filename_to_uri(hostPath.c_str(), nullptr, nullptr));
  return uri ? std::string(uri.get()) : std::string();
}

// ---------------------------------------------------------------- files

std::string Folder(const std::string& path) {
  // "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
  size_t slash = path.find_last_of('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the folder and the ones above it, as private folders.
bool MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // The recursion stops at the first folder that exists, so the missing ones are made from the top
  // down.
  if (folder.size() > 1 && !MakeFolders(Folder(folder))) return false;
  // Another program may have made the folder since the stat, which is just as good.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReadAll(int fd, std::string* out) {
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
    // Tested after each block read, so the text exceeds the limit by one buffer at most before the
    // list is refused.
    if (out->size() > kMaxListBytes) return false;
  }
  return true;
}

// The new list in a temporary file beside `path`, which is then given the
// list's name: replacing the old one, or, with `fresh`, only where no list
// has appeared meanwhile. Empty on success, else why not.
std::string WriteBeside(const std::string& path, const std::string& text, mode_t mode, bool fresh,
                        bool* raced) {
  // A file in the same folder is on the same file system, which link and rename both need.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::string("cannot make a file beside it: ") + std::strerror(errno);
  // mkostemp gives access to the owner alone. Unlike a mode given at creation, fchmod is not
  // narrowed by the umask.
  bool ok = ::fchmod(fd, mode) == 0;
  for (size_t at = 0; ok && at < text.size();) {
    // A write may take fewer bytes than offered; the next one goes on from `at`.
    ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  // Flushes the data before the file takes the list's name; otherwise a crash could leave that
  // name on a file without its contents.
  ok = ok && ::fsync(fd) == 0;
  // Saved here because close may change errno.
  int error = errno;
  // close stands first so that it runs after a failure too.
  ok = ::close(fd) == 0 && ok;
  if (ok) {
    if (fresh) {
      // link fails where the name exists, while rename would replace a list that another program
      // has just made.
      ok = ::link(temp.c_str(), path.c_str()) == 0;
      error = errno;
      if (!ok && errno == EEXIST) *raced = true;
    } else {
      ok = ::rename(temp.c_str(), path.c_str()) == 0;
      error = errno;
    }
  }
  // After link the file has two names and the temporary one must go; a successful rename has
  // already used it up.
  if (fresh || !ok) ::unlink(temp.c_str());
  // A lost race also returns an empty string, so with `fresh` the caller must look at `raced`
  // before the result. It has to be false on entry.
  if (*raced) return {};
  return ok ? std::string() : std::string("cannot write it: ") + std::strerror(error);
}

// Takes the lock of the open list, waiting for another holder until the
// deadline and the stop.
bool Lock(int fd, std::stop_token stop, std::chrono::steady_clock::time_point deadline) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    cv.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
    if (stop.stop_requested()) return false;
  }
  return true;
}

}  // namespace

// Only absolute values are used: a relative XDG_DATA_HOME is passed over for HOME. With neither,
// the path is empty, which AddRecentFile refuses.
std::string RecentFilesPath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/recently-used.xbel";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/recently-used.xbel";
  return {};
}

// Goes by the last extension, in any case of letters, and does not open the file. The view
// returned points to a literal, so it outlives `name`.
std::string_view MimeTypeOf(std::string_view name, bool folder) {
  if (folder) return "inode/directory";
  static const std::pair<std::string_view, std::string_view> kTypes[] = {
      {"txt", "text/plain"},      {"log", "text/plain"},      {"csv", "text/csv"},
      {"htm", "text/html"},       {"html", "text/html"},      {"xml", "application/xml"},
      {"bmp", "image/bmp"},       {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},     {"gif", "image/gif"},       {"wav", "audio/x-wav"},
      {"pdf", "application/pdf"}, {"zip", "application/zip"},
  };
  size_t dot = name.find_last_of('.');
  size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a folder: "/a.d/readme" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (auto [e, type] : kTypes)
    if (e == ext) return type;
  return "application/octet-stream";
}

std::string AddBookmark(std::string* xbel, std::string_view uri, std::string_view mimeType) {
  if (!glib.Open()) return Unavailable();
  BookmarkFile list(g_bookmark_file_new());
  if (xbel->find_first_not_of(" \t\r\n") != std::string::npos) {
    Error error = MarkupError(*xbel);
    GError* raw = nullptr;
    if (!error && !g_bookmark_file_load_from_data(list.get(), xbel->data(), xbel->size(), &raw))
      error.reset(raw);
    if (error) return "it is no list of bookmarks; it is left as it is (" + OneLine(error) + ")";
  }
  std::string held = HeldUri(list.get(), uri);
  // New times and one more use (GLib makes the bookmark when there is none,
  // and stamps it and the application as modified now).
  g_bookmark_file_add_application(list.get(), held.c_str(), kApplication, kExec);
  DateTime now(g_date_time_new_now_utc());
  g_bookmark_file_set_visited_date_time(list.get(), held.c_str(), now.get());
  // Another program may know the type better than an extension tells.
  if (!Text(g_bookmark_file_get_mime_type(list.get(), held.c_str(), nullptr)))
    g_bookmark_file_set_mime_type(list.get(), held.c_str(), std::string(mimeType).c_str());
  DropUnheld(list.get());
  gsize length = 0;
  GError* raw = nullptr;
  Text data(g_bookmark_file_to_data(list.get(), &length, &raw));
  Error error(raw);
  if (!data) return "cannot write it (" + OneLine(error) + ")";
  xbel->assign(data.get(), length);
  return {};
}

std::string AddRecentFile(const std::string& listPath, const std::string& hostPath,
                          std::stop_token stop) {
  if (listPath.empty()) return "no home folder for the list";
  if (!glib.Open()) return Unavailable();
  struct stat target;
  if (::stat(hostPath.c_str(), &target) != 0) return std::strerror(errno);
  std::string uri = FileUri(hostPath);
  if (uri.empty()) return "no absolute path";
  std::string_view mime = MimeTypeOf(hostPath, S_ISDIR(target.st_mode));
  // The list's own file where it is a link to one.
  std::string path = listPath;
  if (char* real = ::realpath(listPath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  if (!MakeFolders(Folder(path))) return "cannot make its folder: " + std::string(strerror(errno));
  // One budget for the call. While this waits for the lock, the holder may
  // replace the list, and the new one must be locked in turn: with several
  // programs adding at once that can happen many times over, so the tries
  // end with the budget, not after a count.
  auto deadline = std::chrono::steady_clock::now() + kLockBudget;
  for (bool first = true;; first = false) {
    if (!first && std::chrono::steady_clock::now() >= deadline) return "the list kept changing";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return std::strerror(errno);
      std::string text;
      if (std::string why = AddBookmark(&text, uri, mime); !why.empty()) return why;
      bool raced = false;
      std::string why = WriteBeside(path, text, 0600, /*fresh=*/true, &raced);
      if (raced) continue;  // another program made the list meanwhile
      return why;
    }
    struct Closer {
      int fd;
      ~Closer() { ::close(fd); }
    } closer{fd};
    if (!Lock(fd, stop, deadline)) return "the list is locked by another program";
    // The list may have been replaced while this waited for its lock.
    struct stat held, now;
    if (::fstat(fd, &held) != 0) return std::strerror(errno);
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
      continue;
    std::string text;
    if (!S_ISREG(held.st_mode) || !ReadAll(fd, &text)) return "cannot read it";
    if (std::string why = AddBookmark(&text, uri, mime); !why.empty()) return why;
    bool raced = false;
    return WriteBeside(path, text, held.st_mode & 07777, /*fresh=*/false, &raced);
  }
}

}  // namespace zx
