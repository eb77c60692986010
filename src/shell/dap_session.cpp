#include "shell/dap_session.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "debug/dap_channel.h"
#include "debug/dap_server.h"
#include "vm/vm.h"

namespace zx {
namespace {

using json = nlohmann::json;

// How long an ended shell waits for its client's disconnect.
constexpr std::chrono::milliseconds kDisconnectPatience{2000};
constexpr size_t kOutputChunk = 16384;

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The length of the longest start of `bytes` that ends on a whole UTF-8
// character: a character cut by a read waits for the rest.
size_t WholeCharacters(std::string_view bytes) {
  size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

// One of the process's own output descriptors (1 or 2), turned into a pipe
// whose text becomes output events of `category`, until Close().
class CapturedOutput {
 public:
  CapturedOutput(int fd, std::string category, debug::DapServer& server, int alsoTo)
      : fd_(fd), category_(std::move(category)), server_(server), alsoTo_(alsoTo) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    ::dup2(ends[1], fd_);
    ::close(ends[1]);
    read_ = ends[0];
    thread_ = std::thread([this] { Forward(); });
  }
  ~CapturedOutput() { Close(); }
  // Everything written so far is sent; the descriptor writes to nowhere.
  void Close() {
    if (!thread_.joinable()) return;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, fd_);  // the pipe's last writer goes: the reader sees its end
    ::close(null);
    thread_.join();
    ::close(read_);
  }

 private:
  void Forward() {
    std::string pending;
    char chunk[kOutputChunk];
    for (;;) {
      ssize_t n = ::read(read_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (alsoTo_ >= 0) {
        [[maybe_unused]] ssize_t written = ::write(alsoTo_, chunk, static_cast<size_t>(n));
      }
      pending.append(chunk, static_cast<size_t>(n));
      const size_t whole = WholeCharacters(pending);
      if (whole == 0) continue;
      server_.Output(category_, std::string_view(pending).substr(0, whole));
      pending.erase(0, whole);
    }
    if (!pending.empty()) server_.Output(category_, pending);
  }

  int fd_;
  std::string category_;
  debug::DapServer& server_;
  int alsoTo_;
  int read_ = -1;
  std::thread thread_;
};

// The client's connection on 127.0.0.1:port, once it came; -1 when none
// can, or when `wakeFd` became readable first (a signal).
int AcceptOne(uint16_t port, int wakeFd) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return -1;
  int yes = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), 1) != 0) {
    std::fprintf(stderr, "zxshell: cannot listen on 127.0.0.1:%u: %s\n", port,
                 std::strerror(errno));
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length);
  std::fprintf(stderr, "zxshell: debug adapter listening on 127.0.0.1:%u\n",
               ntohs(address.sin_port));
  std::fflush(stderr);
  for (;;) {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents) return -1;
    int client = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0 || (errno != EINTR && errno != ECONNABORTED)) return client;
  }
}

// The command line without the session's own options: what every run of
// the session takes besides the launch's arguments.
std::vector<std::string> RunOptions(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dap" || args[i].starts_with("--dap-port=")) continue;
    if (args[i] == "--dap-port") {
      ++i;
      continue;
    }
    kept.push_back(args[i]);
  }
  return kept;
}

// The launch's arguments as the command line's options.
std::optional<std::string> LaunchArguments(const json& launch, std::vector<std::string>& args) {
  auto text = [&](const char* field, const char* option) -> std::optional<std::string> {
    if (!launch.contains(field) || launch[field].is_null()) return std::nullopt;
    if (!launch[field].is_string()) return std::string("'") + field + "' must be a string";
    args.push_back(option);
    args.push_back(launch[field].get<std::string>());
    return std::nullopt;
  };
  for (const auto& [field, option] : {std::pair{"root", "--root"},
                                      {"registry", "--registry"},
                                      {"screen", "--screen"},
                                      {"script", "--script"}})
    if (std::optional<std::string> problem = text(field, option)) return problem;
  if (launch.contains("console") && !launch["console"].is_null()) {
    if (!launch["console"].is_boolean()) return "'console' must be true or false";
    if (launch["console"].get<bool>()) args.push_back("--console");
  }
  if (launch.contains("serial") && !launch["serial"].is_null()) {
    const json& serial = launch["serial"];
    if (serial.is_string()) {
      args.push_back("--serial");
      args.push_back(serial.get<std::string>());
    } else if (serial.is_array()) {
      for (const json& port : serial) {
        if (!port.is_string()) return "'serial' lists NAME=DEVICE strings";
        args.push_back("--serial");
        args.push_back(port.get<std::string>());
      }
    } else if (serial.is_object()) {
      for (const auto& [name, device] : serial.items()) {
        if (!device.is_string()) return "'serial' maps port names to device strings";
        args.push_back("--serial");
        args.push_back(name + "=" + device.get<std::string>());
      }
    } else {
      return "'serial' is NAME=DEVICE, a list of them, or an object of names and devices";
    }
  }
  return std::nullopt;
}

}  // namespace

int RunDapSession(const std::vector<std::string>& args, const Options& commandLine,
                  SignalWatcher& watcher, const ShellRunner& run, bool windows) {
  // The protocol's stream may not break: a client that went away is a
  // failed write, not the end of the process.
  std::signal(SIGPIPE, SIG_IGN);
  int in = -1, out = -1;
  UniqueFd client;
  UniqueFd stdinCopy, stdoutCopy;
  if (commandLine.dapPort) {
    // A signal while no client came ends the wait.
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    watcher.OnSignal([fd = wake.get()] {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    });
    client = UniqueFd(AcceptOne(*commandLine.dapPort, wake.get()));
    watcher.OnSignal(nullptr);
    if (client.get() < 0) return 2;
    in = out = client.get();
  } else {
    stdinCopy = UniqueFd(::fcntl(0, F_DUPFD_CLOEXEC, 3));
    stdoutCopy = UniqueFd(::fcntl(1, F_DUPFD_CLOEXEC, 3));
    in = stdinCopy.get();
    out = stdoutCopy.get();
    // Nothing of the run reads the protocol's input.
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::dup2(null, 0);
    ::close(null);
  }
  UniqueFd stderrCopy(::fcntl(2, F_DUPFD_CLOEXEC, 3));

  debug::DapChannel channel(in, out);
  Options launched;
  std::vector<std::string> base = RunOptions(args);
  auto launch = [&](const json& arguments,
                    debug::LaunchSetup* setup) -> std::optional<std::string> {
    std::vector<std::string> words = base;
    if (std::optional<std::string> problem = LaunchArguments(arguments, words)) return problem;
    words.push_back("--");
    words.push_back(arguments.at("program").get<std::string>());
    ParseResult parsed = ParseOptions(words);
    if (!parsed.error.empty()) return parsed.error;
    if (!parsed.options.console && !windows)
      return "this zxshell has no window part: launch with \"console\": true";
    if (!parsed.options.console && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM"))
      return "no display to open the window on: launch with \"console\": true";
    std::string reason;
    switch (Vm::CheckHeader(parsed.options.applet, &reason)) {
      case Vm::HeaderCheck::Unreadable:
        return parsed.options.applet + ": " + reason;
      case Vm::HeaderCheck::WrongMagic:
        return parsed.options.applet + ": Unknown File Format";
      case Vm::HeaderCheck::Ok:
        break;
    }
    setup->program = parsed.options.applet;
    setup->noDebug = arguments.value("noDebug", false);
    launched = parsed.options;
    return std::nullopt;
  };
  debug::DapServer server(channel, launch, [&watcher] { watcher.Deliver(); });
  int code = 0;
  {
    CapturedOutput console(1, "stdout", server, -1);
    CapturedOutput boxes(2, "stderr", server, stderrCopy.get());
    server.Start();
    // Until the shell runs, a signal ends the session.
    watcher.OnSignal([&channel] { channel.Wake(); });
    const bool go = server.WaitForLaunch();
    watcher.OnSignal(nullptr);
    if (go) {
      launched.observer = server.debugger();
      // A window keeps the console text: the client hears it from here, as
      // console mode's standard output gives it (a CR LF as a LF).
      if (!launched.console)
        launched.consoleTap = [&server](std::u16string_view text) {
          std::string utf8 = ToUtf8(text);
          for (size_t at; (at = utf8.find("\r\n")) != std::string::npos;) utf8.erase(at, 1);
          server.Output("stdout", utf8);
        };
      code = run(launched);
    }
    console.Close();
    boxes.Close();
  }
  server.ShellEnded(code);
  server.WaitForDisconnect(kDisconnectPatience);
  return code;
}

}  // namespace zx
