// The command line of zxshell: every option, the applet path words and the
// refusals, each naming the bad option.
#include "shell/options.h"

#include <gtest/gtest.h>

namespace zx {
namespace {

// The word list dies when this call is over, so the checks that read the result afterwards rely on
// it holding its own copies of the strings.
ParseResult Parse(std::vector<std::string> args) {
  return ParseOptions(args);
}

TEST(Options, EveryOptionTakesEffect) {
  // A value may follow its option as the next word or be attached with '=', and both forms are
  // mixed here. The first word that is neither an option nor an option's value, "my", starts the
  // applet path.
  ParseResult r = Parse({"--console",
                         "--screen",
                         "320x200",
                         "--zoom=2",
                         "--root",
                         "/r",
                         "--registry",
                         "reg.db",
                         "--serial",
                         "COM1:=/dev/pts/3",
                         "--serial",
                         "COM2:=tcp:localhost:9",
                         "--script",
                         "s.txt",
                         "--screenshot",
                         "o.png",
                         "--profile",
                         "p.callgrind",
                         "--coverage=c.info",
                         "--debug-log",
                         "-",
                         "--trace",
                         "--seed",
                         "4294967295",
                         "--heap-limit",
                         "8",
                         "my",
                         "applet.app"});
  // An empty error means the line was accepted. The assertion ends the test on a refusal, so the
  // fields below are compared only after a successful parse.
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.console);
  EXPECT_EQ(o.screenWidth, 320);
  EXPECT_EQ(o.screenHeight, 200);
  EXPECT_EQ(o.zoom, 2);
  EXPECT_EQ(o.root, "/r");
  EXPECT_EQ(o.registry, "reg.db");
  // A repeated --serial adds a pair instead of replacing the first. The size must be asserted
  // before serial[1] is indexed.
  ASSERT_EQ(o.serial.size(), 2u);
  // The split falls at the '=': "COM2:=tcp:localhost:9" gives the name "COM2:" with its colon, and
  // the colons after the '=' stay in the target.
  EXPECT_EQ(o.serial[1].first, "COM2:");
  EXPECT_EQ(o.serial[1].second, "tcp:localhost:9");
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.screenshot, "o.png");
  EXPECT_EQ(o.profile, "p.callgrind");
  EXPECT_EQ(o.coverage, "c.info");
  EXPECT_EQ(o.debugLog, "-");
  EXPECT_TRUE(o.trace);
  // This is 2^32 - 1, the largest seed accepted; BadOptionsAreNamed has the next number refused.
  EXPECT_EQ(o.seed, 4294967295u);
  EXPECT_EQ(o.heapLimitMb, 8u);
  EXPECT_EQ(o.applet, "my applet.app") << "the words after the options are joined by blanks";
}

TEST(Options, ASessionIsRecordedAtTheWindow) {
  ParseResult r = Parse({"--record", "session.txt", "a.app"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.record, "session.txt");
  EXPECT_FALSE(r.options.console);
}

TEST(Options, DefaultsAndPathWords) {
  ParseResult r = Parse({});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.options.applet, "");
  EXPECT_EQ(r.options.screenWidth, 640);
  EXPECT_EQ(r.options.screenHeight, 240);
  EXPECT_EQ(r.options.heapLimitMb, 256u);
  // An absent seed is kept distinct from every number, 0 included.
  EXPECT_FALSE(r.options.seed.has_value());

  // The "--" is dropped and ends the options, so what follows is a path word even when it looks
  // like an option.
  EXPECT_EQ(Parse({"--", "--console"}).options.applet, "--console");
  EXPECT_FALSE(Parse({"--", "--console"}).options.console);
  EXPECT_EQ(Parse({"a.app", "--trace"}).options.applet, "a.app --trace")
      << "options end at the first path word";
  EXPECT_EQ(Parse({"-"}).options.applet, "-");
}

TEST(Options, BadOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    // Text the error must contain. The quotes belong to it, so a longer word that merely contains
    // the name does not match.
    const char* named;
  } cases[] = {
      {{"--frobnicate", "a.app"}, "'--frobnicate'"},
      {{"--screen", "640"}, "'640'"},
      {{"--screen", "0x240"}, "'0x240'"},
      {{"--screen"}, "'--screen'"},
      {{"--zoom", "0"}, "'--zoom'"},
      {{"--zoom", "1.5"}, "'1.5'"},
      {{"--seed", "-1"}, "'--seed'"},
      {{"--seed", "4294967296"}, "'--seed'"},
      {{"--heap-limit", "0"}, "'--heap-limit'"},
      {{"--heap-limit", "12MB"}, "'12MB'"},
      {{"--serial", "COM1:"}, "'--serial'"},
      {{"--serial", "=/dev/x"}, "'--serial'"},
      {{"--root"}, "'--root'"},
      {{"--debug-log="}, "'--debug-log'"},
      {{"--console=yes"}, "'--console'"},
      {{"--console"}, "APPLET"},
      {{"--console", "--"}, "APPLET"},
      {{"--own-folder", "--root", "d", "a.app"}, "'--root'"},
      {{"--own-folder=yes", "a.app"}, "'--own-folder'"},
      {{"--record"}, "'--record'"},
      {{"--profile="}, "'--profile'"},
      {{"--coverage"}, "'--coverage'"},
      {{"--console", "--record", "s.txt", "a.app"}, "'--record'"},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseOptions(c.args);
    EXPECT_NE(r.error.find(c.named), std::string::npos) << c.args[0] << ": " << r.error;
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
  }
}

// A desktop's double click runs an applet in its own folder; a terminal's
// default stays the current one.
TEST(Options, OwnFolderIsTheAppletsFolder) {
  // The root is the path up to its last slash. A bare file name gives "." and a file directly
  // under "/" keeps "/". Without --own-folder the root stays empty.
  struct Case {
    std::vector<std::string> args;
    const char* root;
  } cases[] = {
      {{"--own-folder", "/usr/share/zxshell/examples/catch.app"}, "/usr/share/zxshell/examples"},
      {{"--own-folder", "games/My Game.app"}, "games"},
      {{"--own-folder", "catch.app"}, "."},
      {{"--own-folder", "/catch.app"}, "/"},
      {{"/x/catch.app"}, ""},
  };
  for (const Case& c : cases) {
    ParseResult r = ParseOptions(c.args);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.options.root, c.root) << c.args.back();
  }
}

TEST(Options, ZoomThatFitsTheDesktop) {
  Options o;  // 640x240
  o.zoom = 3;
  // Zoom 3 needs 1920x720, which fits in 2000x1000, so the wish is kept.
  EXPECT_EQ(ZoomThatFits(o, 2000, 1000), std::optional<int>(3));
  // 1920 is too wide for 1300, but zoom 2 needs only 1280.
  EXPECT_EQ(ZoomThatFits(o, 1300, 1000), std::optional<int>(2));
  // The width would allow 2, but 480 rows exceed 400, so the tighter side decides.
  EXPECT_EQ(ZoomThatFits(o, 1300, 400), std::optional<int>(1));
  // Even zoom 1 is one pixel too wide, hence no value.
  EXPECT_EQ(ZoomThatFits(o, 639, 1000), std::nullopt);
  o.zoom = 1;
  // An exact fit counts as fitting.
  EXPECT_EQ(ZoomThatFits(o, 640, 240), std::optional<int>(1));
}

}  // namespace
}  // namespace zx
