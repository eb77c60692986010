// Applet files of any bytes through the loader, both loops and every
// builtin, in this process and on the fuzzing thread: no shell lifecycle,
// no thread, no window. The run's record is made afresh for each run, its
// subsystems wired to recorders that answer at once (the window-less
// services, with HeadlessControls for the controls), so that one input
// costs two runs of the machine and little else.
//
// Each input runs on the fast loop and then on the checked loop alone,
// with a heap limit of 4 MB, a budget of jumps, calls and returns and one
// of builtin calls; the two runs must print the same console text and
// debug log, show the same boxes and requests to the window system, stop
// alike (error, fatal error, the shell's end), leave the same globals,
// number of texts and window image. A run's sections and globals must go
// back to the heaps once its values are freed. Every input the loader reads (a whole header with
// the applet's magic number) must also disassemble to source that assembles to its own bytes.
//
// What would wait ends the run instead, the same way on both loops: an
// event reader that finds nothing queued (no person, no script, and no
// timer ever fires here), sleep, a wave file that could play. Boxes,
// gets and the file dialogs are answered at once, as console mode with its
// standard input at its end answers them. The clock reads a fixed date and
// a tick count that moves by one a call, after the real row has run.
// Programs, schedulers and the recent files are recorded, never started
// or written; no serial port name stands for a device. The run's folder is
// a scratch folder, emptied after a run that used it; the registry a
// scratch file of its own.
//
// fuzz_applet_shell.cpp runs the same inputs through the whole shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "controls/headless_controls.h"
#include "fuzz_support.h"
#include "input/user_menu.h"
#include "shell/bindings.h"
#include "shell/services.h"
#include "ui/answers.h"
#include "ui/messages.h"
#include "ui/ui_thread.h"
#include "ui/window_procedure.h"
#include "vm/applet_file.h"
#include "vm/builtin_table.h"
#include "vm/debug_log.h"
#include "vm/output.h"
#include "vm/run_host.h"
#include "vm/value.h"
#include "vm/vm.h"
#include "watched_builtins.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kTransferBudget = 20000;
// The largest file a run may write, the debug log too: a write past it
// fails as on a full disk (the same on both loops), so that `filewrite`
// of a count of a gigabyte takes neither a second nor the machine's
// memory (the scratch folder is in memory).
constexpr rlim_t kFileSizeLimit = rlim_t{16} << 20;
// The run's memory: the sections, the stack and the texts. Four megabytes
// reach every way of running out as sixteen do (a section the loader
// refuses, a stack or a text that cannot grow, a builtin's text that
// cannot be made), and an applet that fills them (code of megabytes of
// zeros pushing a constant each) costs a quarter of the time.
constexpr size_t kHeapLimit = size_t{4} << 20;
// A small screen: drawing reaches the same code (clipping more often), and
// an applet that clears or fills the screen in a loop costs 2 K pixels a
// time instead of the device's 150 K.
constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 32;
// A run still going after this long is ended at its next builtin call and
// not compared: its builtins are slow (texts of megabytes, many times), not
// wrong. A run without builtins ends within its budget.
constexpr auto kWallClockLimit = std::chrono::milliseconds(250);
// The transfer budget bounds the loops; this bounds the calls of rows
// that are not plain forms, which cost from a thousand instructions (a
// text printed) to a font looked up, under the sanitizers: a loop of a few
// calls would otherwise run for 20 000 rounds and a second or more. The
// test applets make at most 714 (graphics/bitmaps). The run stops after the
// call, as a builtin that waits stops it, so both loops stop at the same
// place and are compared.
constexpr uint32_t kCallBudget = 1000;
// The boxes of a heap that has run out, from the machine and from a text
// it could not duplicate.
constexpr std::u16string_view kMemoryFailure = u"Failed to Allocate Memory";
constexpr std::u16string_view kMemoryFatal = u"Running out memory";
// What a transcript keeps to show in a report; the rest is only hashed.
constexpr size_t kShownBytes = size_t{64} << 10;
constexpr uint32_t kShownGlobals = 64;

// What a run wrote somewhere, compared whole by its length and hash: a run
// may print megabytes.
struct Transcript {
  std::string head;
  uint64_t size = 0;
  uint64_t hash = 14695981039346656037u;  // FNV-1a

  void Add(std::string_view bytes) {
    if (head.size() < kShownBytes) head.append(bytes.substr(0, kShownBytes - head.size()));
    size += bytes.size();
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
  }
  // A word to the hash alone, in one step: the globals of a run may be
  // millions.
  void Mix(uint64_t word) {
    ++size;
    hash = (hash ^ word) * 1099511628211u;
  }
  bool operator==(const Transcript& o) const { return size == o.size && hash == o.hash; }
};

// Rows the harness treats apart (see the head of the file).
enum class Row : uint8_t { Plain, Sleep, Wave, Ticks, Date, Clock, Folder };
std::array<Row, kBuiltinCount> gRows{};

// What one run showed; two runs of an input must give equal ones.
struct Outcome {
  Transcript console, boxes, requests, log, globals;
  std::string shownGlobals;  // the first ones, for the report
  bool loaded = false, errorShown = false, fatal = false, ended = false;
  int quitCode = -1;
  size_t textsLeft = 0;
  uint64_t window = 0;  // a hash of the window image, 0 when nothing drew
  bool cutShort = false, clockUsed = false;
  // What the run had shown when memory first ran out (see Compare).
  struct Shown {
    size_t console, boxes, requests;
  };
  std::optional<Shown> memoryOut;
};

class FuzzRun;
FuzzRun* gRun = nullptr;
std::array<BuiltinHandler, kBuiltinCount> gReal;

// One run of the machine with every subsystem's interface recorded.
class FuzzRun final : public RunHost,
                      public WindowProcedure,
                      public ConsoleUi,
                      public InputUi,
                      public SystemUi,
                      public FilesUi,
                      public SerialUi,
                      public GraphicsUi {
 public:
  FuzzRun(const fs::path& root, const std::string& registry, int logFd, bool checkedLoop,
          const BuiltinHandler* handlers)
      : logOut_(logFd) {
    log_.Open("-", logOut_);
    services_.console.ui = this;
    services_.input.ui = this;
    services_.system.ui = this;
    services_.system.sound = &sound_;
    services_.files.ui = this;
    services_.serial.ui = this;
    services_.graphics.ui = this;
    services_.controls.ui = &controls_;
    services_.lib.random.Seed(1);
    services_.graphics.canvas.Resize(kScreenWidth, kScreenHeight);
    if (!services_.files.folder.SetRoot(root.string())) fuzz::Fail("no device folder");
    services_.registry.store.SetPath(registry);
    vm_.heaps.SetLimit(kHeapLimit);
    vm_.checkedLoop = checkedLoop;
    vm_.transferBudget = kTransferBudget;
    vm_.BindBuiltins(handlers, &services_, PlainForms());
    gRun = this;
  }
  ~FuzzRun() override { gRun = nullptr; }
  FuzzRun(const FuzzRun&) = delete;
  FuzzRun& operator=(const FuzzRun&) = delete;

  // The applet thread's body (Vm::AppletThreadMain), on this thread, with
  // a look at the globals before the sections go.
  void Run(const std::string& path) {
    deadline_ = Clock::now() + kWallClockLimit;
    // A null path only marks this thread as the applet's, so that the stop
    // protocol, asked from here, does not wait for this very thread.
    binding_ = true;
    vm_.AppletThreadMain(nullptr);
    binding_ = false;
    // The body's own lines of the debug log are left out: they are the same
    // in every run, and each is a write.
    vm_.EnterAppletThread();
    outcome_.loaded = vm_.LoadApplet(path);
    if (outcome_.loaded) vm_.RunApplet();
    TakeGlobals();
    // Leaves the interpreter as the body does, then releases the sections.
    binding_ = true;
    vm_.AppletThreadMain(nullptr);
    binding_ = false;
    vm_.ReleaseAppletSections();
    AppletFinished();

    for (HeapId heap : {HeapId::Code, HeapId::Global, HeapId::FloatConst, HeapId::StringConst})
      if (vm_.heaps.bytesInUse(heap) != 0)
        fuzz::Fail("a heap keeps bytes after the run", std::to_string(int(heap)));
    outcome_.textsLeft = vm_.texts.liveCount();
    outcome_.errorShown = vm_.errorShown();
    outcome_.fatal = vm_.fatal();
    outcome_.ended = ended_;
    outcome_.quitCode = quitCode_;
    if (drew_)
      services_.graphics.canvas.Look([&](const Image& image) {
        uint64_t h = 14695981039346656037u;
        for (uint32_t pixel : image.pixels) h = (h ^ pixel) * 1099511628211u;
        outcome_.window = h | 1;
      });
  }

  Outcome& outcome() { return outcome_; }

  // Every row's call goes through here.
  void Call(int row, BuiltinCall& call) {
    if (Clock::now() > deadline_ && !outcome_.cutShort) {
      outcome_.cutShort = true;
      vm_.RequestStop();
    }
    switch (gRows[row]) {
      case Row::Sleep:
        if (call.Int(0) != 0) Wait();
        break;
      case Row::Wave:
        if (WaveMayPlay(call)) Wait();
        break;
      case Row::Clock:
        outcome_.clockUsed = true;
        break;
      case Row::Folder:
        folderUsed_ = true;
        break;
      default:
        break;
    }
    gReal[row](call);
    // The fast loop calls a row's plain form itself, not this handler.
    if (!PlainForms()[row] && ++calls_ == kCallBudget) {
      Request("call budget spent");
      vm_.RequestStop();
    }
    if (gRows[row] == Row::Ticks) call.ReturnInt(static_cast<int32_t>(1000000 + ++ticks_));
    if (gRows[row] == Row::Date) call.ReturnInt(FixedDate(kBuiltins[row].name));
  }
  bool folderUsed() const { return folderUsed_; }

  // ---- RunHost ----
  int RunBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
             bool showMainWindow) override {
    return Alert(text, caption, style, showMainWindow);
  }
  void RequestQuit(int code) override { EndShell(code); }
  // From the applet thread the device refused; on the UI thread the
  // windows' end is the shell's.
  void DestroyShellWindows() override {
    if (onUiThread_) EndShell(0);
  }
  // Console mode: the run's end is the shell's.
  void AppletFinished() override {
    if (!binding_) EndShell(0);
  }

  // ---- WindowProcedure, as AppletHost's ----
  void OnCommand(uint32_t wParam) override {
    uint32_t id = wParam & 0xFFFF;
    services_.input.state.lastCommandId.store(id);
    Request("command " + std::to_string(wParam));
    if (id == kCmdQuit) PostClose();
    if ((wParam >> 16) == 0) services_.input.queue.Enqueue(EventRecord{.message = kCommandRecord});
  }
  void OnClose() override {
    if (ended_) return;
    UiThreadWork([&] { vm_.CloseApplet(); });
  }
  void PostClose() override {
    OnClose();
    services_.input.queue.Enqueue(EventRecord{.message = WM_CLOSE});
  }
  void OnOutOfMemory() override {
    if (ended_) return;
    Box(u"There is not enough memory to go on. Zendrix shell closes now.", u"Out of Memory");
    EndShell(0);
  }
  // The shell's end stops the run, as the end of its loop does.
  void EndShell(int code) override {
    if (ended_) return;
    ended_ = true;
    quitCode_ = code;
    barGone_ = true;
    timers_.clear();
    vm_.RequestStop();
  }
  bool ended() const override { return ended_; }

  // ---- ConsoleUi ----
  void Print(std::u16string_view text) override { outcome_.console.Add(ToUtf8(text)); }
  void Clear() override { outcome_.console.Add("\f"); }
  int Alert(std::u16string_view text, std::u16string_view caption, uint32_t style, bool) override {
    Box(text, caption);
    return ClosedBoxResult(style);
  }
  int Ask(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    Box(text, caption);
    return ClosedBoxResult(style);
  }
  std::u16string InputLine(std::u16string_view prompt) override {
    Box(prompt, u"gets");
    return {};
  }
  void SetTitle(std::u16string_view text) override { Request("title " + ToUtf8(text)); }
  void SendCommand(uint32_t command) override {
    UiThreadWork([&] { OnCommand(command); });
  }
  void ShowGraphic() override { Request("showgraphic"); }

  // ---- InputUi ----
  void WaitingForInput() override { Wait(); }
  int SetTimer(uint32_t id, int32_t ms) override {
    if (ended_) return 0;
    timers_[id] = ms;
    Request("settimer " + std::to_string(id) + " " + std::to_string(ms));
    return 1;
  }
  int KillTimer(uint32_t id) override { return timers_.erase(id) > 0 ? 1 : 0; }
  void BuildUserMenu() override {
    bool built = !barGone_ && menus_.Build(services_.input.state.MenuDescription());
    if (built) barShown_ = true;
    Request("menu " + std::to_string(built) + " " + std::to_string(menus_.user().size()));
  }
  int ShowCommandBar(bool show) override {
    if (barGone_) return 0;
    barShown_ = show;
    return 1;
  }
  void OutOfMemory() override { OnOutOfMemory(); }

  // ---- SystemUi ----
  void CloseMainWindow() override {
    UiThreadWork([&] { OnClose(); });
  }
  int StartProgram(const HostProgram& program, int) override {
    Request("start " + Words(program));
    return 0;
  }
  int RunProgram(const HostProgram& program, std::string_view input, int,
                 std::string* output) override {
    Request("run " + Words(program) + " <<" + std::string(input));
    output->clear();
    return 1;
  }
  std::string AddRecentFile(const std::string& list, const std::string& path,
                            std::stop_token) override {
    Request("recent " + list + " " + path);
    return {};
  }

  // ---- FilesUi: cancelled at once ----
  std::u16string ChooseFile(FileDialogKind kind, const std::vector<FileFilter>& filters) override {
    std::u16string choices;
    for (const FileFilter& f : filters) choices += f.description + u"|" + f.pattern + u"|";
    Box(choices, kind == FileDialogKind::Open ? u"Open" : u"Save");
    return {};
  }

  // ---- SerialUi ----
  void FailureBox(std::u16string_view text, std::u16string_view caption) override {
    Box(text, caption);
  }

  // ---- GraphicsUi ----
  void WindowChanged() override { drew_ = true; }

 private:
  // Work that the shell does on the UI thread, where DestroyShellWindows
  // ends the shell.
  template <typename F>
  void UiThreadWork(F work) {
    bool outer = std::exchange(onUiThread_, true);
    work();
    onUiThread_ = outer;
  }

  void Box(std::u16string_view text, std::u16string_view caption) {
    if (!outcome_.memoryOut && (text == kMemoryFailure || text == kMemoryFatal))
      outcome_.memoryOut =
          Outcome::Shown{outcome_.console.size, outcome_.boxes.size, outcome_.requests.size};
    outcome_.boxes.Add(ToUtf8(caption) + ": " + ToUtf8(text) + "\n");
  }
  void Request(const std::string& what) { outcome_.requests.Add(what + "\n"); }

  // A wait for what can never come here ends the run.
  void Wait() {
    Request("wait");
    vm_.RequestStop();
  }

  // A wave call that might play a sound (and so hold the run for its
  // length, or make a later call depend on the clock).
  bool WaveMayPlay(BuiltinCall& call) {
    Value mode = call.Arg(1);
    if (mode.type != ValueType::Int || mode.AsInt() < kWaveSync || mode.AsInt() > kWaveNoStop ||
        call.IsNullText(0))
      return false;
    int fd = services_.files.folder.Open(call.Text(0), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }

  static int32_t FixedDate(std::string_view row) {
    if (row == "getyear") return 2027;
    if (row == "getmonth") return 1;
    if (row == "getday") return 4;
    if (row == "gethour") return 12;
    return 0;
  }

  static std::string Words(const HostProgram& program) {
    std::string words = program.path;
    for (const std::string& a : program.args) words += " [" + a + "]";
    return words;
  }

  // The globals as they ended, then freed: a header may declare millions,
  // so they are hashed as they are read, and the first ones kept as text.
  void TakeGlobals() {
    Value* globals = vm_.state.globals;
    for (uint32_t i = 0; globals && i < vm_.state.globalCount; ++i) {
      Value v = globals[i];
      uint32_t words[2] = {static_cast<uint32_t>(v.type), v.payload};
      std::u16string_view text;
      bool live = v.IsString() && vm_.texts.IsLive(v.payload);
      if (v.IsString()) {
        // Handles may differ between the loops; what they hold may not.
        text = vm_.texts.View(v.payload);
        words[1] = live ? 1 : v.payload == kNullText ? 0 : 2;
        for (char16_t unit : text) outcome_.globals.Mix(unit);
      }
      outcome_.globals.Mix(uint64_t{words[0]} << 32 | words[1]);
      if (i < kShownGlobals) {
        std::string shown = std::to_string(i) + " " + std::to_string(words[0]) + ":";
        shown += !v.IsString() ? std::to_string(v.payload)
                 : live        ? "\"" + ToUtf8(text.substr(0, 64)) + "\""
                 : words[1]    ? "stale"
                               : "null";
        outcome_.shownGlobals += shown + "\n";
      }
      FreeValue(vm_.texts, v);
      globals[i] = VoidValue();
    }
    vm_.ReturnValue(VoidValue());
  }

  Output logOut_;
  DebugLog log_;
  InlineUiThread ui_;
  Sound sound_{log_};
  Services services_;
  HeadlessControls controls_{ui_,          *this,         log_,
                             kScreenWidth, kScreenHeight, [](uint32_t, int64_t, int64_t) {}};
  MenuBarModel menus_;
  std::map<uint32_t, int32_t> timers_;
  Vm vm_{*this, log_};

  Outcome outcome_;
  Clock::time_point deadline_;
  bool binding_ = false;
  bool onUiThread_ = false;
  bool ended_ = false;
  int quitCode_ = -1;
  bool barShown_ = true, barGone_ = false;
  bool drew_ = false;
  bool folderUsed_ = false;
  uint32_t ticks_ = 0;
  uint32_t calls_ = 0;
};

template <int RowNumber>
struct Watched {
  static void Call(BuiltinCall& call) { gRun->Call(RowNumber, call); }
};
const std::array<BuiltinHandler, kBuiltinCount> kWatched = fuzz::WatchedTable<Watched>();

fs::path gRoot;
std::string gRegistry;
int gApplet = -1;  // the input, as a file the loader opens
int gLog = -1;     // the debug log of the run

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, off_t(text.size()))) > 0;)
    text.append(buffer, size_t(n));
  return text;
}

void EmptyScratch() {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    fs::remove(gRegistry + suffix, ignored);
  for (const auto& entry : fs::directory_iterator(gRoot, ignored))
    fs::remove_all(entry.path(), ignored);
}

Outcome RunOnce(bool checkedLoop) {
  if (::ftruncate(gLog, 0) != 0 || ::lseek(gLog, 0, SEEK_SET) != 0)
    fuzz::Fail("the debug log cannot be emptied");
  Outcome outcome;
  bool folderUsed = false;
  {
    FuzzRun run(gRoot, gRegistry, gLog, checkedLoop, kWatched.data());
    run.Run("/proc/self/fd/" + std::to_string(gApplet));
    folderUsed = run.folderUsed();
    outcome = std::move(run.outcome());
  }
  outcome.log.Add(ReadAll(gLog));
  if (folderUsed) EmptyScratch();
  return outcome;
}

std::string Shown(const Transcript& t) {
  return t.head + (t.size > t.head.size() ? "\n[" + std::to_string(t.size) + " bytes]" : "");
}

// Where memory ran out in either run, the runs agree up to the first time
// it did, and no further: the fast loop's texts take their memory
// otherwise (a text appended to in place has a block with room to grow,
// and no copy lives beside it while it is made), so it may run out at
// another text. What each run showed until then must be the start of what
// the other showed (as far as the transcripts keep it).
void CompareUntilMemoryRanOut(const Outcome& fast, const Outcome& checked) {
  auto agree = [](const char* what, const Transcript& a, size_t aEnd, const Transcript& b,
                  size_t bEnd) {
    size_t n = std::min({aEnd, bEnd, a.head.size(), b.head.size()});
    if (a.head.compare(0, n, b.head, 0, n) != 0)
      fuzz::Fail(what,
                 "fast:\n" + a.head.substr(0, aEnd) + "\nchecked:\n" + b.head.substr(0, bEnd));
  };
  auto end = [](const Outcome& o, size_t Outcome::Shown::*part, const Transcript& t) {
    return o.memoryOut ? o.memoryOut.value().*part : t.size;
  };
  agree("the loops differ in the console text before memory ran out", fast.console,
        end(fast, &Outcome::Shown::console, fast.console), checked.console,
        end(checked, &Outcome::Shown::console, checked.console));
  agree("the loops differ in their boxes before memory ran out", fast.boxes,
        end(fast, &Outcome::Shown::boxes, fast.boxes), checked.boxes,
        end(checked, &Outcome::Shown::boxes, checked.boxes));
  agree("the loops differ in their requests before memory ran out", fast.requests,
        end(fast, &Outcome::Shown::requests, fast.requests), checked.requests,
        end(checked, &Outcome::Shown::requests, checked.requests));
}

void Compare(const Outcome& fast, const Outcome& checked) {
  if (fast.memoryOut || checked.memoryOut) return CompareUntilMemoryRanOut(fast, checked);
  auto differ = [](const char* what, const std::string& a, const std::string& b) {
    fuzz::Fail(what, "fast:\n" + a + "\nchecked:\n" + b);
  };
  if (!(fast.console == checked.console))
    differ("the loops differ in the console text", Shown(fast.console), Shown(checked.console));
  if (!(fast.boxes == checked.boxes))
    differ("the loops differ in their boxes", Shown(fast.boxes), Shown(checked.boxes));
  if (!(fast.requests == checked.requests))
    differ("the loops differ in what they asked of the window system", Shown(fast.requests),
           Shown(checked.requests));
  if (!(fast.log == checked.log))
    differ("the loops differ in the debug log", Shown(fast.log), Shown(checked.log));
  auto flags = [](const Outcome& o) {
    return "loaded " + std::to_string(o.loaded) + ", error " + std::to_string(o.errorShown) +
           ", fatal " + std::to_string(o.fatal) + ", ended " + std::to_string(o.ended) +
           ", quit code " + std::to_string(o.quitCode);
  };
  if (flags(fast) != flags(checked))
    differ("the loops differ in how the run stopped", flags(fast), flags(checked));
  if (!(fast.globals == checked.globals))
    differ("the loops differ in the globals at the end", fast.shownGlobals, checked.shownGlobals);
  // Their heap bytes may differ: only the fast loop appends to a text in
  // place, in a block with room to grow.
  if (fast.textsLeft != checked.textsLeft)
    differ("the loops leave different numbers of texts behind", std::to_string(fast.textsLeft),
           std::to_string(checked.textsLeft));
  if (fast.window != checked.window)
    differ("the loops differ in the window image", std::to_string(fast.window),
           std::to_string(checked.window));
}

// What the loader reads, the disassembler gives back as source of the
// same bytes.
void RoundTrip(std::span<const uint8_t> bytes) {
  std::string text = assembler::Disassemble(bytes);
  assembler::AssembleResult again = assembler::Assemble(text, "again.zxs");
  if (!again.ok()) {
    std::string errors;
    for (const std::string& e : again.errors) errors += e + "\n";
    fuzz::Fail("the disassembly does not assemble", errors + text);
  }
  if (!std::ranges::equal(again.bytes, bytes))
    fuzz::Fail("the disassembly assembles to other bytes", text);
}

}  // namespace
}  // namespace zx

using namespace zx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlimit files{};
  if (::getrlimit(RLIMIT_FSIZE, &files) != 0) fuzz::Fail("no file size limit");
  files.rlim_cur = std::min(files.rlim_max, kFileSizeLimit);
  if (::setrlimit(RLIMIT_FSIZE, &files) != 0) fuzz::Fail("no file size limit");
  for (int row = 0; row < kBuiltinCount; ++row) {
    gReal[row] = BuiltinHandlers()[row];
    std::string_view name = kBuiltins[row].name, folder = kBuiltins[row].folder;
    Row kind = Row::Plain;
    if (name == "sleep")
      kind = Row::Sleep;
    else if (name == "wave")
      kind = Row::Wave;
    else if (name == "ticks")
      kind = Row::Ticks;
    else if (name.starts_with("get") && folder == "lib")
      kind = Row::Date;
    else if (name == "runapptime")  // its debug line shows the current second
      kind = Row::Clock;
    else if (folder == "files" || folder == "registry" || folder == "system")
      kind = Row::Folder;
    gRows[row] = kind;
  }
  // In memory where the system has such a folder: the registry writes a
  // transaction per call.
  std::error_code none;
  fs::path temp =
      fs::is_directory("/dev/shm", none) ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (temp / "zx-fuzz-applet-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fuzz::Fail("no scratch folder");
  gRoot = pattern;
  gRegistry = pattern + "-registry.db";
  gApplet = ::memfd_create("applet", MFD_CLOEXEC);
  gLog = ::memfd_create("debug-log", MFD_CLOEXEC);
  if (gApplet < 0 || gLog < 0) fuzz::Fail("no memory files");
  // The folder goes with the process, however it ends but a crash.
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(gRoot, ignored);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(gRegistry + suffix, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Here rather than at the start: libFuzzer takes the signal after that,
  // as a finding. A write past the limit is an error of the write here.
  static const bool kWritesFail = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  if (!kWritesFail) fuzz::Fail("the file size signal cannot be ignored");
  if (::ftruncate(gApplet, 0) != 0 ||
      ::pwrite(gApplet, data, size, 0) != static_cast<ssize_t>(size))
    fuzz::Fail("the input cannot be written");
  // The shell refuses a file without a whole header or with another magic
  // number before any run.
  if (size < kHeaderSize || DecodeHeader(data).magic != kAppletMagic) return 0;
  RoundTrip({data, size});
  Outcome fast = RunOnce(false);
  Outcome checked = RunOnce(true);
  if (fast.cutShort || checked.cutShort || fast.clockUsed) return 0;
  Compare(fast, checked);
  return 0;
}
