// The window-free parts of the shell: the event ring, the script reader,
// answers, the shared texts, the cancellable line reader, and the dialog
// builtins against a host that records what they ask of the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "builtin_fixture.h"
#include "ui/answers.h"
#include "ui/line_reader.h"
#include "console/shared_text.h"
#include "input/event_queue.h"
#include "ui/messages.h"
#include "shell/script.h"
#include "test_run.h"
#include "vm/stop.h"
#include "vm/vm.h"

namespace zx {
namespace {

// ---------------------------------------------------------------- event queue

EventRecord Numbered(uint32_t n) {
  // Only the message field is set, so a record that comes back out tells by itself which enqueue
  // it belongs to.
  return EventRecord{.message = n};
}

// The refused record 99 must leave no trace: the reads afterwards give 0 and then 1 to 31 in
// order, so a 99 stored over an older slot would show as a wrong message.
TEST(EventQueue, HoldsThirtyOneAndDropsTheNext) {
  EventQueue q;
  for (uint32_t i = 0; i < 31; ++i) EXPECT_TRUE(q.Enqueue(Numbered(i)));
  EXPECT_EQ(q.count(), 31);
  EXPECT_FALSE(q.Enqueue(Numbered(99)));
  EventRecord r;
  ASSERT_TRUE(q.Dequeue(&r));
  EXPECT_EQ(r.message, 0u);
  EXPECT_TRUE(q.Enqueue(Numbered(31)));  // one read makes room for one
  for (uint32_t i = 1; i <= 31; ++i) {
    ASSERT_TRUE(q.Dequeue(&r));
    EXPECT_EQ(r.message, i);  // in order across the wrap after slot 30
  }
  EXPECT_FALSE(q.Dequeue(&r));
  EXPECT_EQ(q.count(), 0);
}

// One writer and one reader share the ring. With 20000 records against 31 places both sides can
// find it full or empty, and then they yield. A refused record is offered again with the same
// number, because i moves on only after a success, so a refusal is not a loss.
TEST(EventQueue, TwoThreadsLoseNothingThatFits) {
  EventQueue q;
  constexpr uint32_t kCount = 20000;
  std::thread writer([&] {
    for (uint32_t i = 0; i < kCount;)
      if (q.Enqueue(Numbered(i)))
        ++i;
      else
        std::this_thread::yield();
  });
  EventRecord r;
  for (uint32_t expected = 0; expected < kCount;) {
    if (!q.Dequeue(&r)) {
      std::this_thread::yield();
      continue;
    }
    // The expected number advances only after a successful read, so a record lost, doubled or out
    // of order fails at once with the number where it happened.
    ASSERT_EQ(r.message, expected++);
  }
  writer.join();
}

// ---------------------------------------------------------------- script

TEST(Script, ReadsEveryAction) {
  ScriptParse p = ParseScript(
      "# comment\n\n  tap 10 20\ndown 1 2\r\nmove 3 4\nup 5 6\ndbltap 7 8\nkey 13 # enter\n"
      "type hello # world\nmenu 40003\nclick 7\nselect 3 2\nedit 5  two blanks\n"
      "answer yes\nwait 250\nclose\nanswer\n");
  ASSERT_EQ(p.error, "");
  ASSERT_EQ(p.actions.size(), 15u);
  using K = ScriptAction::Kind;
  EXPECT_EQ(p.actions[0].kind, K::Tap);
  EXPECT_EQ(p.actions[0].ints, (std::vector<int64_t>{10, 20}));
  EXPECT_EQ(p.actions[0].line, 3);
  EXPECT_EQ(p.actions[5].kind, K::Key);
  // After a number a # starts a comment, while the text of a type action runs to the end of its
  // line and keeps its #.
  EXPECT_EQ(p.actions[5].ints, (std::vector<int64_t>{13}));
  EXPECT_EQ(p.actions[6].kind, K::Type);
  EXPECT_EQ(p.actions[6].text, "hello # world");
  EXPECT_EQ(p.actions[9].ints, (std::vector<int64_t>{3, 2}));
  EXPECT_EQ(p.actions[10].kind, K::Edit);
  EXPECT_EQ(p.actions[10].ints, (std::vector<int64_t>{5}));
  // One blank ends the number 5 and is dropped; the second of the two belongs to the text.
  EXPECT_EQ(p.actions[10].text, " two blanks");
  EXPECT_EQ(p.actions[11].text, "yes");
  EXPECT_EQ(p.actions[12].ints, (std::vector<int64_t>{250}));
  EXPECT_EQ(p.actions[13].kind, K::Close);
  EXPECT_EQ(p.actions[14].kind, K::Answer);
  EXPECT_EQ(p.actions[14].text, "");  // an empty answer: cancel a file dialog
}

TEST(Script, RefusesBadLinesNamingThem) {
  EXPECT_EQ(ParseScript("tap 1 2\nfly 3\n").error, "line 2: unknown action 'fly'");
  EXPECT_NE(ParseScript("tap 1\n").error.find("line 1: 'tap' needs 2"), std::string::npos);
  EXPECT_NE(ParseScript("key x\n").error.find("got 'x'"), std::string::npos);
  EXPECT_NE(ParseScript("close now\n").error.find("unexpected 'now'"), std::string::npos);
  // One bad line voids the whole script: the good tap before it is not handed out either, so a
  // script cannot run halfway into its error.
  EXPECT_TRUE(ParseScript("tap 1 2\nfly\n").actions.empty());
}

// NextAnswer passes over the tap between the two answers. Once both are taken it gives nullopt,
// and hasAnswers turns false.
TEST(Script, AnswersInOrderPastOtherActions) {
  Script s(ParseScript("answer one\ntap 1 1\nanswer two\n").actions);
  EXPECT_TRUE(s.hasAnswers());
  EXPECT_EQ(s.NextAnswer(), std::optional<std::string>("one"));
  EXPECT_EQ(s.NextAnswer(), std::optional<std::string>("two"));
  EXPECT_EQ(s.NextAnswer(), std::nullopt);
  EXPECT_FALSE(s.hasAnswers());
}

// ---------------------------------------------------------------- answers

TEST(Answers, ClosedBoxAndNamedButtons) {
  // A box closed without a button gives Cancel where it has that button, No for a plain Yes/No
  // box, and OK when OK is all there is. An icon bit in the style does not change this.
  EXPECT_EQ(ClosedBoxResult(kMbOk), kIdOk);
  EXPECT_EQ(ClosedBoxResult(kMbOkCancel), kIdCancel);
  EXPECT_EQ(ClosedBoxResult(kMbYesNo | kMbIconInformation), kIdNo);
  EXPECT_EQ(ClosedBoxResult(kMbYesNoCancel), kIdCancel);
  // An answer is matched to a button without regard to case or the blanks around it. A word that
  // names no button of this box counts as closing it, so "ok" to a Yes/No box is No.
  EXPECT_EQ(BoxResultFor(kMbOkCancel, u" OK "), kIdOk);
  EXPECT_EQ(BoxResultFor(kMbOkCancel, u"Cancel"), kIdCancel);
  EXPECT_EQ(BoxResultFor(kMbOkCancel, u"yes"), kIdCancel);  // not a button: closed
  EXPECT_EQ(BoxResultFor(kMbYesNo, u"YES"), kIdYes);
  EXPECT_EQ(BoxResultFor(kMbYesNo, u"ok"), kIdNo);
  EXPECT_EQ(BoxResultFor(kMbYesNoCancel, u"no"), kIdNo);
  EXPECT_EQ(BoxResultFor(kMbOk, u"whatever"), kIdOk);
  EXPECT_EQ(CutInputLine(std::u16string(300, u'a')).size(), 255u);
}

// ---------------------------------------------------------------- shared text

TEST(SharedText, ChangesSinceAReaderLooked) {
  SharedText t;
  t.Append(u"abc");
  // Since takes the generation and length the reader saw last. The largest number matches no
  // generation of this text, so a first look gets everything, marked as a reset.
  SharedText::Change c = t.Since(~uint64_t{0}, 0);
  EXPECT_TRUE(c.reset);
  EXPECT_EQ(c.text, u"abc");
  t.Append(u"de");
  SharedText::Change d = t.Since(c.generation, c.length);
  EXPECT_FALSE(d.reset);
  EXPECT_EQ(d.text, u"de");
  EXPECT_EQ(d.length, 5u);
  t.Clear();
  t.Append(u"x");
  // The reader still holds length 5, but the text is now one character long. It must be told to
  // start afresh, or it would add "x" to what it already shows.
  SharedText::Change e = t.Since(d.generation, d.length);
  EXPECT_TRUE(e.reset);
  EXPECT_EQ(e.text, u"x");
  EXPECT_EQ(t.Snapshot(), u"x");
  // The view is given its length of 3 because one made from the bare literal would itself end at
  // the zero, and Append would never meet it.
  t.Append(std::u16string_view(u"y\0z", 3));  // an applet text ends at its zero
  EXPECT_EQ(t.Snapshot(), u"xy");
}

TEST(SharedText, LongPrintingGrowsTheBlockGeometrically) {
  // A million small appends: the block is made anew only a few dozen times,
  // each time at least twice as large, so printing costs linear time.
  SharedText t;
  // Each distinct capacity stands for one block. Doubling from a single character passes ten
  // million after 24 steps, so a limit of 30 leaves some room, while growth by a fixed amount
  // would go far beyond it.
  std::set<uint32_t> blocks;
  for (int i = 0; i < 1000000; ++i) {
    t.Append(u"0123456789");
    blocks.insert(t.capacity());
  }
  EXPECT_EQ(t.length(), 10000000u);
  EXPECT_LE(blocks.size(), 30u);
  EXPECT_LE(t.capacity(), 2 * t.length());
}

TEST(SharedText, GrowthIsChargedAndCanBeRefused) {
  SharedText t;
  size_t charged = 0, allowed = 1000;
  // The budget is asked in bytes, two for each character. A refusal adds nothing to charged: the
  // 1000 characters need at least 2000 bytes, over the 1000 allowed, and the sum stays as it was.
  t.SetBudget([&](size_t bytes) {
    if (charged + bytes > allowed) return false;
    charged += bytes;
    return true;
  });
  EXPECT_TRUE(t.Append(std::u16string(100, u'a')));
  // The whole block is charged, not just the 100 characters in use, so later appends that fit into
  // it need no new permission.
  EXPECT_EQ(charged, t.capacity() * sizeof(char16_t));
  EXPECT_FALSE(t.Append(std::u16string(1000, u'b')));  // past the budget: not kept
  EXPECT_EQ(t.length(), 100u);
  EXPECT_TRUE(t.Append(u"c"));  // what fits the block still goes in
  EXPECT_EQ(t.length(), 101u);
}

TEST(SharedText, AReaderThatKeepsLittleGetsTheEnd) {
  SharedText t;
  t.Append(u"0123456789");
  // The third argument is the most characters this reader keeps. If more than that is new, it gets
  // only the last ones, as a reset, since what it holds no longer joins up with them.
  SharedText::Change c = t.Since(~uint64_t{0}, 0, 4);
  EXPECT_TRUE(c.reset);
  EXPECT_EQ(c.text, u"6789");
  t.Append(u"ab");
  c = t.Since(c.generation, c.length, 4);  // two new ones fit
  EXPECT_FALSE(c.reset);
  EXPECT_EQ(c.text, u"ab");
  t.Append(u"cdefgh");
  c = t.Since(c.generation, c.length, 4);  // six do not: the last four, afresh
  EXPECT_TRUE(c.reset);
  EXPECT_EQ(c.text, u"efgh");
}

// ---------------------------------------------------------------- line reader

struct Pipe {
  // A descriptor of -1 means closed, and the destructor passes over it.
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void Write(std::string_view s) {
    EXPECT_EQ(::write(fds[1], s.data(), s.size()), ssize_t(s.size()));
  }
  void CloseWriter() {
    ::close(fds[1]);
    // Without this the destructor would close the same number again, which by then may belong to
    // another open file.
    fds[1] = -1;
  }
};

// Both "\r\n" and "\n" end a line and are removed. The last piece has no line end and still counts
// as a line; only the read after it reports the end. The stop descriptor -1 means there is nothing
// to cancel the wait.
TEST(LineReader, LinesThenEnd) {
  Pipe p;
  p.Write("one\r\ntwo\nlast");
  p.CloseWriter();
  LineReader r(p.fds[0]);
  std::string line;
  EXPECT_EQ(r.ReadLine(&line, -1), LineReader::Result::Line);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(r.ReadLine(&line, -1), LineReader::Result::Line);
  EXPECT_EQ(line, "two");
  EXPECT_EQ(r.ReadLine(&line, -1), LineReader::Result::Line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(r.ReadLine(&line, -1), LineReader::Result::End);
}

TEST(LineReader, TheStopEndsAWaitForInputThatNeverComes) {
  Pipe p;  // the writer stays open: without the stop the read would wait forever
  LineReader r(p.fds[0]);
  StopSignal stop;
  std::thread stopper([&] { stop.Request(); });  // before or during the wait: both end it
  std::string line;
  EXPECT_EQ(r.ReadLine(&line, stop.fd()), LineReader::Result::Cancelled);
  stopper.join();
  p.Write("late\n");  // a stopped run reads no more answers
  // Now both the input and the stop are ready, and the stop must win. The request also stays in
  // force after the first cancelled read.
  EXPECT_EQ(r.ReadLine(&line, stop.fd()), LineReader::Result::Cancelled);
}

TEST(AnswerSource, ScriptFirstElseLines) {
  Pipe p;
  p.Write("from stdin\n");
  p.CloseWriter();
  LineReader lines(p.fds[0]);
  Script script(ParseScript("answer from script\n").actions);
  AnswerSource scripted([&script] { return script.NextAnswer(); }, &lines);
  std::u16string a;
  EXPECT_EQ(scripted.Next(&a, -1), AnswerSource::Result::Answer);
  EXPECT_EQ(a, u"from script");
  EXPECT_EQ(scripted.Next(&a, -1), AnswerSource::Result::End);  // standard input is not read
  // With no script function the source reads lines. It uses the same reader as the scripted one,
  // so finding "from stdin" still there shows that the script's end did not fall through to the
  // input.
  AnswerSource plain(nullptr, &lines);
  EXPECT_EQ(plain.Next(&a, -1), AnswerSource::Result::Answer);
  EXPECT_EQ(a, u"from stdin");
  EXPECT_EQ(plain.Next(&a, -1), AnswerSource::Result::End);
}

// ---------------------------------------------------------------- dialog builtins

class DialogBuiltins : public libtest::BuiltinFixture {
 protected:
  test::RecordingConsole& host = run.console;
  void PushText(std::u16string_view s) { vm.Push(StringValue(vm.texts.Make(s))); }
  Value Call(std::string_view name) { return CallPushed(name); }
  // Pushes the arguments in the order the builtin's signature has them and leaves the result as a
  // signed 32-bit number, so that the -1 for Cancel compares as -1.
  int32_t Box(std::u16string_view text, std::u16string_view caption, int icon, int buttons) {
    PushText(text);
    PushText(caption);
    vm.Push(IntValue(icon));
    vm.Push(IntValue(buttons));
    Value v = Call("MessageBox");
    EXPECT_EQ(v.type, ValueType::Int);
    return static_cast<int32_t>(v.payload);
  }
};

// Yes and OK come back as 1, No as 0 and Cancel as -1; a failed box is 0 as well. Icon numbers 1
// and 2 both show the information icon, and numbers with no meaning, such as 9, fall back to a
// plain OK box.
TEST_F(DialogBuiltins, MessageBoxStylesAndResults) {
  size_t live = vm.texts.liveCount();
  host.answer = kIdYes;
  EXPECT_EQ(Box(u"t", u"c", 2, 2), 1);
  host.answer = kIdNo;
  EXPECT_EQ(Box(u"t", u"c", 1, 2), 0);
  host.answer = kIdCancel;
  EXPECT_EQ(Box(u"t", u"c", 0, 3), -1);
  host.answer = kIdOk;
  EXPECT_EQ(Box(u"t", u"c", 3, 1), 1);
  host.answer = 0;  // the box failed
  EXPECT_EQ(Box(u"t", u"c", 9, 9), 0);
  ASSERT_EQ(host.asked.size(), 5u);
  EXPECT_EQ(host.asked[0].style, kMbIconInformation | kMbYesNo);
  EXPECT_EQ(host.asked[1].style, kMbIconInformation | kMbYesNo);
  EXPECT_EQ(host.asked[2].style, kMbYesNoCancel);
  EXPECT_EQ(host.asked[3].style, kMbIconStop | kMbOkCancel);
  EXPECT_EQ(host.asked[4].style, kMbOk);
  EXPECT_EQ(host.asked[0].text, u"t");
  EXPECT_EQ(host.asked[0].caption, u"c");
  EXPECT_EQ(vm.texts.liveCount(), live);  // both texts freed
}

TEST_F(DialogBuiltins, Confirm) {
  host.answer = kIdOk;
  PushText(u"Sure?");
  EXPECT_EQ(Call("confirm").payload, 1u);
  host.answer = kIdCancel;
  PushText(u"Sure?");
  EXPECT_EQ(Call("confirm").payload, 0u);
  EXPECT_EQ(host.asked[0].caption, u"CONFIRM");
  EXPECT_EQ(host.asked[0].style, kMbOkCancel);
}

TEST_F(DialogBuiltins, GetsCutsPromptAndLine) {
  host.typed = std::u16string(300, u'x');
  PushText(std::u16string(400, u'p'));
  Value v = Call("gets");
  ASSERT_EQ(v.type, ValueType::String);
  EXPECT_EQ(vm.texts.View(v.payload), std::u16string(255, u'x'));
  // The returned text belongs to the caller and is released here, as the running program would
  // have to do.
  FreeValue(vm.texts, v);
  EXPECT_EQ(host.prompts.at(0), std::u16string(255, u'p'));
  // A null prompt is the empty one.
  vm.Push(StringValue(kNullText));
  FreeValue(vm.texts, Call("gets"));
  EXPECT_EQ(host.prompts.at(1), u"");
}

TEST_F(DialogBuiltins, WindowRequests) {
  PushText(u"Title");
  EXPECT_EQ(Call("title").type, ValueType::Void);
  PushText(u"A");
  Call("about");
  PushText(u"B");
  Call("about");
  Call("showabout");
  Call("showconsole");
  Call("graph_off");
  Call("showgraphic");
  Call("graph_on");
  Call("quit");
  EXPECT_EQ(host.title, u"Title");
  // about adds to the text, so two calls give "AB"; showing it is a separate request, made by
  // showabout.
  EXPECT_EQ(run.services.console.about.Snapshot(), u"AB");
  // showconsole and graph_off ask for the same command, which is why it appears twice. The two
  // graphics calls are counted separately below.
  EXPECT_EQ(host.commands, (std::vector<uint32_t>{kCmdAbout, kCmdConsole, kCmdConsole}));
  EXPECT_EQ(host.graphics, 2);
  EXPECT_EQ(run.system.closes, 1);
}

}  // namespace
}  // namespace zx
