// The session's script as SessionRecording writes it from what the window
// reports: the lines, the waits only where an applet timer could see the
// time, the double tap, typed runs and modifiers, answers.
#include "shell/session_recording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/script.h"

namespace zx {
namespace {

using Pen = SessionLog::Pen;
using namespace std::chrono_literals;

class SessionRecordingTest : public ::testing::Test {
 protected:
  SessionRecording::Clock::time_point now_{};
  SessionRecording recording_{[this] { return now_; }};
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("session-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".script");

  void SetUp() override {
    std::string error;
    ASSERT_TRUE(recording_.Create(
        path_, {.applet = "a b.app", .screenWidth = 320, .screenHeight = 200, .zoom = 2}, &error))
        << error;
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // The actions written, without the header.
  std::string Actions() {
    std::string error;
    EXPECT_TRUE(recording_.Finish(&error)) << error;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    EXPECT_TRUE(ParseScript(all).error.empty()) << all;
    size_t blank = all.find("\n\n");
    return blank == std::string::npos ? all : all.substr(blank + 2);
  }
};

TEST_F(SessionRecordingTest, HeaderNamesTheRunAndTheZoomShown) {
  recording_.WindowShown(1);
  std::string error;
  ASSERT_TRUE(recording_.Finish(&error));
  std::ifstream in(path_);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("# Applet: a b.app\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("--screen 320x200, shown at zoom 1;"), std::string::npos);
  EXPECT_NE(text.str().find("# Recorded: 20"), std::string::npos);
}

TEST_F(SessionRecordingTest, TimeIsWrittenOnlyWhileATimerCouldSeeIt) {
  recording_.PenAt(Pen::Down, 1, 2);
  now_ += 700ms;  // no timer: the applet sees no time between them
  recording_.PenAt(Pen::Move, 3, 4);
  recording_.TimersRunning(1);
  now_ += 250ms;
  recording_.PenAt(Pen::Up, 3, 4);
  recording_.TimersRunning(0);
  now_ += 40ms;  // the timer ran at the start of this gap
  recording_.MenuChosen(102);
  now_ += 900ms;
  recording_.Closed();
  EXPECT_EQ(Actions(), "down 1 2\nmove 3 4\nwait 250\nup 3 4\nwait 40\nmenu 102\nclose\n");
}

TEST_F(SessionRecordingTest, ATimerStartedAndStoppedBetweenActionsCounts) {
  recording_.PenAt(Pen::Down, 1, 1);
  recording_.PenAt(Pen::Up, 1, 1);
  now_ += 30ms;
  recording_.TimersRunning(1);
  now_ += 30ms;
  recording_.TimersRunning(0);
  recording_.KeyPressed(39, u"");
  EXPECT_EQ(Actions(), "down 1 1\nup 1 1\nwait 60\nkey 39\n");
}

TEST_F(SessionRecordingTest, ADoubleClickIsOneDoubleTap) {
  recording_.PenAt(Pen::Down, 5, 6);
  recording_.PenAt(Pen::Up, 5, 6);
  recording_.PenAt(Pen::DoubleDown, 5, 6);
  recording_.PenAt(Pen::Up, 5, 6);
  // Elsewhere the second press is a press.
  recording_.PenAt(Pen::Down, 9, 9);
  recording_.PenAt(Pen::Up, 9, 9);
  recording_.PenAt(Pen::DoubleDown, 10, 9);
  recording_.PenAt(Pen::Up, 10, 9);
  EXPECT_EQ(Actions(), "dbltap 5 6\ndown 9 9\nup 9 9\ndown 10 9\nup 10 9\n");
}

TEST_F(SessionRecordingTest, KeysAreTypedRunsOrKeyCodes) {
  recording_.KeyPressed(72, u"h");
  recording_.KeyPressed(16, u"");  // Shift, held for the next key
  recording_.KeyPressed(73, u"I");
  recording_.KeyReleased(73);
  recording_.KeyReleased(16);
  recording_.KeyPressed(32, u" ");
  recording_.KeyPressed(13, u"\r");  // a line end cannot be typed on a line
  recording_.KeyPressed(17, u"");    // Control alone
  recording_.KeyReleased(17);
  recording_.KeyPressed(101, u"5");  // the keypad's 5 is not the 5 key
  recording_.KeyPressed(0, u"\u00e9");
  recording_.KeyPressed(0, u"\x01");  // nothing a script can give
  recording_.KeyPressed(37, u"");
  EXPECT_EQ(Actions(), "type hI \nkey 13\nkey 17\nkey 101\ntype \u00e9\nkey 37\n");
}

TEST_F(SessionRecordingTest, AnswersKeepTheirOrderAndOneLine) {
  recording_.PenAt(Pen::Down, 1, 1);
  recording_.Answered(u"yes");
  recording_.Answered(u"two\nlines");
  recording_.Answered(u"");
  EXPECT_EQ(Actions(), "down 1 1\nanswer yes\nanswer two lines\nanswer \n");
}

TEST_F(SessionRecordingTest, AFullDiskIsReportedWithTheFile) {
  SessionRecording full;
  std::string error;
  ASSERT_TRUE(full.Create("/dev/full", {.applet = "x.app"}, &error));
  full.WindowShown(1);
  full.Closed();
  EXPECT_FALSE(full.Finish(&error));
  EXPECT_EQ(error, "cannot write recording '/dev/full': No space left on device");
}

}  // namespace
}  // namespace zx
