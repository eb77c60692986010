// The other ends of a serial port in tests: a pseudo-terminal pair whose
// slave is the port (the test holds the master, as the far end of a
// line), and a TCP listener on the loopback. Plus what the tests count:
// the process's descriptors and threads, which no open and close may leak.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "serial/unique_fd.h"

namespace zx::test {

// A pseudo-terminal pair in raw mode. The test keeps the slave open as
// well, so that the master never reads as hung up between opens.
struct Pty {
  Pty() {
    int m = -1, s = -1;
    char name[128] = {};
    if (::openpty(&m, &s, name, nullptr, nullptr) != 0) return;
    master.Reset(m);
    slave.Reset(s);
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    termios t{};
    ::tcgetattr(s, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(s, TCSANOW, &t);
    path = name;
  }
  bool ok() const { return master.valid(); }
  termios Settings() const {
    termios t{};
    ::tcgetattr(master.get(), &t);  // a master reports its slave's settings
    return t;
  }

  UniqueFd master, slave;
  std::string path;
};

// Waits up to `seconds` for `fd` to become readable.
inline bool Readable(int fd, int seconds = 10) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, seconds * 1000) == 1;
}

// Reads exactly `n` bytes (the far end's view of what the port sent), or
// what came before 10 s without a byte.
inline std::string ReadBytes(int fd, size_t n) {
  std::string got;
  char buffer[4096];
  while (got.size() < n && Readable(fd)) {
    ssize_t r = ::read(fd, buffer, std::min(sizeof buffer, n - got.size()));
    if (r <= 0) break;
    got.append(buffer, static_cast<size_t>(r));
  }
  return got;
}

inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

// Waits for a condition that another thread makes true: readiness, never
// a fixed time. Gives up after 10 s.
inline bool Eventually(const std::function<bool()>& condition) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A listening socket on 127.0.0.1 with a port of the system's choice.
struct TcpPeer {
  TcpPeer() {
    listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), size) != 0 ||
        ::listen(listener.get(), 4) != 0 ||
        ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port = ntohs(a.sin_port);
  }
  std::string device() const { return "tcp:127.0.0.1:" + std::to_string(port); }
  // The connection the port made.
  bool Accept() {
    if (!Readable(listener.get())) return false;
    connection.Reset(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    return connection.valid();
  }

  UniqueFd listener, connection;
  int port = 0;
};

inline int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* d = ::opendir(folder)) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}
// The process's open descriptors (the count includes the one that reads
// the folder, the same each time).
inline int OpenDescriptors() {
  return CountEntries("/proc/self/fd");
}
inline int Threads() {
  return CountEntries("/proc/self/task");
}

}  // namespace zx::test
