/*
 * Adds a file to the desktop's shared list of recently used files, an XBEL document that other
 * programs write too. AddRecentFile describes the file by URI and MIME type, reads the list under
 * a lock, has AddToXbel work out the new text and puts it in place through a temporary file.
 * AddToXbel does not rebuild the document: ScanTags finds the tags with their positions, and
 * Document collects edits against these, so that the rest of the list stays byte for byte. If
 * another program creates or replaces the list during the work, the attempt is repeated.
 */
#include "system/recent_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace zx {
namespace {

constexpr std::string_view kBookmarkNs = "http://www.freedesktop.org/standards/desktop-bookmarks";
constexpr std::string_view kMimeNs = "http://www.freedesktop.org/standards/shared-mime-info";
constexpr std::string_view kOwner = "http://freedesktop.org";
constexpr std::string_view kApplication = "zxshell";
// A list larger than this is not read (desktops keep theirs far smaller).
constexpr size_t kMaxListBytes = 64u << 20;
constexpr auto kLockBudget = std::chrono::seconds(2);

// ---------------------------------------------------------------- XML

// The tags of a document, found by a scanner that knows comments,
// processing instructions, CDATA and the document type, and checks that the
// elements nest. Attribute values are kept as positions in the text.
struct Attribute {
  std::string_view name;
  size_t valueAt = 0, valueEnd = 0;  // without the quotes
};

// The names are views into the scanned text, so a tag is of use only while that text lives.
struct Tag {
  enum Kind { Start, End, Empty } kind = Start;
  std::string_view name;
  size_t at = 0, end = 0;  // the whole tag: text[at, end)
  size_t closeAt = 0;      // where its '>' or "/>" begins
  std::vector<Attribute> attributes;
  // An End has the depth of its Start.
  int depth = 0;     // 0: the root element
  // Stays 0 for End and Empty tags.
  size_t match = 0;  // a Start's End (an index of the tag list)
};

// Bytes from 0x80 up count as name characters, so a UTF-8 name is taken whole without being
// decoded.
bool NameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Walks the text once, with `open` holding the indexes of the elements not yet closed. It gives
// nothing at the first thing out of place, such as a stray end tag, a repeated attribute or a
// second root, so that edits are made only where the nesting is known.
std::optional<std::vector<Tag>> ScanTags(std::string_view text) {
  std::vector<Tag> tags;
  std::vector<size_t> open;
  int roots = 0;
  size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;  // a byte order mark
  // Moves i past the next `end`; where there is none, i stays and the result is false.
  auto skipTo = [&](std::string_view end) {
    size_t at = text.find(end, i);
    if (at == std::string_view::npos) return false;
    i = at + end.size();
    return true;
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      // Text between tags: only blanks outside the root element.
      if (open.empty() && !Space(text[i])) return std::nullopt;
      ++i;
      continue;
    }
    std::string_view rest = text.substr(i);
    if (rest.starts_with("<?")) {
      if (!skipTo("?>")) return std::nullopt;
    } else if (rest.starts_with("<!--")) {
      if (!skipTo("-->")) return std::nullopt;
    } else if (rest.starts_with("<![CDATA[")) {
      if (open.empty() || !skipTo("]]>")) return std::nullopt;
    } else if (rest.starts_with("<!")) {
      // The document type, with its internal subset in brackets.
      if (!open.empty() || roots) return std::nullopt;
      int brackets = 0;
      // A '>' inside the brackets closes a declaration of the subset, not the document type, so
      // only one met at bracket count zero ends the loop.
      for (++i; i < text.size() && (text[i] != '>' || brackets); ++i)
        brackets += text[i] == '[' ? 1 : text[i] == ']' ? -1 : 0;
      if (i++ >= text.size()) return std::nullopt;
    } else {
      Tag tag;
      tag.at = i;
      bool end = rest.starts_with("</");
      i += end ? 2 : 1;
      size_t name = i;
      while (i < text.size() && NameChar(text[i])) ++i;
      tag.name = text.substr(name, i - name);
      if (tag.name.empty()) return std::nullopt;
      while (true) {
        while (i < text.size() && Space(text[i])) ++i;
        if (i >= text.size()) return std::nullopt;
        if (text[i] == '>' || (!end && text.substr(i, 2) == "/>")) break;
        // After the name of an end tag only blanks may come before its '>'.
        if (end) return std::nullopt;
        Attribute a;
        size_t an = i;
        while (i < text.size() && NameChar(text[i])) ++i;
        a.name = text.substr(an, i - an);
        while (i < text.size() && Space(text[i])) ++i;
        if (a.name.empty() || i >= text.size() || text[i] != '=') return std::nullopt;
        ++i;
        while (i < text.size() && Space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return std::nullopt;
        char quote = text[i++];
        a.valueAt = i;
        while (i < text.size() && text[i] != quote) {
          // XML wants a '<' in a value written as a reference. Refusing it also stops a value with
          // a missing quote from swallowing the tags after it.
          if (text[i] == '<') return std::nullopt;
          ++i;
        }
        if (i >= text.size()) return std::nullopt;
        a.valueEnd = i++;
        // With a name given twice, Value and Set would see only the first.
        for (const Attribute& other : tag.attributes)
          if (other.name == a.name) return std::nullopt;
        tag.attributes.push_back(a);
      }
      tag.closeAt = i;
      tag.kind = end ? Tag::End : text[i] == '/' ? Tag::Empty : Tag::Start;
      i += tag.kind == Tag::Empty ? 2 : 1;
      tag.end = i;
      if (tag.kind == Tag::End) {
        if (open.empty() || tags[open.back()].name != tag.name) return std::nullopt;
        // The End is pushed further down, so its index will be the present size of the list.
        // Popping before the depth is taken gives it the depth of its Start.
        tags[open.back()].match = tags.size();
        open.pop_back();
        tag.depth = static_cast<int>(open.size());
      } else {
        tag.depth = static_cast<int>(open.size());
        // Counts the elements met with nothing open; the second one is refused.
        if (open.empty() && roots++) return std::nullopt;
        if (tag.kind == Tag::Start) open.push_back(tags.size());
      }
      tags.push_back(std::move(tag));
    }
  }
  if (!open.empty() || roots != 1) return std::nullopt;
  return tags;
}

// An attribute value with its references replaced.
std::string Unescaped(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out += v[i];
      continue;
    }
    size_t semi = v.find(';', i);
    // Without a semicolon there is no reference, and the rest is taken as plain text.
    if (semi == std::string_view::npos) {
      out += v.substr(i);
      break;
    }
    std::string_view ref = v.substr(i + 1, semi - i - 1);
    static const std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (auto [name, c] : named)
      if (ref == name) out += c, done = true;
    if (!done && ref.size() > 1 && ref[0] == '#') {
      // The references #x41 and #65 both give 'A'. Code points from 0x80 up would have to be
      // encoded as UTF-8 and stay as they are written.
      bool hex = ref[1] == 'x';
      unsigned long cp =
          std::strtoul(std::string(ref.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
      if (cp > 0 && cp < 0x80) out += static_cast<char>(cp), done = true;
    }
    if (!done) out += v.substr(i, semi - i + 1);  // kept as it is: only compared
    i = semi;
  }
  return out;
}

// Escapes both kinds of quote, because Document::Set keeps whichever quotes the list already has
// around a value.
std::string Escaped(std::string_view v) {
  std::string out;
  for (char c : v) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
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

// Changes to the text, made from the last to the first.
struct Edit {
  // A position in the original text, whatever other edits are queued; a length of zero makes a
  // pure insertion.
  size_t at, length;
  std::string text;
};

// Keeps the text and its tags unchanged and queues the edits, so Value and Find still see the
// original after a Set, and references to tags stay valid. The text is only a view: the caller
// keeps it alive until Result has been called.
class Document {
 public:
  Document(std::string_view text, std::vector<Tag> tags) : text_(text), tags_(std::move(tags)) {}

  const Tag& tag(size_t i) const { return tags_[i]; }
  size_t size() const { return tags_.size(); }
  std::optional<std::string> Value(const Tag& t, std::string_view name) const {
    for (const Attribute& a : t.attributes)
      if (a.name == name) return Unescaped(text_.substr(a.valueAt, a.valueEnd - a.valueAt));
    return std::nullopt;
  }
  // Sets an attribute, replacing its value or adding it.
  void Set(const Tag& t, std::string_view name, std::string_view value) {
    for (const Attribute& a : t.attributes)
      if (a.name == name) {
        edits_.push_back({a.valueAt, a.valueEnd - a.valueAt, Escaped(value)});
        return;
      }
    edits_.push_back({t.closeAt, 0, " " + std::string(name) + "=\"" + Escaped(value) + "\""});
  }
  void Insert(size_t at, std::string text) { edits_.push_back({at, 0, std::move(text)}); }
  void Replace(size_t at, size_t length, std::string text) {
    edits_.push_back({at, length, std::move(text)});
  }
  // The first tag named `name` of kind Start or Empty among tags (from, to).
  std::optional<size_t> Find(size_t from, size_t to, std::string_view name,
                             Tag::Kind kind = Tag::Start) const {
    for (size_t i = from + 1; i < to; ++i)
      if (tags_[i].name == name &&
          (tags_[i].kind == kind || (kind == Tag::Start && tags_[i].kind == Tag::Empty)))
        return i;
    return std::nullopt;
  }
  std::string Result() {
    // From the end back; at one place the last added first, so that what
    // was added first at a place stands first there, and an insertion stays
    // before the text that a later edit replaces there.
    std::vector<size_t> order(edits_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // An edit shifts everything behind it, so working backwards keeps the positions of the edits
    // still to come valid.
    std::sort(order.begin(), order.end(), [this](size_t a, size_t b) {
      return edits_[a].at != edits_[b].at ? edits_[a].at > edits_[b].at : a > b;
    });
    std::string out(text_);
    for (size_t i : order) out.replace(edits_[i].at, edits_[i].length, edits_[i].text);
    return out;
  }

 private:
  std::string_view text_;
  std::vector<Tag> tags_;
  std::vector<Edit> edits_;
};

// `when` goes in unescaped, so it must hold no special characters of XML; the times made by
// XbelTime hold none.
std::string ApplicationTag(std::string_view when, int count) {
  return "<bookmark:application name=\"" + std::string(kApplication) +
         "\" exec=\"&apos;zxshell %u&apos;\" modified=\"" + std::string(when) + "\" count=\"" +
         std::to_string(count) + "\"/>";
}

// Like the builders below, returns whole indented lines with their line breaks. AddToXbel cuts off
// the leading indent where the list already has it.
std::string Applications(std::string_view when, std::string_view indent) {
  return std::string(indent) + "<bookmark:applications>\n" + std::string(indent) + "  " +
         ApplicationTag(when, 1) + "\n" + std::string(indent) + "</bookmark:applications>\n";
}

std::string Metadata(std::string_view mime, std::string_view when, std::string_view indent) {
  return std::string(indent) + "<metadata owner=\"" + std::string(kOwner) + "\">\n" +
         std::string(indent) + "  <mime:mime-type type=\"" + Escaped(mime) + "\"/>\n" +
         Applications(when, std::string(indent) + "  ") + std::string(indent) + "</metadata>\n";
}

std::string Info(std::string_view mime, std::string_view when) {
  return "    <info>\n" + Metadata(mime, when, "      ") + "    </info>\n";
}

std::string Bookmark(std::string_view uri, std::string_view mime, std::string_view when) {
  std::string w(when);
  return "  <bookmark href=\"" + Escaped(uri) + "\" added=\"" + w + "\" modified=\"" + w +
         "\" visited=\"" + w + "\">\n" + Info(mime, when) + "  </bookmark>\n";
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

// Takes the lock of the open list, waiting for another holder within the
// budget and until the stop.
bool Lock(int fd, std::stop_token stop) {
  // A blocking flock would ignore both the budget and the stop, so the lock is polled about every
  // 10 ms. At least one try is made, and a free lock is taken without looking at the stop.
  auto deadline = std::chrono::steady_clock::now() + kLockBudget;
  // Guards no data; the condition variable needs a lock to wait with. As the predicate is always
  // false, a wait ends by its time or by the stop.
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

std::string FileUri(std::string_view hostPath) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char c : hostPath) {
    // Unsigned, since a negative char is no valid argument for isalnum and would give a wrong
    // index into kDigits.
    auto b = static_cast<unsigned char>(c);
    if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += kDigits[b >> 4];
      uri += kDigits[b & 15];
    }
  }
  return uri;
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

// Writes the time in UTC with six decimals: 1500000 microseconds split into second 1 and the
// fraction 500000, so the text ends in "01.500000Z".
std::string XbelTime(std::chrono::system_clock::time_point t) {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(micros / 1000000);
  struct tm utc;
  gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(micros % 1000000));
  return text;
}

// Gives the whole new list, or nothing where the text does not scan or its root is not xbel. A
// bookmark already there is completed at the innermost level found: its application entry, else
// the applications, the metadata, the info or the bookmark itself. Each of these steps returns, so
// missing elements are added in one place only. A blank list gets a new document.
std::optional<std::string> AddToXbel(std::string_view xbel, std::string_view uri,
                                     std::string_view mimeType, std::string_view when) {
  if (xbel.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n      "
           "xmlns:bookmark=\"" +
           std::string(kBookmarkNs) + "\"\n      xmlns:mime=\"" + std::string(kMimeNs) + "\"\n>\n" +
           Bookmark(uri, mimeType, when) + "</xbel>\n";
  }
  std::optional<std::vector<Tag>> tags = ScanTags(xbel);
  if (!tags) return std::nullopt;
  Document doc(xbel, std::move(*tags));
  size_t root = 0;  // the first tag opens the root element
  const Tag& xbelTag = doc.tag(root);
  if (xbelTag.name != "xbel") return std::nullopt;
  // The prefixes of the new elements are declared once, on the root.
  if (!doc.Value(xbelTag, "xmlns:bookmark")) doc.Set(xbelTag, "xmlns:bookmark", kBookmarkNs);
  if (!doc.Value(xbelTag, "xmlns:mime")) doc.Set(xbelTag, "xmlns:mime", kMimeNs);
  // An Empty root has no End; with rootEnd equal to root the search below has nothing to visit.
  size_t rootEnd = xbelTag.kind == Tag::Start ? xbelTag.match : root;

  std::string wanted = PercentDecoded(uri);
  std::optional<size_t> found;
  for (size_t i = root + 1; i < rootEnd; ++i) {
    const Tag& t = doc.tag(i);
    // Depth 1 means a direct child of the root; bookmarks nested deeper are not matched.
    if (t.depth == 1 && t.kind != Tag::End && t.name == "bookmark") {
      std::optional<std::string> href = doc.Value(t, "href");
      if (href && PercentDecoded(*href) == wanted) {
        found = i;
        break;
      }
    }
  }
  if (!found) {
    if (xbelTag.kind == Tag::Empty) {
      // The "/>" of the Empty root is replaced by a '>', the bookmark and an end tag. Namespace
      // attributes queued above for the same place come out before it.
      doc.Replace(xbelTag.closeAt, 2, ">\n" + Bookmark(uri, mimeType, when) + "</xbel>");
    } else {
      doc.Insert(doc.tag(rootEnd).at, Bookmark(uri, mimeType, when));
    }
    return doc.Result();
  }

  const Tag& bookmark = doc.tag(*found);
  doc.Set(bookmark, "modified", when);
  doc.Set(bookmark, "visited", when);
  if (bookmark.kind == Tag::Empty) {
    // Has to be queued after the two Set calls. New attributes go in at this same position, and
    // Result applies the later edit first; the other way round, the replacement would overwrite
    // the start of an inserted attribute.
    doc.Replace(bookmark.closeAt, 2, ">\n" + Info(mimeType, when) + "  </bookmark>");
    return doc.Result();
  }
  size_t end = bookmark.match;
  for (size_t i = *found + 1; i < end; ++i) {
    const Tag& t = doc.tag(i);
    // An entry without a name compares unequal, so it is passed over.
    if (t.kind != Tag::End && t.name == "bookmark:application" &&
        doc.Value(t, "name") == kApplication) {
      std::optional<std::string> count = doc.Value(t, "count");
      long n = count ? std::strtol(count->c_str(), nullptr, 10) : 0;
      doc.Set(t, "modified", when);
      // A count of 4 becomes 5; a missing, negative or too large one starts again at 1.
      doc.Set(t, "count", std::to_string(n >= 0 && n < INT_MAX ? n + 1 : 1));
      return doc.Result();
    }
  }
  // Looks for the End directly, as the new entry goes in just before it, behind those of other
  // programs.
  if (std::optional<size_t> apps = doc.Find(*found, end, "bookmark:applications", Tag::End)) {
    doc.Insert(doc.tag(*apps).at, "  " + ApplicationTag(when, 1) + "\n        ");
    return doc.Result();
  }
  for (size_t i = *found + 1; i < end; ++i) {
    const Tag& t = doc.tag(i);
    if (t.kind == Tag::Start && t.name == "metadata" && doc.Value(t, "owner") == kOwner) {
      // The usual layout has six blanks before this end tag. Two more make the eight that the
      // first new line needs, so its own eight are cut off, and the last six indent the end tag
      // again. The insertions below work alike with their own depths.
      doc.Insert(doc.tag(t.match).at, "  " + Applications(when, "        ").substr(8) + "      ");
      return doc.Result();
    }
  }
  if (std::optional<size_t> info = doc.Find(*found, end, "info");
      info && doc.tag(*info).kind == Tag::Start) {
    // Here the end tag stands at four blanks: two are added to make the six of the metadata, and
    // four go back before the end tag.
    doc.Insert(doc.tag(doc.tag(*info).match).at,
               "  " + Metadata(mimeType, when, "      ").substr(6) + "    ");
    return doc.Result();
  }
  doc.Insert(doc.tag(end).at, Info(mimeType, when).substr(2) + "  ");
  return doc.Result();
}

// Returns an empty string on success, else the reason. The file itself must exist, as its kind
// decides the MIME type. The wait for the lock is the only step that `stop` can cut short.
std::string AddRecentFile(const std::string& listPath, const std::string& hostPath,
                          std::stop_token stop) {
  if (listPath.empty()) return "no home folder for the list";
  struct stat target;
  if (::stat(hostPath.c_str(), &target) != 0) return std::strerror(errno);
  std::string uri = FileUri(hostPath);
  std::string_view mime = MimeTypeOf(hostPath, S_ISDIR(target.st_mode));
  // The list's own file where it is a link to one.
  std::string path = listPath;
  // The final rename would otherwise replace the link itself and leave the file behind it
  // unchanged. realpath fails for a list that does not exist yet, and the given path is then kept.
  // Its result is allocated with malloc, hence the free.
  if (char* real = ::realpath(listPath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  if (!MakeFolders(Folder(path))) return "cannot make its folder: " + std::string(strerror(errno));
  // Goes round again when the list was created or replaced by another program during the attempt,
  // and gives up after eight.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string when = XbelTime(std::chrono::system_clock::now());
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) return std::strerror(errno);
      bool raced = false;
      // Reading the optional directly is sound here, because a blank list always yields a new
      // document.
      std::string why =
          WriteBeside(path, *AddToXbel("", uri, mime, when), 0600, /*fresh=*/true, &raced);
      if (raced) continue;  // another program made the list meanwhile
      return why;
    }
    struct Closer {
      int fd;
      // Closing the descriptor also releases the lock, on every way out of the attempt.
      ~Closer() { ::close(fd); }
    } closer{fd};
    if (!Lock(fd, stop)) return "the list is locked by another program";
    // The list may have been replaced while this waited for its lock.
    struct stat held, now;
    if (::fstat(fd, &held) != 0) return std::strerror(errno);
    // The lock belongs to the opened file, not to its name. If a rename has put another file
    // there, this one is stale, and writing from it would lose the other program's changes. Both
    // numbers are compared, since an inode number is unique only within its device.
    if (::stat(path.c_str(), &now) != 0 || now.st_ino != held.st_ino || now.st_dev != held.st_dev)
      continue;
    std::string text;
    if (!S_ISREG(held.st_mode) || !ReadAll(fd, &text)) return "cannot read it";
    std::optional<std::string> updated = AddToXbel(text, uri, mime, when);
    if (!updated) return "it is no list of bookmarks; it is left as it is";
    bool raced = false;
    // Keeps the permission bits of the old list. The lock is held until the rename is done, as
    // `closer` is destroyed only after the result has been worked out.
    return WriteBeside(path, *updated, held.st_mode & 07777, /*fresh=*/false, &raced);
  }
  return "the list kept changing";
}

}  // namespace zx
