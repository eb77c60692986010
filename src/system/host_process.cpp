#include "system/host_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace zx {
namespace {

constexpr size_t kOutputLimit = 4096;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Everything the child needs, made before the fork: after it, only calls
// that are safe in the child of a threaded process are made.
struct Prepared {
  std::string path;
  std::vector<char*> argv;
  sigset_t none;
};

bool Prepare(const HostProgram& program, Prepared* p, int* error) {
  if (program.args.empty()) {
    *error = EINVAL;
    return false;
  }
  if (program.file < 0) {
    p->path = program.path.find('/') == std::string::npos ? FindInPath(program.path) : program.path;
    if (p->path.empty()) {
      *error = ENOENT;
      return false;
    }
  }
  for (const std::string& a : program.args) p->argv.push_back(const_cast<char*>(a.c_str()));
  p->argv.push_back(nullptr);
  sigemptyset(&p->none);
  return true;
}

void Report(int pipe, int error) {
  ssize_t ignored = ::write(pipe, &error, sizeof error);
  (void)ignored;
}

// In the child, before the program: signals as a new program expects them,
// the standard streams, the folder, no inherited descriptors.
[[noreturn]] void Exec(const HostProgram& program, const Prepared& p, int in, int out,
                       int errPipe) {
  // Handlers first, then the mask: no signal reaches a handler of the
  // shell's in between.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &p.none, nullptr);
  if (::dup2(in, 0) < 0 || (out >= 0 && (::dup2(out, 1) < 0 || ::dup2(out, 2) < 0))) {
    Report(errPipe, errno);
    ::_exit(127);
  }
  if (program.folder >= 0 && ::fchdir(program.folder) != 0) {
    Report(errPipe, errno);
    ::_exit(127);
  }
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
  if (program.file >= 0) {
    if (program.script) ::fcntl(program.file, F_SETFD, 0);
    ::fexecve(program.file, p.argv.data(), environ);
  } else {
    ::execve(p.path.c_str(), p.argv.data(), environ);
  }
  Report(errPipe, errno);
  ::_exit(127);
}

// Waits for one descriptor to become readable, or for the stop; false on
// the stop or after `ms` (-1: no limit).
bool WaitReadable(int fd, int stopFd, int ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  while (true) {
    int n = ::poll(fds, stopFd >= 0 ? 2 : 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (stopFd >= 0 && fds[1].revents) return false;
    return true;
  }
}

pid_t WaitFor(pid_t pid, int* status) {
  pid_t r;
  while ((r = ::waitpid(pid, status, 0)) < 0 && errno == EINTR) {
  }
  return r;
}

}  // namespace

std::string FindInPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    // An empty entry (the current folder) is not searched: a program is
    // never taken from wherever the shell happens to be.
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return {};
    folders.remove_prefix(colon + 1);
  }
}

int StartDetached(const HostProgram& program, int stopFd) {
  Prepared p;
  int error = 0;
  if (!Prepare(program, &p, &error)) return error;
  Descriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int pipe[2];
  if (null.get() < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) return errno;
  Descriptor readEnd(pipe[0]), writeEnd(pipe[1]);
  // Two forks: the first child starts the program and ends at once, so the
  // program is no child of the shell and nobody has to wait for it.
  pid_t middle = ::fork();
  if (middle < 0) return errno;
  if (middle == 0) {
    ::setsid();
    pid_t child = ::fork();
    if (child == 0) Exec(program, p, null.get(), -1, writeEnd.get());
    if (child < 0) Report(writeEnd.get(), errno);
    ::_exit(0);
  }
  writeEnd.Reset();
  int status = 0;
  WaitFor(middle, &status);
  // The pipe closes without a word when the program has started (the
  // exec closed it) and carries the errno when it could not.
  if (!WaitReadable(readEnd.get(), stopFd, -1)) return ECANCELED;
  int reported = 0;
  ssize_t n;
  while ((n = ::read(readEnd.get(), &reported, sizeof reported)) < 0 && errno == EINTR) {
  }
  return n == sizeof reported ? reported : 0;
}

int RunToEnd(const HostProgram& program, std::string_view input, int stopFd, int budgetMs,
             std::string* output) {
  output->clear();
  Prepared p;
  int error = 0;
  if (!Prepare(program, &p, &error)) {
    *output = std::strerror(error);
    return -1;
  }
  int in[2], out[2], errPipe[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return -1;
  Descriptor inRead(in[0]), inWrite(in[1]);
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  Descriptor outRead(out[0]), outWrite(out[1]);
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return -1;
  Descriptor errRead(errPipe[0]), errWrite(errPipe[1]);
  // The input is a few lines: it fits in the pipe and is written before the
  // program starts, so that nothing waits on a program that does not read.
  ::fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
  if (input.size() > 0 &&
      ::write(inWrite.get(), input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    *output = "input too long";
    return -1;
  }
  inWrite.Reset();
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) Exec(program, p, inRead.get(), outWrite.get(), errWrite.get());
  inRead.Reset();
  outWrite.Reset();
  errWrite.Reset();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
  auto left = [&] {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  deadline - std::chrono::steady_clock::now())
                  .count();
    return static_cast<int>(std::max<int64_t>(ms, 0));
  };
  int status = 0;
  // Whether it started at all.
  int reported = 0;
  bool ended = false;
  if (!WaitReadable(errRead.get(), stopFd, left())) {
    ended = true;
  } else if (::read(errRead.get(), &reported, sizeof reported) == sizeof reported) {
    WaitFor(pid, &status);
    *output = std::strerror(reported);
    return -1;
  }
  // What it says, to its end (the end of its output).
  char buffer[1024];
  while (!ended) {
    if (!WaitReadable(outRead.get(), stopFd, left())) {
      ended = true;
      break;
    }
    ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (output->size() < kOutputLimit)
      output->append(buffer,
                     std::min<size_t>(static_cast<size_t>(n), kOutputLimit - output->size()));
  }
  if (ended) {
    // Stopped or out of time: it is ended, not waited for.
    ::kill(pid, SIGKILL);
    WaitFor(pid, &status);
    return -1;
  }
  // Its output has ended; a program that goes on without it is waited for
  // within the budget only.
  Descriptor exited(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (exited.get() >= 0 && !WaitReadable(exited.get(), stopFd, left())) {
    ::kill(pid, SIGKILL);
    WaitFor(pid, &status);
    return -1;
  }
  WaitFor(pid, &status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zx
