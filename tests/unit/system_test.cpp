// The system builtins' parts on their own: parameters split into argument
// vectors, shortcut files, wave files, the list of recent files; and
// exec, runapptime, recentdoc and shortcut on a real device folder, with
// what they ask of the host recorded (the real launches are in
// ui/system_process_test.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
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

// Converting the whole vector lets a row be compared in one step and keeps the expected values
// plain narrow literals.
Args Utf8(const std::vector<std::u16string>& v) {
  Args out;
  for (const std::u16string& s : v) out.push_back(ToUtf8(s));
  return out;
}

TEST(CommandLine, SplitAsTheDevicesProgramsSplitIt) {
  struct Row {
    std::u16string line;
    Args args;
  };
  // Backslashes count only in a run that ends at a quote: each pair there gives one backslash, and
  // an odd one left over makes the quote literal. Quotes can open in the middle of a word, so a"b
  // c"d is the single argument "ab cd". An empty pair of quotes yields an empty argument, while a
  // blank line yields no argument at all. Only spaces and tabs separate; a newline and shell
  // characters such as $( and ; stay ordinary text.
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
  // The number before '#' is the length of the target with its quotes: 2 quotes, 9 characters for
  // \Programs and 10 for \Notes.app make 21.
  EXPECT_EQ(ShortcutText(u"\"\\Programs\\Notes.app\""), "21#\"\\Programs\\Notes.app\"");
  EXPECT_EQ(ShortcutText(u"\\b\u00e9"), "3#\\b\xC3\xA9");  // characters, not bytes
  struct Read {
    std::string bytes;
    std::optional<std::u16string> target;
  };
  // The count must be there and be a plausible number, but it does not limit what is read: the
  // target runs to the end of the line, so "99#short" gives "short". A trailing line end is
  // dropped, whereas text on a second line makes the whole file invalid. Bytes that are not valid
  // UTF-8 are read as code page 1252 instead of being refused.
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
  // A quoted file name ends at the closing quote, or at the end of the text when that quote is
  // absent; an unquoted one ends at the first space. Spaces before the parameters are dropped, but
  // those after them are kept, as the "-q  " row shows.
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
  // Only the last extension counts, in any letter case, and it needs its dot: a file called just
  // "lnk" is no shortcut.
  EXPECT_TRUE(IsShortcutName(u"\\Start\\Notes.LNK"));
  EXPECT_FALSE(IsShortcutName(u"lnk"));
  EXPECT_FALSE(IsShortcutName(u"a.lnk.txt"));
}

// ---------------------------------------------------------------- wave files

std::string Le(uint32_t v, int bytes) {
  // Writes the low byte first, as RIFF files store numbers: Le(1000, 4) gives the bytes E8 03 00
  // 00.
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The size field holds the body's own length unless another is given. A body of odd length gets a
// zero byte after it that the size does not count: "odd" is stored with size 3 but takes 4 bytes,
// so a reader must skip the padding to find the next chunk.
std::string Chunk(std::string_view id, std::string_view body, std::optional<uint32_t> size = {}) {
  std::string c = std::string(id) + Le(size.value_or(static_cast<uint32_t>(body.size())), 4);
  c += body;
  if (body.size() % 2) c += '\0';
  return c;
}

std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                std::optional<uint16_t> align = {}) {
  // The frame size follows from the format unless a row overrides it: 2 channels of 16 bits give 4
  // bytes, and at 8000 frames a second a byte rate of 32000. An overridden frame size changes the
  // byte rate too, so the two fields still agree with each other.
  uint16_t a = align.value_or(static_cast<uint16_t>(channels * bits / 8));
  return Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * a, 4) + Le(a, 2) + Le(bits, 2);
}

std::string Riff(const std::string& chunks) {
  // The RIFF size counts what follows it, so the 4 covers the "WAVE" mark.
  return "RIFF" + Le(static_cast<uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

TEST(WaveFiles, ReadAsTheDevicesPlayerReadThem) {
  std::string pcm16 = Fmt(1, 2, 8000, 16);
  // A frame of the format above takes 4 bytes, so 400 bytes are 100 frames.
  std::string samples(400, '\x10');  // 100 stereo frames
  // The explicit length is needed because the bytes begin with zeros, at which the literal would
  // otherwise end.
  std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  // The 22 announces the size of the extension: 2 + 4 + 2 bytes and the 14 of the tail. This
  // header and the next differ in their bit depth and in the two bytes before the tail, 1 for PCM
  // and 3 for float, so the reader has to look into the extension to tell them apart.
  std::string extensible =
      Fmt(0xFFFE, 1, 8000, 8) + Le(22, 2) + Le(8, 2) + Le(4, 4) + Le(1, 2) + guidTail;
  std::string extensibleFloat =
      Fmt(0xFFFE, 1, 8000, 32) + Le(22, 2) + Le(32, 2) + Le(4, 4) + Le(3, 2) + guidTail;
  struct Row {
    const char* what;
    std::string bytes;
    bool plays;
    size_t frames = 0;
  };
  // Damage to the data is tolerated, damage to the format is not. A data chunk that claims 100000
  // bytes plays the 400 that are there, and 403 bytes still count as 100 frames. A format that is
  // cut short, contradicts itself or is not supported refuses the whole file. Chunks may come in
  // either order, so the reader cannot stop at the data when it has not yet met the format.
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
      // The samples are held as bytes, so dividing by the bytes in a frame gives the number of
      // frames.
      EXPECT_EQ(sound->samples.size() / sound->frameBytes(), row.frames);
    } else {
      // A refusal must come with a reason; without this check a reader that left the text empty
      // would pass.
      EXPECT_FALSE(why.empty());
    }
  }
  // Every cut of a good file is read without reading past it.
  std::string good = Riff(Chunk("fmt ", pcm16) + Chunk("LIST", "x") + Chunk("data", samples));
  // The bound includes the full size, so the empty input and the whole file are both tried.
  // Results are dropped because a cut may still be playable when it falls within the samples.
  for (size_t n = 0; n <= good.size(); ++n) (void)ParseWave(std::string_view(good).substr(0, n));
  // The second argument is in milliseconds: 100 must give a duration of 100000 microseconds.
  PcmSound tone = MakeTone(440, 100);
  EXPECT_EQ(tone.duration(), std::chrono::microseconds(100000));
}

// ---------------------------------------------------------------- the list

// The elements and attributes a reader of the list looks for, found by
// plain searching (GLib's own reader checks the files in the process tests).
size_t Count(const std::string& text, std::string_view what) {
  size_t n = 0;
  // The search resumes one character after the last match, not after its end, so overlapping
  // matches would count as well.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RecentFiles, AddedUpdatedAndOthersKept) {
  const std::string uri = FileUri("/home/u/My Notes/a&b.txt");
  // Slashes stay as they are, while the space and the '&' are percent-encoded. An encoded '&' also
  // needs no further escaping inside the XML attribute.
  EXPECT_EQ(uri, "file:///home/u/My%20Notes/a%26b.txt");
  EXPECT_EQ(MimeTypeOf("/x/A.TXT", false), "text/plain");
  // The dot belongs to the folder and not to the file name, so it must not be taken for the start
  // of an extension.
  EXPECT_EQ(MimeTypeOf("/x.d/noext", false), "application/octet-stream");
  EXPECT_EQ(MimeTypeOf("/x", true), "inode/directory");
  // 1500000 microseconds are one and a half seconds after the epoch, written in UTC with six
  // decimals.
  EXPECT_EQ(XbelTime(std::chrono::system_clock::time_point(std::chrono::microseconds(1500000))),
            "1970-01-01T00:00:01.500000Z");

  // An empty text stands for a list that does not exist yet and yields a complete new one. The
  // times are passed in as ready-made text, so short marks like T1 serve to show which call wrote
  // which attribute.
  std::optional<std::string> first = AddToXbel("", uri, "text/plain", "T1");
  ASSERT_TRUE(first);
  EXPECT_EQ(Count(*first, "<bookmark href=\"" + uri + "\""), 1u);
  EXPECT_EQ(Count(*first, "count=\"1\""), 1u);
  EXPECT_EQ(
      Count(*first, "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\""),
      1u);
  // Once more: the same bookmark, new times, one more use.
  std::optional<std::string> second = AddToXbel(*first, uri, "text/plain", "T2");
  ASSERT_TRUE(second);
  EXPECT_EQ(Count(*second, "<bookmark "), 1u);
  EXPECT_EQ(Count(*second, "count=\"2\""), 1u);
  // The time of adding must survive the update, while the modified and visited times move on to
  // T2.
  EXPECT_EQ(Count(*second, "added=\"T1\""), 1u);
  EXPECT_EQ(Count(*second, "modified=\"T2\""), 2u);  // the bookmark's and the application's
  EXPECT_EQ(Count(*second, "visited=\"T2\""), 1u);
  // The same file written the way another program encodes it is the same
  // bookmark.
  std::optional<std::string> third =
      AddToXbel(*second, "file:///home/u/My%20Notes/a&b.txt", "text/plain", "T3");
  ASSERT_TRUE(third);
  EXPECT_EQ(Count(*third, "<bookmark "), 1u);
  EXPECT_EQ(Count(*third, "count=\"3\""), 1u);

  // Another program's list: its bookmarks, comments and odd spacing stay
  // byte for byte; ours is added before the end, or joins a bookmark of
  // the same file as one more application.
  const std::string other =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- kept --><xbel version=\"1.0\" xmlns:bookmark=\"http://www.freedesktop.org/standards/"
      "desktop-bookmarks\" xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <bookmark href='file:///o.txt' added=\"A\" modified=\"M\" visited=\"V\">\n"
      "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"text/plain\"/>"
      "<bookmark:applications>\n"
      "          <bookmark:application name=\"gedit\" exec=\"&apos;gedit %u&apos;\" "
      "modified=\"M\" count=\"4\"/>\n"
      "        </bookmark:applications></metadata></info>\n"
      "  </bookmark>\n"
      "  <bookmark href=\"file:///e.txt\" added=\"A\"/>\n"
      "</xbel>\n";
  // The list below holds two bookmarks by another program: one for o.txt with that program's
  // entry, and an empty self-closing one for e.txt. The three calls that follow cover a file not
  // in the list, a bookmark with applications, and a bookmark with no content.
  std::optional<std::string> added = AddToXbel(other, uri, "text/plain", "T");
  ASSERT_TRUE(added);
  size_t end = other.find("</xbel>");
  // Everything before the closing root tag is compared as text, so even reformatting the foreign
  // part would fail.
  EXPECT_EQ(added->substr(0, end), other.substr(0, end));
  EXPECT_EQ(Count(*added, "<bookmark "), 3u);
  std::optional<std::string> joined = AddToXbel(other, "file:///o.txt", "text/plain", "T");
  ASSERT_TRUE(joined);
  EXPECT_EQ(Count(*joined, "name=\"gedit\""), 1u);
  EXPECT_EQ(Count(*joined, "count=\"4\""), 1u);  // gedit's uses stay
  EXPECT_EQ(Count(*joined, "name=\"zxshell\""), 1u);
  // On a bookmark that another program made, the added time stays A while the other two take the
  // new time.
  EXPECT_EQ(Count(*joined, "added=\"A\" modified=\"T\" visited=\"T\""), 1u);
  std::optional<std::string> grown = AddToXbel(other, "file:///e.txt", "text/plain", "T");
  ASSERT_TRUE(grown);
  EXPECT_EQ(Count(*grown, "<bookmark "), 2u);
  // The self-closing bookmark has to be opened to hold our entry, so a second closing tag appears
  // although the number of bookmarks stays at two.
  EXPECT_EQ(Count(*grown, "</bookmark>"), 2u);
  EXPECT_EQ(Count(*grown, "name=\"zxshell\""), 1u);
  // Every variant is still a well-formed list, to which one can add again.
  for (const std::optional<std::string>* s : {&added, &joined, &grown})
    EXPECT_TRUE(AddToXbel(**s, "file:///z", "text/plain", "T"));

  // A root without the namespaces gets them.
  std::optional<std::string> bare = AddToXbel("<xbel version=\"1.0\"/>", uri, "text/plain", "T");
  // The self-closing root must likewise be opened, which is why one closing tag is expected below.
  ASSERT_TRUE(bare);
  EXPECT_EQ(Count(*bare, "xmlns:mime="), 1u);
  EXPECT_EQ(Count(*bare, "</xbel>"), 1u);

  // What is no list is refused, and the caller leaves it as it is.
  for (const char* bad :
       {"not xml", "<xbel>", "<xbel></xbal>", "<other/>", "<xbel/><xbel/>", "<xbel a='1' a='2'/>",
        "<xbel><bookmark href=\"x></xbel>", "text<xbel/>", "<xbel><!-- open</xbel>"}) {
    // The bad inputs cover an unclosed or mismatched tag, a wrong root, a second root, a repeated
    // attribute, an unfinished value or comment, and text outside the root. Returning no text,
    // rather than a fresh list, is what keeps a caller from overwriting a file it could not
    // understand.
    SCOPED_TRACE(bad);
    EXPECT_FALSE(AddToXbel(bad, uri, "text/plain", "T"));
  }
}

// ---------------------------------------------------------------- builtins

class LaunchTest : public libtest::BuiltinFixture {
 protected:
  // Builds a small device folder and points the launch settings at made-up host paths. Nothing is
  // really started: the tests compare what the recording host was asked to do, so the shell and
  // list paths need not exist.
  LaunchTest() {
    std::string pattern = (fs::temp_directory_path() / "zx-launch-XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : std::string();
    fs::create_directories(dir_ / "device" / "bin");
    EXPECT_TRUE(run.services.files.folder.SetRoot((dir_ / "device").string()));
    // The root is read back from the folder object, so the expected paths use the same spelling as
    // the builtins do, whatever form SetRoot keeps.
    root_ = run.services.files.folder.rootPath();
    run.services.system.launch.shell = "/opt/zx/zxshell";
    run.services.system.launch.options = {"--console", "--root", root_};
    run.services.system.launch.recentFiles = "/list.xbel";
    Write("bin/tool", "#!/bin/sh\n", 0755);
    // Only the four mark bytes of a program, with no content behind them. The literal is split
    // because the E would otherwise be read as one more digit of the hex escape.
    Write("bin/elf",
          "\x7F"
          "ELF",
          0755);
    Write("doc.txt", "text", 0644);
    // The lengths are given because both parts contain zeros; together they make a 40-byte file.
    // It has no execute permission, and an applet needs none, since the shell is what gets
    // started.
    Write("app.app", std::string("\xB7\x07\0\0", 4) + std::string(36, '\0'), 0644);
  }
  ~LaunchTest() override {
    // The error code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // The mode is set after writing because the permissions of a newly created file depend on the
  // umask, and the tests need the execute bit to be exactly as given.
  void Write(const std::string& name, const std::string& bytes, mode_t mode) {
    fs::path p = dir_ / "device" / name;
    std::ofstream(p, std::ios::binary) << bytes;
    ::chmod(p.c_str(), mode);
  }
  int32_t Exec(std::u16string verb, std::u16string file, std::u16string params) {
    return Call("exec", {verb, file, params}).AsInt();
  }
  std::string Host(const std::string& name) { return root_ + "/" + name; }

  fs::path dir_;
  std::string root_;
  // A reference to the fixture's recorder: started, ran, inputs and recent collect the requests,
  // while startError and runCode set the answers the builtins get.
  test::RecordingSystem& host = run.system;
};

TEST_F(LaunchTest, ExecStartsAppletsProgramsAndDocuments) {
  EXPECT_EQ(Exec(u"", u"\\app.app", u"ignored"), 1);
  EXPECT_EQ(Exec(u"OPEN", u"bin\\TOOL", u"a \"b c\" $(x);\nd"), 1);
  EXPECT_EQ(Exec(u"open", u"doc.txt", u""), 1);
  EXPECT_EQ(Exec(u"explore", u"\\bin", u""), 1);
  ASSERT_EQ(host.started.size(), 4u);
  // In each record the first entry is what gets started and the rest is its argument vector, so
  // the program appears twice. An applet goes to the shell with the configured options and then
  // "--", and the parameters given with it are not passed on.
  EXPECT_EQ(host.started[0], (Args{"/opt/zx/zxshell", "/opt/zx/zxshell", "--console", "--root",
                                   root_, "--", Host("app.app")}));
  // The file is found in any letter case, yet recorded under its real name. The parameters arrive
  // as separate arguments with $(x); and the newline untouched, so no command shell may stand
  // between.
  EXPECT_EQ(host.started[1],
            (Args{"fd:" + Host("bin/tool"), Host("bin/tool"), "a", "b c", "$(x);\nd"}));
  EXPECT_EQ(host.started[2], (Args{"xdg-open", "xdg-open", Host("doc.txt")}));
  EXPECT_EQ(host.started[3], (Args{"xdg-open", "xdg-open", Host("bin")}));
}

TEST_F(LaunchTest, ExecRefusesWhatItMustNotStart) {
  // In turn: a path that leaves the device folder, a file that does not exist, a verb that is not
  // supported, explore on something other than a folder, and no file at all. Each must give 0
  // before the host is asked, as the check on the empty list confirms.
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
  // Failed attempts are recorded too. EACCES ends after one attempt, while ENOEXEC leads to a
  // second one with xdg-open, which makes 1 + 2 = 3. The last call still returns 0 because the set
  // error applies to the second attempt as well.
  ASSERT_EQ(host.started.size(), 3u);
  EXPECT_EQ(host.started[2][0], "xdg-open");
}

TEST_F(LaunchTest, ExecCutsItsTexts) {
  // A file name of exactly 255 characters, given with more after it.
  std::string longName = "bin/" + std::string(250, 'n');
  // The added 1 is the leading backslash put before the name below: 1 + 4 + 250 = 255. The cut
  // therefore falls exactly before EXTRA, and the file is found only if all 255 characters are
  // kept.
  ASSERT_EQ(longName.size() + 1, 255u);
  Write(longName, "#!/bin/sh\n", 0755);
  std::u16string file = u"\\" + FromUtf8(longName) + u"EXTRA";
  // 1023 characters are the most that pass; the " more" appended in the call must vanish.
  std::u16string params(1023, u'p');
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
  // A shortcut to itself can be made, since the target is not examined at this point; following it
  // is what fails further down.
  EXPECT_EQ(Call("shortcut", {u"loop.lnk", u"\\loop.lnk"}).AsInt(), 1);
  std::ifstream in(dir_ / "device" / "Tool.lnk", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The count covers the whole target, quotes and parameters included: 11 for the quoted path, 1
  // for the space and 2 for -x make 14. The text also shows that the refused second call left the
  // first shortcut unchanged.
  EXPECT_EQ(text, "14#\"\\bin\\tool\" -x");
  EXPECT_FALSE(fs::exists(dir_ / "device" / "empty.lnk"));
  EXPECT_FALSE(fs::exists(dir_ / "out.lnk"));

  EXPECT_EQ(Exec(u"", u"\\tool.lnk", u"y z"), 1);
  ASSERT_EQ(host.started.size(), 1u);
  // The parameters stored in the shortcut come before those of the caller.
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
  // The builtin takes no year, so the test uses the last minute of the current one, which lies
  // ahead at any other moment. Within that minute the time may count as passed, and the test is
  // skipped.
  if (local.tm_mon == 11 && local.tm_mday == 31 && local.tm_hour == 23 && local.tm_min == 59)
    GTEST_SKIP() << "the last minute of the year has come";
  // Neither scheduler takes it: both were asked, and the result is 0.
  EXPECT_EQ(Call("runapptime", {u"\\app.app", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  ASSERT_EQ(host.ran.size(), 2u);
  const Args& timer = host.ran[0];
  ASSERT_GE(timer.size(), 14u);
  EXPECT_EQ(Args(timer.begin(), timer.begin() + 5),
            (Args{"systemd-run", "systemd-run", "--user", "--quiet", "--collect"}));
  std::string calendar = "--on-calendar=" + std::to_string(year) + "-12-31 23:59:";
  // Only the part up to the minute is compared; the seconds are left open.
  EXPECT_EQ(timer[5].substr(0, calendar.size()), calendar);
  EXPECT_EQ(timer[6], "--timer-property=AccuracySec=1s");
  EXPECT_EQ(Args(timer.end() - 7, timer.end()),
            (Args{"--", "/opt/zx/zxshell", "--console", "--root", root_, "--", Host("app.app")}));
  const Args& at = host.ran[1];
  ASSERT_EQ(at.size(), 4u);
  // The second scheduler gets the time as one run of digits: 4 for the year, then 12, 31, 23 and
  // 59, which makes 12 characters.
  EXPECT_EQ(at[3].substr(0, 12), std::to_string(year) + "12312359");
  // Here the command travels as text on the scheduler's input and not as an argument vector, so
  // each word is put in single quotes to stay whole when a shell reads it.
  EXPECT_EQ(host.inputs[1], "exec '/opt/zx/zxshell' '--console' '--root' '" + root_ + "' '--' '" +
                                Host("app.app") + "' </dev/null\n");

  // The first scheduler takes it.
  host.ran.clear();
  host.runCode = 0;
  EXPECT_EQ(Call("runapptime", {u"bin\\tool", I(12), I(31), I(23), I(59)}).AsInt(), 1);
  ASSERT_EQ(host.ran.size(), 1u);
  // A program is scheduled directly by its host path, without the shell, and with its own folder
  // as the working directory.
  EXPECT_EQ(host.ran[0].back(), Host("bin/tool"));
  EXPECT_NE(std::find(host.ran[0].begin(), host.ran[0].end(), "--working-directory=" + Host("bin")),
            host.ran[0].end());

  // Times the calendar has not, or that have passed, and what is no
  // program, ask nobody. Values are cut to 16 bits first.
  host.ran.clear();
  struct When {
    int month, day, hour, minute;
  };
  // The last row is a real date, but midnight on 1 January has already passed in the current year;
  // it must be refused and not moved to the next year.
  const When bad[] = {{0, 1, 0, 0},    {13, 1, 0, 0},   {2, 30, 0, 0}, {4, 31, 0, 0},
                      {12, 31, 24, 0}, {12, 31, 0, 60}, {-1, 1, 0, 0}, {1, 1, 0, 0}};
  for (const When& w : bad)
    EXPECT_EQ(
        Call("runapptime", {u"\\app.app", I(w.month), I(w.day), I(w.hour), I(w.minute)}).AsInt(), 0)
        << w.month << "/" << w.day << " " << w.hour << ":" << w.minute;
  EXPECT_EQ(Call("runapptime", {u"doc.txt", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  EXPECT_EQ(Call("runapptime", {u"..\\x", I(12), I(31), I(23), I(59)}).AsInt(), 0);
  EXPECT_TRUE(host.ran.empty());
  host.runCode = 0;
  // 12 + 65536 = 65548, whose low 16 bits are 12 again, so the call is accepted as December.
  EXPECT_EQ(Call("runapptime", {u"\\app.app", I(12 + 65536), I(31), I(23), I(59)}).AsInt(), 1);
}

TEST_F(LaunchTest, RecentDocAddsFilesOfTheDeviceFolderOnly) {
  Call("recentdoc", {u"\\DOC.TXT"});
  Call("recentdoc", {u"\\bin"});
  Call("recentdoc", {u"missing.txt"});
  Call("recentdoc", {u"..\\x"});
  Call("recentdoc", {StringValue(kNullText)});
  Call("recentdoc", {u""});
  // Six calls leave two records, in the order of the calls. A folder counts as well as a file, the
  // name is recorded in its real letter case, and a missing, outside, null or empty path asks
  // nothing of the host.
  EXPECT_EQ(host.recent, (Args{"/list.xbel " + Host("doc.txt"), "/list.xbel " + Host("bin")}));
}

}  // namespace
}  // namespace zx
