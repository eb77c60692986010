// zxshell: command line, start-up and the console shell.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "shell/core/console_stream.h"
#include "shell/core/options.h"
#include "vm/vm.h"

namespace zx {
namespace {

// A shell without a window: console text to standard output, boxes as one
// line each on standard error.
class ConsoleHost : public Host {
 public:
  int MessageBox(std::u16string_view text, std::u16string_view caption, uint32_t style,
                 bool) override {
    std::string line = ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    switch (style & kMbButtonMask) {
      case kMbOkCancel:
      case kMbYesNoCancel: return kIdCancel;
      case kMbYesNo: return kIdNo;
      default: return kIdOk;
    }
  }
  void ConsoleAppend(std::u16string_view text) override { out_.Write(text); }
  void ConsoleClear() override {}
  void RequestQuit(int) override { Finish(); }
  void DestroyShellWindows() override {}
  void AppletFinished() override { Finish(); }

  void Wait() {
    std::unique_lock lock(mutex_);
    done_cv_.wait(lock, [&] { return done_; });
  }
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
  }
  void FinishOutput() { out_.Finish(); }

 private:
  ConsoleStream out_{stdout};
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
};

int Run(const Options& options) {
  DebugLog log;
  if (!options.debugLog.empty() && !log.Open(options.debugLog)) {
    std::fprintf(stderr, "zxshell: cannot open debug log '%s'\n", options.debugLog.c_str());
    return 2;
  }
  if (options.applet.empty()) {
    std::fprintf(stderr,
                 "Command Line Help: Missing Input Parameter [applet]\n"
                 "Run by Command Line: zxshell applet.app\n");
    return 0;
  }
  std::string reason;
  switch (Vm::CheckHeader(options.applet, &reason)) {
    case Vm::HeaderCheck::Unreadable:
      std::fprintf(stderr, "zxshell: %s: %s\n", options.applet.c_str(), reason.c_str());
      return 2;
    case Vm::HeaderCheck::WrongMagic:
      std::fprintf(stderr, "Zendrix:: Unknown File Format\n");
      return 1;
    case Vm::HeaderCheck::Ok:
      break;
  }

  // Signals are taken by one thread of their own; the others never see them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  ConsoleHost host;
  Vm vm(host, log);
  vm.heaps.SetLimit(options.heapLimitMb << 20);
  vm.trace = options.trace;
  if (options.seed) vm.rng.Seed(*options.seed);
  vm.EnterAppletThread();
  std::thread applet([&] { vm.AppletThreadMain(&options.applet); });

  std::atomic<bool> interrupted{false};
  std::thread watcher([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    if (sig == SIGUSR1) return;  // the run ended: nothing to watch any more
    interrupted = true;
    vm.CloseApplet();
    host.Finish();
  });
  host.Wait();
  int code = vm.errorShown() && !interrupted ? 3 : 0;
  if (!vm.WaitOutsideInterpreter(1500)) {
    // The applet thread is stuck in a builtin: leave without it.
    host.FinishOutput();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  applet.join();
  if (!interrupted) pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
  host.FinishOutput();
  return code;
}

}  // namespace
}  // namespace zx

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  zx::ParseResult parsed = zx::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zxshell: %s\nTry 'zxshell --help' for more information.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(zx::UsageText(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::fputs(zx::VersionText(), stdout);
    return 0;
  }
  return zx::Run(parsed.options);
}
