// The system builtins' parts on their own: parameters split into argument
// vectors, shortcut files, wave files, the list of recent files; and
// exec, runapptime, recentdoc and shortcut on a real device folder, with
// what they ask of the host recorded (the real launches are in
// ui/system_process_test.cpp).
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "system/command_line.h"
#include "system/pcm.h"
#include "system/recent_files.h"
#include "system/shortcut.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using libtest::I;

// Turns the words into UTF-8, so that the rows below can be written as plain strings and a failure
// prints readable text.
Args Utf8(const std::vector<std::u16string>& v) {
  Args out;
  for (const std::u16string& s : v) out.push_back(ToUtf8(s));
  return out;
}

// Blanks and tabs separate words only outside quotes. A line end is no separator, and characters
// that mean something to a shell are ordinary text here, since the words go to a program as its
// arguments and not through a shell.
TEST(CommandLine, SplitAsTheDevicesProgramsSplitIt) {
  struct Row {
    std::u16string line;
    Args args;
  };
  // Backslashes count as escapes only directly before a quote, where each pair gives one. Two and
  // a quote give a backslash and switch quoting on; three and a quote give a backslash and a
  // literal quote. Elsewhere, as in a server path, they all stay. An empty pair of quotes is still
  // a word, so two pairs give two empty arguments.
  const Row rows[] = {
      {u"", {}},
      {u"  \t ", {}},
      {u"a b\tc", {"a", "b", "c"}},
      {u"  lead  and   trail  ", {"lead", "and", "trail"}},
      {u"\"two words\" x", {"two words", "x"}},
      {u"a\"b c\"d", {"ab cd"}},
      {u"\"\"", {""}},
      {u"\"\" \"\"", {"", ""}},
      {u"\"unclosed part", {"unclosed part"}},
      {u"\\\"q", {"\"q"}},            // \"  a quote
      {u"a\\\\\"b c\"", {"a\\b c"}},  // \\"  a backslash, and quoting
      {u"a\\\\\\\"b", {"a\\\"b"}},    // \\\" a backslash and a quote
      {u"C:\\dir\\file \\\\server", {"C:\\dir\\file", "\\\\server"}},  // no quote: as written
      {u"\"in \"\"quotes\"\"\"", {"in \"quotes\""}},                   // "" inside quotes
      {u"line\nend; $(rm x) `id` 'q'", {"line\nend;", "$(rm", "x)", "`id`", "'q'"}},
      {u"caf\u00e9 \U0001F600", {"caf\xC3\xA9", "\xF0\x9F\x98\x80"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ToUtf8(row.line));
    EXPECT_EQ(Utf8(SplitCommandLine(row.line)), row.args);
  }
}

TEST(Shortcut, TextAndBackAndTheTargetSplit) {
  // The count covers the quotes too: 9 characters for \Programs, 10 for \Notes.app and 2 quotes
  // make 21.
  EXPECT_EQ(ShortcutText(u"\"\\Programs\\Notes.app\""), "21#\"\\Programs\\Notes.app\"");
  EXPECT_EQ(ShortcutText(u"\\b\u00e9"), "3#\\b\xC3\xA9");  // characters, not bytes
  struct Read {
    std::string bytes;
    std::optional<std::u16string> target;
  };
  // The count has to be there as digits before the #, but its value does not limit the text: 99
  // before five characters still gives all five. A line end is dropped at the very end and refused
  // in the middle. Bytes that are not valid UTF-8 are read as code page 1252 instead of failing.
  const Read reads[] = {
      {"16#\\bin\\tool -v now", u"\\bin\\tool -v now"},
      {"5#\\a.txt\r\n", u"\\a.txt"},    // a line end after it
      {"99#short", u"short"},           // the count is not trusted
      {"3#\\b\xC3\xA9", u"\\b\u00e9"},  // UTF-8
      {"3#\\b\xE9", u"\\b\u00e9"},      // no UTF-8: code page 1252
      {"3#\\\x80x", u"\\\u20acx"},      // 1252's euro sign
      {"#x", std::nullopt},             // no count
      {"12x", std::nullopt},            // no '#'
      {"", std::nullopt},
      {"4#a\nb", std::nullopt},         // two lines
      {"12345678901#x", std::nullopt},  // a count that is no count
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(ReadShortcut(r.bytes), r.target);
  }
  struct Split {
    std::u16string target, file, params;
  };
  // An unquoted file ends at the first blank; a quoted one ends at its closing quote, or at the
  // end of the text when there is none. Blanks before the file and between file and parameters are
  // dropped, but those after the parameters stay, as "-q  " shows.
  const Split splits[] = {
      {u"\\bin\\tool -v now", u"\\bin\\tool", u"-v now"},
      {u"\"\\My Files\\a b.app\"", u"\\My Files\\a b.app", u""},
      {u"  \"\\x y\"   -q  ", u"\\x y", u"-q  "},
      {u"\"\\open", u"\\open", u""},
      {u"   ", u"", u""},
  };
  for (const Split& s : splits) {
    ShortcutTarget t = SplitTarget(s.target);
    EXPECT_EQ(t.file, s.file) << ToUtf8(s.target);
    EXPECT_EQ(t.params, s.params) << ToUtf8(s.target);
  }
  // The ending counts in any case, but it needs its dot and must be the last one in the name.
  EXPECT_TRUE(IsShortcutName(u"\\Start\\Notes.LNK"));
  EXPECT_FALSE(IsShortcutName(u"lnk"));
  EXPECT_FALSE(IsShortcutName(u"a.lnk.txt"));
}

// ---------------------------------------------------------------- wave files

std::string Le(uint32_t v, int bytes) {
  // Writes the low byte first, the order that wave files use: 8000, which is 0x1F40, becomes 40 1F
  // 00 00.
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Builds one chunk: name, size, body, and a zero after a body of odd length. The size leaves that
// zero out, so a reader has to skip it by itself. After the three bytes "odd", one that forgot
// would look for the next chunk a byte too early.
std::string Chunk(std::string_view id, std::string_view body, std::optional<uint32_t> size = {}) {
  std::string c = std::string(id) + Le(size.value_or(static_cast<uint32_t>(body.size())), 4);
  c += body;
  if (body.size() % 2) c += '\0';
  return c;
}

// Builds the 16-byte format body. The frame size follows from the other values unless a row gives
// its own: two channels of 16 bits make 4 bytes, and 8000 frames a second then make 32000 bytes a
// second.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                std::optional<uint16_t> align = {}) {
  uint16_t a = align.value_or(static_cast<uint16_t>(channels * bits / 8));
  return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * a, 4) + Le(a, 2) + Le(bits, 2);
}

// The outer size counts the four letters "WAVE" and the chunks, but not the eight bytes before
// them.
std::string Riff(const std::string& chunks) {
  return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(WaveFiles, ReadAsTheDevicesPlayerReadThem) {
  std::string pcm16 = Fmt(1, 2, 8000, 16);
  // A stereo frame of 16-bit samples takes 4 bytes, so 400 bytes are 100 frames.
  std::string samples(400, '\x10');  // 100 stereo frames
  // The length is given because the bytes hold zeros, the first of them at the very start; without
  // it the string would come out empty.
  std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // The 22 counts what follows it: 2 bytes of valid bits, 4 of speaker mask, 2 of format number
  // and the 14 of the tail.
  std::string extensible =
      Fmt(0xFFFE, 1, 8000, 8) + Le(22, 2) + Le(8, 2) + Le(4, 4) + Le(1, 2) + guidTail;
  // Besides the sample width, what sets this apart from the PCM one is the format number before
  // the tail, 3 in place of 1. The reader has to look that far, as the leading tag is the same in
  // both.
  std::string extensibleFloat =
      Fmt(0xFFFE, 1, 8000, 32) + Le(22, 2) + Le(32, 2) + Le(4, 4) + Le(3, 2) + guidTail;
  struct Row {
    const char* what;
    std::string bytes;
    bool plays;
    size_t frames = 0;
  };
  // Damage that still leaves whole frames is tolerated: a data chunk that claims 100000 bytes
  // plays the 400 present, and three bytes beyond the last whole frame are dropped. A format that
  // is missing, cut short, inconsistent or not supported refuses the file. The alignment row
  // claims 3 bytes a frame where 2 channels of 16 bits need 4.
  const Row rows[] = {
      {"plain", Riff(Chunk("fmt ", pcm16) + Chunk("data", samples)), true, 100},
      {"data first, an unknown chunk between",
       Riff(Chunk("data", samples) + Chunk("LIST", "odd") + Chunk("fmt ", pcm16)), true, 100},
      {"data shorter than it says", Riff(Chunk("fmt ", pcm16) + "data" + Le(100000, 4) + samples),
       true, 100},
      {"a part of a frame dropped", Riff(Chunk("fmt ", pcm16) + Chunk("data", samples + "abc")),
       true, 100},
      {"extensible PCM", Riff(Chunk("fmt ", extensible) + Chunk("data", "abcd")), true, 4},
      {"extensible float", Riff(Chunk("fmt ", extensibleFloat) + Chunk("data", "abcd")), false},
      {"IEEE float", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32)) + Chunk("data", "abcd")), false},
      {"24 bits", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 24)) + Chunk("data", "abc")), false},
      {"three channels", Riff(Chunk("fmt ", Fmt(1, 3, 8000, 8)) + Chunk("data", "abc")), false},
      {"no rate", Riff(Chunk("fmt ", Fmt(1, 1, 0, 8)) + Chunk("data", "abc")), false},
      {"alignment wrong", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 3)) + Chunk("data", "abcd")),
       false},
      {"format chunk too short", Riff(Chunk("fmt ", pcm16.substr(0, 10)) + Chunk("data", "ab")),
       false},
      {"format past the end", Riff("fmt " + Le(1000, 4) + pcm16), false},
      {"no data", Riff(Chunk("fmt ", pcm16)), false},
      {"no format", Riff(Chunk("data", samples)), false},
      {"no RIFF", "RIFX" + Riff(Chunk("fmt ", pcm16)).substr(4), false},
      {"empty", "", false},
      {"a header alone", "RIFF\xFF\xFF\xFF\xFFWAVE", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string why;
    std::optional<PcmSound> sound = ParseWave(row.bytes, &why);
    EXPECT_EQ(sound.has_value(), row.plays) << why;
    if (sound) {
      // The samples are bytes, so dividing by the size of a frame gives the frames.
      EXPECT_EQ(sound->samples.size() / sound->frameBytes(), row.frames);
    } else {
      // A refusal has to give its reason, as the text is all that a caller can report.
      EXPECT_FALSE(why.empty());
    }
  }
  // Every cut of a good file is read without reading past it.
  std::string good = Riff(Chunk("fmt ", pcm16) + Chunk("LIST", "x") + Chunk("data", samples));
  // The file has 454 bytes: 12 of header, 24 of format, 10 of LIST with its filler and 408 of
  // data. The loop parses all 455 lengths from 0 up to the whole file. Some cuts are refused and
  // some play short, so the result is not looked at.
  for (size_t n = 0; n <= good.size(); ++n) (void)ParseWave(std::string_view(good).substr(0, n));
  PcmSound tone = MakeTone(440, 100);
  // 100 milliseconds are 100000 microseconds, and the rate and the number of samples must give
  // exactly that.
  EXPECT_EQ(tone.duration(), std::chrono::microseconds(100000));
}

// ---------------------------------------------------------------- the list

// The list as a desktop program sees it: through GLib's own reader.
struct GlibFree {
  // GLib frees each of these types with its own function. The overloads let one deleter serve them
  // all, and unique_ptr does not call it for a null pointer.
  void operator()(GBookmarkFile* f) const { g_bookmark_file_free(f); }
  void operator()(GDateTime* t) const { g_date_time_unref(t); }
  void operator()(gchar* p) const { g_free(p); }
};
using Bookmarks = std::unique_ptr<GBookmarkFile, GlibFree>;
using GText = std::unique_ptr<gchar, GlibFree>;

constexpr const char* kOld = "2001-01-01T00:00:00Z";
// The same moment as kOld in seconds since 1970: 31 years with 8 leap days are 11323 days of 86400
// seconds.
constexpr gint64 kOldSeconds = 978307200;

// Gives null after recording the failure, so callers check the result before they use it. The
// failure carries GLib's reason and the whole text, and the error is freed here.
Bookmarks Read(const std::string& xbel) {
  Bookmarks list(g_bookmark_file_new());
  GError* error = nullptr;
  if (!g_bookmark_file_load_from_data(list.get(), xbel.data(), xbel.size(), &error)) {
    ADD_FAILURE() << "GLib does not read it: " << error->message << "\n" << xbel;
    g_error_free(error);
    return nullptr;
  }
  return list;
}

// The text is copied by its length, and GLib's buffer is freed on return.
std::string Written(GBookmarkFile* list) {
  gsize length = 0;
  GText data(g_bookmark_file_to_data(list, &length, nullptr));
  return std::string(data.get(), length);
}

// The application's uses of the bookmark, -1 when it has none.
int Uses(GBookmarkFile* list, const std::string& uri, const char* application) {
  // The return value of the query tells an application that is absent, -1, from one that is
  // registered with its count.
  guint count = 0;
  if (!g_bookmark_file_get_application_info(list, uri.c_str(), application, nullptr, &count,
                                            nullptr, nullptr))
    return -1;
  return static_cast<int>(count);
}

// GLib fills in the %u when it is asked for the command, so the result holds the file's address
// where the list has the placeholder. The string is the caller's to free; it stays null, and gives
// an empty result, if the application is not registered.
std::string Exec(GBookmarkFile* list, const std::string& uri, const char* application) {
  gchar* exec = nullptr;
  g_bookmark_file_get_application_info(list, uri.c_str(), application, &exec, nullptr, nullptr,
                                       nullptr);
  GText owned(exec);
  return owned ? std::string(owned.get()) : std::string();
}

// Unlike the command above, the time still belongs to the list and must not be freed here.
gint64 Stamp(GBookmarkFile* list, const std::string& uri, const char* application) {
  GDateTime* stamp = nullptr;
  g_bookmark_file_get_application_info(list, uri.c_str(), application, nullptr, nullptr, &stamp,
                                       nullptr);
  return stamp ? g_date_time_to_unix(stamp) : -1;
}

std::string Mime(GBookmarkFile* list, const std::string& uri) {
  GText mime(g_bookmark_file_get_mime_type(list, uri.c_str(), nullptr));
  return mime ? std::string(mime.get()) : std::string();
}

// The bookmark's added, modified and visited times, in seconds.
std::vector<gint64> Times(GBookmarkFile* list, const std::string& uri) {
  // The order is fixed, and the tests index it: 0 is added, 1 modified, 2 visited. A time that is
  // not there becomes -1.
  std::vector<gint64> times;
  for (auto get : {g_bookmark_file_get_added_date_time, g_bookmark_file_get_modified_date_time,
                   g_bookmark_file_get_visited_date_time}) {
    // The list keeps owning the time, so nothing is released.
    GDateTime* t = get(list, uri.c_str(), nullptr);
    times.push_back(t ? g_date_time_to_unix(t) : -1);
  }
  return times;
}

// Every time of the bookmark and of its applications set long past.
std::string Aged(const std::string& xbel, const std::string& uri) {
  // Two updates in one test can fall into the same second. Moving the old times back to 2001 makes
  // an update visible as any time later than kOldSeconds, without sleeping. The use counts are
  // carried over unchanged.
  Bookmarks list = Read(xbel);
  if (!list) return xbel;
  std::unique_ptr<GDateTime, GlibFree> old(g_date_time_new_from_iso8601(kOld, nullptr));
  g_bookmark_file_set_added_date_time(list.get(), uri.c_str(), old.get());
  // The array of names is a copy that belongs to the caller, so the entries can be changed while
  // walking it; it is freed after the loop.
  gchar** names = g_bookmark_file_get_applications(list.get(), uri.c_str(), nullptr, nullptr);
  for (gchar** name = names; name && *name; ++name) {
    int uses = Uses(list.get(), uri, *name);
    std::string exec = Exec(list.get(), uri, *name);
    g_bookmark_file_set_application_info(list.get(), uri.c_str(), *name,
                                         exec.substr(0, exec.find(' ')).append(" %u").c_str(), uses,
                                         old.get(), nullptr);
  }
  g_strfreev(names);
  g_bookmark_file_set_modified_date_time(list.get(), uri.c_str(), old.get());
  g_bookmark_file_set_visited_date_time(list.get(), uri.c_str(), old.get());
  return Written(list.get());
}

TEST(RecentFiles, AddedUpdatedAndOthersKept) {
  // The ending is matched in any case, and a dot in a folder's name is not taken for one. For a
  // folder the second argument decides alone.
  EXPECT_EQ(MimeTypeOf("/x/A.TXT", false), "text/plain");
  EXPECT_EQ(MimeTypeOf("/x.d/noext", false), "application/octet-stream");
  EXPECT_EQ(MimeTypeOf("/x", true), "inode/directory");

  // A new list: the bookmark, its type, this program with the line that
  // opens the file again, and the times.
  GText made(g_filename_to_uri("/home/u/My Notes/a&b.txt", nullptr, nullptr));
  // GLib writes the blank as %20 and leaves the & as it is, so the & has to be escaped once more
  // when the address goes into XML.
  const std::string uri = made.get();
  std::string text;
  // AddBookmark changes the text in place and returns the reason of a failure; an empty reason
  // means it worked. A text with nothing in it counts as a list still to be made.
  ASSERT_EQ(AddBookmark(&text, uri, "text/plain"), "");
  Bookmarks first = Read(text);
  ASSERT_TRUE(first);
  EXPECT_EQ(g_bookmark_file_get_size(first.get()), 1);
  EXPECT_EQ(Uses(first.get(), uri, "zxshell"), 1);
  EXPECT_EQ(Exec(first.get(), uri, "zxshell"), "zxshell " + uri);
  EXPECT_EQ(Mime(first.get(), uri), "text/plain");
  for (gint64 t : Times(first.get(), uri)) EXPECT_GT(t, kOldSeconds);

  // Once more: the same bookmark, new times (but when it was added), one
  // more use.
  text = Aged(text, uri);
  ASSERT_EQ(AddBookmark(&text, uri, "text/plain"), "");
  Bookmarks second = Read(text);
  ASSERT_TRUE(second);
  EXPECT_EQ(g_bookmark_file_get_size(second.get()), 1);
  EXPECT_EQ(Uses(second.get(), uri, "zxshell"), 2);
  std::vector<gint64> times = Times(second.get(), uri);
  // The first use stays on record; only the modified and visited times and the program's own stamp
  // move forward.
  EXPECT_EQ(times[0], kOldSeconds);
  EXPECT_GT(times[1], kOldSeconds);
  EXPECT_GT(times[2], kOldSeconds);
  EXPECT_GT(Stamp(second.get(), uri, "zxshell"), kOldSeconds);

  // The same file with other escapes (as earlier versions of this program
  // wrote it) is the same bookmark.
  const std::string escaped = "file:///home/u/My%20Notes/a%26b.txt";
  std::string older;
  ASSERT_EQ(AddBookmark(&older, escaped, "text/plain"), "");
  ASSERT_EQ(AddBookmark(&older, uri, "text/plain"), "");
  Bookmarks third = Read(older);
  ASSERT_TRUE(third);
  EXPECT_EQ(g_bookmark_file_get_size(third.get()), 1);
  // The bookmark is asked for by the spelling it was first written with. The second call found it
  // under the other one and raised its count to 2 without adding an entry.
  EXPECT_EQ(Uses(third.get(), escaped, "zxshell"), 2);

  // Another program's list, written by hand with a comment and odd
  // spacing: its bookmarks, their titles, groups, types, applications,
  // uses and times stay; ours is added, or joins the bookmark of the same
  // file as one more application. A bookmark that no application holds
  // is dropped, as GLib's writer drops it for every desktop program.
  const std::string other =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- kept --><xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
      "desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <bookmark href='file:///o.txt' added=\"2001-01-01T00:00:00Z\" "
      "modified=\"2001-01-01T00:00:00Z\"   visited=\"2001-01-01T00:00:00Z\">\n"
      "    <title>Old notes</title><info><metadata owner=\"http://freedesktop.org\">"
      "<mime:mime-type type=\"text/x-notes\"/><bookmark:groups><bookmark:group>Notes"
      "</bookmark:group></bookmark:groups><bookmark:applications>\n"
      "          <bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\" "
      "modified=\"2001-01-01T00:00:00Z\" count=\"4\"/>\n"
      "        </bookmark:applications></metadata></info>\n"
      "  </bookmark>\n"
      "  <bookmark href=\"file:///e.txt\" added=\"2001-01-01T00:00:00Z\"><info><metadata "
      "owner=\"http://freedesktop.org\"><bookmark:applications><bookmark:application "
      "name=\"viewer\" exec=\"&apos;viewer %u&apos;\" modified=\"2001-01-01T00:00:00Z\" "
      "count=\"1\"/></bookmark:applications></metadata></info></bookmark>\n"
      "  <bookmark href=\"file:///bare.txt\" added=\"2001-01-01T00:00:00Z\"/>\n"
      "</xbel>\n";
  // Holds for both lists below, whether our entry is a new bookmark or joins an existing one. The
  // editor's command, count and stamp must come through unchanged, even where our program is added
  // next to it.
  auto keptOthers = [](GBookmarkFile* list) {
    EXPECT_EQ(Uses(list, "file:///o.txt", "editor"), 4);
    EXPECT_EQ(Exec(list, "file:///o.txt", "editor"), "editor file:///o.txt");
    EXPECT_EQ(Stamp(list, "file:///o.txt", "editor"), kOldSeconds);
    GText title(g_bookmark_file_get_title(list, "file:///o.txt", nullptr));
    EXPECT_STREQ(title.get(), "Old notes");
    EXPECT_TRUE(g_bookmark_file_has_group(list, "file:///o.txt", "Notes", nullptr));
    EXPECT_EQ(Mime(list, "file:///o.txt"), "text/x-notes");
    EXPECT_EQ(Uses(list, "file:///e.txt", "viewer"), 1);
    EXPECT_EQ(Times(list, "file:///e.txt")[0], kOldSeconds);
    EXPECT_FALSE(g_bookmark_file_has_item(list, "file:///bare.txt"));
  };
  std::string added = other;
  ASSERT_EQ(AddBookmark(&added, uri, "text/plain"), "");
  Bookmarks withOurs = Read(added);
  ASSERT_TRUE(withOurs);
  // The two bookmarks that have an application, and ours; the bare one is gone.
  EXPECT_EQ(g_bookmark_file_get_size(withOurs.get()), 3);
  keptOthers(withOurs.get());
  EXPECT_EQ(Times(withOurs.get(), "file:///o.txt"),
            (std::vector<gint64>{kOldSeconds, kOldSeconds, kOldSeconds}));
  EXPECT_EQ(Uses(withOurs.get(), uri, "zxshell"), 1);

  std::string joined = other;
  ASSERT_EQ(AddBookmark(&joined, "file:///o.txt", "text/plain"), "");
  Bookmarks both = Read(joined);
  ASSERT_TRUE(both);
  // Ours has joined o.txt, so only that and e.txt are left.
  EXPECT_EQ(g_bookmark_file_get_size(both.get()), 2);
  keptOthers(both.get());  // its type too: the other program knew it better
  EXPECT_EQ(Uses(both.get(), "file:///o.txt", "zxshell"), 1);
  times = Times(both.get(), "file:///o.txt");
  // As with our own bookmark, joining counts as a new use but not as a new entry, so the added
  // time stays in 2001.
  EXPECT_EQ(times[0], kOldSeconds);
  EXPECT_GT(times[1], kOldSeconds);
  EXPECT_GT(times[2], kOldSeconds);
  // What was written is a list to which one can add again.
  for (std::string* s : {&added, &joined}) EXPECT_EQ(AddBookmark(s, "file:///z", "text/plain"), "");

  // A root alone is an empty list.
  std::string bare = "<xbel version=\"1.0\"/>";
  ASSERT_EQ(AddBookmark(&bare, uri, "text/plain"), "");
  Bookmarks fromBare = Read(bare);
  ASSERT_TRUE(fromBare);
  EXPECT_EQ(Uses(fromBare.get(), uri, "zxshell"), 1);

  // What GLib does not read as a list is refused and left byte for byte.
  for (const char* bad :
       {"not xml", "<xbel>", "<xbel></xbal>", "<other/>", "<xbel/><xbel/>",
        "<xbel><bookmark href=\"x></xbel>", "text<xbel/>", "<xbel><!-- open</xbel>",
        "<xbel version=\"1.0\"><unknown/></xbel>",
        "<xbel version=\"1.0\"><bookmark href=\"file:///t\" added=\"yesterday\"/></xbel>"}) {
    SCOPED_TRACE(bad);
    // AddBookmark works on the string it is given, so the test passes a copy and can compare it
    // with the original afterwards.
    std::string kept = bad;
    EXPECT_NE(AddBookmark(&kept, uri, "text/plain").find("no list of bookmarks"),
              std::string::npos);
    EXPECT_EQ(kept, bad);
  }
}

// The list's file: made with its folders, replaced whole, a link to it
// followed, a damaged one left alone, a held lock waited for no longer
// than the stop.
TEST(RecentFiles, TheFileOfTheList) {
  // mkdtemp writes the name it has chosen over the X's, so it needs a string of its own that can
  // be changed.
  std::string pattern = (fs::temp_directory_path() / "zx-recent-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path dir = pattern;
  const fs::path folder = dir / "data" / "deeper";
  const std::string list = (folder / "recently-used.xbel").string();
  std::ofstream(dir / "doc.txt") << "doc";
  const std::string doc = (dir / "doc.txt").string();
  GText made(g_filename_to_uri(doc.c_str(), nullptr, nullptr));
  const std::string uri = made.get();
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Lists everything in the list's folder, so that a temporary file forgotten after a success or a
  // refusal shows up as a second name.
  auto files = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    return names;
  };

  // Neither data nor deeper exists yet; the call has to make both. The empty stop token can never
  // be stopped.
  ASSERT_EQ(AddRecentFile(list, doc, {}), "");
  struct stat st;
  ASSERT_EQ(::stat(list.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the list tells what one has opened
  // The same list by a roundabout path, and this time a folder is the item added. The count for
  // doc.txt therefore stays at 1.
  ASSERT_EQ(AddRecentFile((dir / "data" / ".." / "data" / "deeper" / "recently-used.xbel").string(),
                          (dir / "data").string(), {}),
            "");
  Bookmarks read = Read(slurp(list));
  ASSERT_TRUE(read);
  EXPECT_EQ(Uses(read.get(), uri, "zxshell"), 1);
  GText folderUri(g_filename_to_uri((dir / "data").c_str(), nullptr, nullptr));
  EXPECT_EQ(Mime(read.get(), folderUri.get()), "inode/directory");
  EXPECT_EQ(files(), std::vector<std::string>{"recently-used.xbel"});  // no temporary file left

  // Through a link: the list it names is updated, the link stays.
  fs::create_symlink(folder / "recently-used.xbel", dir / "link.xbel");
  ASSERT_EQ(AddRecentFile((dir / "link.xbel").string(), doc, {}), "");
  EXPECT_TRUE(fs::is_symlink(dir / "link.xbel"));
  read = Read(slurp(list));
  ASSERT_TRUE(read);
  // The first call and the one through the link make two; the call in between added the folder.
  EXPECT_EQ(Uses(read.get(), uri, "zxshell"), 2);

  // Held by another: with the run stopped, no wait at all, and the list
  // is as it was.
  const std::string before = slurp(list);
  // A flock belongs to the open file and not to the process, so this second opening conflicts with
  // the one that AddRecentFile makes, just as another program's would. Closing it drops the lock
  // again.
  int held = ::open(list.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::stop_source stopped;
  // The stop is requested before the call, so the test does not depend on timing: the first failed
  // try for the lock has to give up.
  stopped.request_stop();
  EXPECT_EQ(AddRecentFile(list, doc, stopped.get_token()), "the list is locked by another program");
  ::close(held);
  EXPECT_EQ(slurp(list), before);

  // A damaged list stays byte for byte, and the reason says why.
  const std::string damaged = before.substr(0, before.size() / 2);
  // Half of a good list is broken XML. Writing a fresh list in its place would lose the entries of
  // other programs, so the update must refuse.
  std::ofstream(list, std::ios::binary | std::ios::trunc) << damaged;
  std::string why = AddRecentFile(list, doc, {});
  EXPECT_NE(why.find("no list of bookmarks; it is left as it is"), std::string::npos) << why;
  EXPECT_EQ(slurp(list), damaged);
  EXPECT_EQ(files(), std::vector<std::string>{"recently-used.xbel"});

  EXPECT_EQ(AddRecentFile("", doc, {}), "no home folder for the list");
  EXPECT_NE(AddRecentFile(list, (dir / "missing").string(), {}), "");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// ---------------------------------------------------------------- builtins

class LaunchTest : public libtest::BuiltinFixture {
 protected:
  LaunchTest() {
    std::string pattern = (fs::temp_directory_path() / "zx-launch-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directories(dir_ / "device" / "bin");
    EXPECT_TRUE(run.services.files.folder.SetRoot((dir_ / "device").string()));
    // Read back from the folder object rather than taken from dir_, because the expected host
    // paths must have the form that the builtins themselves use.
    root_ = run.services.files.folder.rootPath();
    // These values come back word for word in the recorded argument lists. Nothing is started from
    // this path, as the host only records.
    run.services.system.launch.shell = "/opt/zx/zxshell";
    run.services.system.launch.options = {"--console", "--root", root_};
    run.services.system.launch.recentFiles = "/list.xbel";
    Write("bin/tool", "#!/bin/sh\n", 0755);
    // The literal is in two parts because E is a hexadecimal digit: in one piece it would be read
    // as part of the \x7F escape.
    Write("bin/elf",
          "\x7F"
          "ELF",
          0755);
    Write("doc.txt", "text", 0644);
    // Forty bytes that are recognised as an applet by their content. The first four need their
    // length given because of the zeros, and the file has no execute permission, so that cannot be
    // what marks it.
    Write("app.app", std::string("\xB7\x07\0\0", 4) + std::string(36, '\0'), 0644);
  }
  ~LaunchTest() override {
    // With an error code remove_all reports trouble instead of throwing, which a destructor must
    // not let happen.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes, mode_t mode) {
    fs::path p = dir_ / "device" / name;
    // The stream is a temporary, so the file is written and closed before its permissions are set.
    // A new file has no execute permission of its own, and the tools need it.
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode);
  }
  int32_t Exec(std::u16string verb, std::u16string file, std::u16string params) {
    return Call("exec", {verb, file, params}).AsInt();
  }
  std::string Host(const std::string& name) { return root_ + "/" + name; }

  fs::path dir_;
  std::string root_;
  test::RecordingSystem& host = run.system;
};

// The four starts are told apart by what the file is: an applet runs in the shell again with the
// same options, a program runs directly, and a document or folder goes to the desktop's opener.
// Verbs and file names match in any case, and an empty verb means open.
TEST_F(LaunchTest, ExecStartsAppletsProgramsAndDocuments) {
  EXPECT_EQ(Exec(u"", u"\\app.app", u"ignored"), 1);
  EXPECT_EQ(Exec(u"OPEN", u"bin\\TOOL", u"a \"b c\" $(x);\nd"), 1);
  EXPECT_EQ(Exec(u"open", u"doc.txt", u""), 1);
  EXPECT_EQ(Exec(u"explore", u"\\bin", u""), 1);
  ASSERT_EQ(host.started.size(), 4u);
  // The first entry is what the host is to run and the rest are its arguments from argv[0] on, so
  // the path appears twice. The -- keeps the applet's path from being read as an option, and the
  // parameters given for an applet are dropped.
  EXPECT_EQ(host.started[0], (Args{"/opt/zx/zxshell", "/opt/zx/zxshell", "--console", "--root",
                                   root_, "--", Host("app.app")}));
  // The fd: mark records that the program was handed over as an open file, while argv[0] still
  // carries its path. The parameters are split into words with no shell involved, so "$(x);" stays
  // text and the line end stays inside the last word.
  EXPECT_EQ(host.started[1],
            (Args{"fd:" + Host("bin/tool"), Host("bin/tool"), "a", "b c", "$(x);\nd"}));
  EXPECT_EQ(host.started[2], (Args{"xdg-open", "xdg-open", Host("doc.txt")}));
  EXPECT_EQ(host.started[3], (Args{"xdg-open", "xdg-open", Host("bin")}));
}

// A path that leaves the device folder, a missing file, an unknown verb, explore on something that
// is no folder, and an empty name all give 0 before the host is asked.
TEST_F(LaunchTest, ExecRefusesWhatItMustNotStart) {
  EXPECT_EQ(Exec(u"open", u"..\\outside", u""), 0);
  EXPECT_EQ(Exec(u"open", u"missing.txt", u""), 0);
  EXPECT_EQ(Exec(u"print", u"doc.txt", u""), 0);
  EXPECT_EQ(Exec(u"explore", u"doc.txt", u""), 0);
  EXPECT_EQ(Exec(u"open", u"", u""), 0);
  // The verb is cut to nine characters: "openXXXXX" is no verb.
  EXPECT_EQ(Exec(u"openXXXXXXXX", u"doc.txt", u""), 0);
  EXPECT_TRUE(host.started.empty());
  // A program that cannot start is a failure.
  host.startError = EACCES;
  EXPECT_EQ(Exec(u"", u"bin\\elf", u""), 0);
  // A marked file that is no program is a document after all.
  host.startError = ENOEXEC;
  EXPECT_EQ(Exec(u"", u"bin\\elf", u""), 0);
  // One start was refused with EACCES; the next failed with ENOEXEC and was tried again through
  // the opener, which makes three. The error is still set, so the opener fails too and the result
  // stays 0.
  ASSERT_EQ(host.started.size(), 3u);
  EXPECT_EQ(host.started[2][0], "xdg-open");
}

TEST_F(LaunchTest, ExecCutsItsTexts) {
  // A file name of exactly 255 characters, given with more after it.
  std::string longName = "bin/" + std::string(250, 'n');
  // "bin/" and 250 letters are 254 characters, and the leading backslash makes 255. EXTRA
  // therefore begins exactly at the cut; one character kept too many or too few would name a file
  // that does not exist.
  ASSERT_EQ(longName.size() + 1, 255u);
  Write(longName, "#!/bin/sh\n", 0755);
  std::u16string file = u"\\" + FromUtf8(longName) + u"EXTRA";
  std::u16string params(1023, u'p');
  // The parameters are cut after 1023 characters, so " more" is lost whole and a single word
  // remains.
  EXPECT_EQ(Exec(u"open", file, params + u" more"), 1);
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0],
            (Args{"fd:" + Host(longName), Host(longName), std::string(1023, 'p')}));
}

TEST_F(LaunchTest, ShortcutsAreMadeOnceAndFollowed) {
  EXPECT_EQ(Call("shortcut", {StringValue(kNullText), u"\\bin\\tool"}).AsInt(), 0);
  EXPECT_EQ(Call("shortcut", {u"Tool.lnk", u"\"\\bin\\tool\" -x"}).AsInt(), 1);
  EXPECT_EQ(Call("shortcut", {u"tool.LNK", u"\\doc.txt"}).AsInt(), 0);  // exists, in any case
  EXPECT_EQ(Call("shortcut", {u"..\\out.lnk", u"\\doc.txt"}).AsInt(), 0);
  EXPECT_EQ(Call("shortcut", {u"nofolder\\a.lnk", u"\\doc.txt"}).AsInt(), 0);
  EXPECT_EQ(Call("shortcut", {u"empty.lnk", u""}).AsInt(), 0);
  // Making a shortcut does not follow its target, so one that points to itself can be made.
  // Opening it is what fails, further down.
  EXPECT_EQ(Call("shortcut", {u"loop.lnk", u"\\loop.lnk"}).AsInt(), 1);
  std::ifstream in(dir_ / "device" / "Tool.lnk", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The count before the # is 9 for the path, 2 for its quotes and 3 for " -x", together 14.
  EXPECT_EQ(text, "14#\"\\bin\\tool\" -x");
  EXPECT_FALSE(fs::exists(dir_ / "device" / "empty.lnk"));
  EXPECT_FALSE(fs::exists(dir_ / "out.lnk"));

  EXPECT_EQ(Exec(u"", u"\\tool.lnk", u"y z"), 1);
  ASSERT_EQ(host.started.size(), 1u);
  // The shortcut's own parameters come first and those given to exec follow them.
  EXPECT_EQ(host.started[0], (Args{"fd:" + Host("bin/tool"), Host("bin/tool"), "-x", "y", "z"}));
  EXPECT_EQ(Exec(u"", u"\\loop.lnk", u""), 0);
  Write("bad.lnk", "no shortcut", 0644);
  EXPECT_EQ(Exec(u"", u"\\bad.lnk", u""), 0);
  // Still the one start from before: neither the loop nor the unreadable shortcut reached the
  // host.
  EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(LaunchTest, RunAppTimeAsksTheSchedulers) {
  time_t now = std::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  int year = local.tm_year + 1900;
  // The tests ask for the last minute of this year, which is still to come except during that
  // minute itself. tm_mon counts from 0, so 11 is December.
  if (local.tm_mon == 11 && local.tm_mday == 31 && local.tm_hour == 23 && local.tm_min == 59)
    GTEST_SKIP() << "the last minute of the year has come";
  // Neither scheduler takes it: both were asked, and the result is 0.
  EXPECT_EQ(Call("runapptime", {u"\\app.app", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  ASSERT_EQ(host.ran.size(), 2u);
  const Args& timer = host.ran[0];
  // Five fixed words, the calendar, the accuracy and the seven words of the command make 14. It is
  // a lower bound, because further options may stand between the accuracy and the command.
  ASSERT_GE(timer.size(), 14u);
  EXPECT_EQ(Args(timer.begin(), timer.begin() + 5),
            (Args{"systemd-run", "systemd-run", "--user", "--quiet", "--collect"}));
  std::string calendar = "--on-calendar=" + std::to_string(year) + "-12-31 23:59:";
  // Only the part up to the minute is compared; what follows the last colon is left open.
  EXPECT_EQ(timer[5].substr(0, calendar.size()), calendar);
  EXPECT_EQ(timer[6], "--timer-property=AccuracySec=1s");
  EXPECT_EQ(Args(timer.end() - 7, timer.end()),
            (Args{"--", "/opt/zx/zxshell", "--console", "--root", root_, "--", Host("app.app")}));
  const Args& at = host.ran[1];
  ASSERT_EQ(at.size(), 4u);
  EXPECT_EQ(at[3].substr(0, 12), std::to_string(year) + "12312359");
  // The second scheduler gets its command as shell text on standard input, so here every word has
  // to be quoted. inputs runs parallel to ran, hence index 1 for the second call.
  EXPECT_EQ(host.inputs[1], "exec '/opt/zx/zxshell' '--console' '--root' '" + root_ + "' '--' '" +
                                Host("app.app") + "' </dev/null\n");

  // The first scheduler takes it.
  host.ran.clear();
  host.runCode = 0;
  EXPECT_EQ(Call("runapptime", {u"bin\\tool", I(12), I(31), I(23), I(59)}).AsInt(), 1);
  // Once the first scheduler has accepted, the second must not be asked, or the program would be
  // started twice.
  ASSERT_EQ(host.ran.size(), 1u);
  EXPECT_EQ(host.ran[0].back(), Host("bin/tool"));
  // The program is to start in its own folder. The option is searched for rather than indexed, so
  // its place among the others does not matter.
  EXPECT_NE(std::find(host.ran[0].begin(), host.ran[0].end(), "--working-directory=" + Host("bin")),
            host.ran[0].end());

  // Times the calendar has not, or that have passed, and what is no
  // program, ask nobody. Values are cut to 16 bits first.
  host.ran.clear();
  struct When {
    int month, day, hour, minute;
  };
  // Each row breaks one limit: month 0 and 13, days that February and April lack, hour 24, minute
  // 60, a negative month. The last is a real date, the first minute of this year, and is refused
  // because it has passed.
  const When bad[] = {{0, 1, 0, 0},    {13, 1, 0, 0},   {2, 30, 0, 0}, {4, 31, 0, 0},
                      {12, 31, 24, 0}, {12, 31, 0, 60}, {-1, 1, 0, 0}, {1, 1, 0, 0}};
  for (const When& w : bad)
    EXPECT_EQ(
        Call("runapptime", {u"\\app.app", I(w.month), I(w.day), I(w.hour), I(w.minute)}).AsInt(), 0)
        << w.month << "/" << w.day << " " << w.hour << ":" << w.minute;
  // The time is good in these two calls, so the refusal comes from the file: one is a document,
  // the other lies outside the device folder.
  EXPECT_EQ(Call("runapptime", {u"doc.txt", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  EXPECT_EQ(Call("runapptime", {u"..\\x", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  EXPECT_TRUE(host.ran.empty());
  host.runCode = 0;
  // 12 + 65536 is 65548, and its low 16 bits are 12 again, so this is December and is accepted.
  EXPECT_EQ(Call("runapptime", {u"\\app.app", I(12 + 65536), I(31), I(23), I(59)}).AsInt(), 1);
}

TEST_F(LaunchTest, RecentDocAddsFilesOfTheDeviceFolderOnly) {
  Call("recentdoc", {u"\\DOC.TXT"});
  Call("recentdoc", {u"\\bin"});
  Call("recentdoc", {u"missing.txt"});
  Call("recentdoc", {u"..\\x"});
  Call("recentdoc", {StringValue(kNullText)});
  Call("recentdoc", {u""});
  // Two of the six calls reach the host, each recorded as the list's path, a blank and the file's
  // path. DOC.TXT was found as doc.txt, and the name on disk is the one passed on; missing,
  // outside, null and empty names are dropped without a call.
  EXPECT_EQ(host.recent, (Args{"/list.xbel " + Host("doc.txt"), "/list.xbel " + Host("bin")}));
}

}  // namespace
}  // namespace zx
