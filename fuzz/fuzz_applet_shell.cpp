// Applet files of any bytes through the whole shell, as `zxshell
// --console` runs them: AppletHost's lifecycle with its threads (applet,
// UI, timers), the window-less presentation, the stop and close
// protocols, a watchdog that ends a run after a second. A heap limit of
// 16 MB and a budget of jumps and calls per run, so that every input ends.
// Each input runs on the fast loop and then on the checked loop alone;
// their standard output, standard error and exit code must agree.
//
// fuzz_applet.cpp runs the same inputs forty times as fast in-process; this
// slower target is what reaches the shell's own code: timers that fire,
// events and waits that a stop ends, the run's end and the shell's close
// racing with the applet thread, console mode's streams.
//
// The run's folder is a scratch folder of this process, emptied after each
// input. Rows that reach beyond the run (starting programs, shortcuts, the
// recent documents) are taken as unbuilt rows here.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "fuzz_support.h"
#include "shell/applet_host.h"
#include "shell/bindings.h"
#include "shell/headless_presentation.h"
#include "watched_builtins.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kTransferBudget = 20000;
constexpr auto kWallClockLimit = std::chrono::seconds(1);

// Rows whose results depend on the clock: a run that calls one may differ
// between the two loops without a fault.
constexpr std::string_view kClockRows[] = {"ticks",  "getyear", "getmonth", "getday", "gethour",
                                           "getmin", "getsec",  "settimer", "sleep",  "event",
                                           "waitp",  "getc",    "key"};
constexpr std::string_view kOutsideRows[] = {"exec", "runapptime", "shortcut", "recentdoc"};

std::array<BuiltinHandler, kBuiltinCount> gReal;
std::array<bool, kBuiltinCount> gClockRow{};
std::atomic<bool> gClockUsed{false};

template <int Row>
struct Watched {
  static void Call(BuiltinCall& call) {
    if (gClockRow[Row]) gClockUsed = true;
    gReal[Row](call);
  }
};
const std::array<BuiltinHandler, kBuiltinCount> kWatched = fuzz::WatchedTable<Watched>();

fs::path gRoot;
// The registry of each run, outside the device folder: a fresh one each
// time, so that no run reads what an earlier one wrote (and the user's own
// registry is never touched).
std::string gRegistry;

struct Outcome {
  std::string out, err;
  int exit = 0;
  bool cutShort = false;  // the wall clock ended the run
};

std::string ReadAll(int fd) {
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  return text;
}

void EmptyRoot() {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    fs::remove(gRegistry + suffix, ignored);
  for (const auto& entry : fs::directory_iterator(gRoot, ignored))
    if (entry.path().filename() != "fuzz.app") fs::remove_all(entry.path(), ignored);
}

Outcome Run(bool checkedLoop) {
  EmptyRoot();
  Options options;
  options.console = true;
  options.root = gRoot.string();
  options.registry = gRegistry;
  options.applet = (gRoot / "fuzz.app").string();
  options.heapLimitMb = 16;
  options.seed = 1;
  options.checkedLoop = checkedLoop;
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = ::memfd_create("out", MFD_CLOEXEC), err = ::memfd_create("err", MFD_CLOEXEC);
  Outcome o;
  {
    AppletHost host(options, ShellIo{in, out, err});
    host.vm().BindBuiltins(kWatched.data(), &host.services(), PlainForms());
    host.vm().transferBudget = kTransferBudget;
    // A run that does not stop must reach libFuzzer's timeout, which keeps
    // the input; the shell's own way out would end the fuzzer silently.
    host.SetCloseBudget(std::chrono::minutes(2));
    std::string error;
    if (!host.Prepare(&error)) fuzz::Fail("the shell cannot prepare", error);
    host.Present(std::make_unique<HeadlessPresentation>(host.parts()));
    host.CreateWindows();
    // Builtins that wait (for events, for the user) are ended by the
    // wall clock, as a person closing the shell would.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, kWallClockLimit, [&] { return finished; })) {
        o.cutShort = true;
        host.Interrupt();
      }
    });
    std::optional<int> early = host.CheckAndStartApplet();
    int code = early ? *early : host.RunLoop();
    o.exit = host.Finish(code);
    {
      std::lock_guard lock(mutex);
      finished = true;
    }
    done.notify_all();
    watchdog.join();
    host.DestroyWindows();
  }
  o.out = ReadAll(out);
  o.err = ReadAll(err);
  for (int fd : {in, out, err}) ::close(fd);
  return o;
}

}  // namespace
}  // namespace zx

using namespace zx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int row = 0; row < kBuiltinCount; ++row) {
    gReal[row] = BuiltinHandlers()[row];
    for (std::string_view name : kOutsideRows)
      if (kBuiltins[row].name == name) gReal[row] = &Bi_NotBuilt;
    for (std::string_view name : kClockRows)
      if (kBuiltins[row].name == name) gClockRow[row] = true;
  }
  std::string pattern = (fs::temp_directory_path() / "zx-fuzz-applet-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) fuzz::Fail("no scratch folder");
  gRoot = pattern;
  gRegistry = pattern + "-registry.db";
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
  std::ofstream(gRoot / "fuzz.app", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  gClockUsed = false;
  Outcome fast = Run(false);
  Outcome checked = Run(true);
  if (fast.cutShort || checked.cutShort || gClockUsed) return 0;
  if (fast.out != checked.out)
    fuzz::Fail("the loops differ in standard output",
               "fast:\n" + fast.out + "\nchecked:\n" + checked.out);
  if (fast.err != checked.err)
    fuzz::Fail("the loops differ in standard error",
               "fast:\n" + fast.err + "\nchecked:\n" + checked.err);
  if (fast.exit != checked.exit)
    fuzz::Fail("the loops differ in the exit code",
               std::to_string(fast.exit) + " " + std::to_string(checked.exit));
  return 0;
}
