/*
 * Parses tcp:HOST:PORT and opens a non-blocking connection whose waits a stop descriptor can end.
 * ConnectTcp has Resolve look up the host on a detached thread, then tries the addresses in order
 * until one connects. Resolve and that thread share a Lookup, whose mutex guards the handover of
 * the result. The waits for the lookup and for a connection both go through WaitFor.
 */
#include "serial/tcp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace zx {
namespace {

// One name lookup, shared between the thread that does it and the caller,
// who may stop waiting for it: getaddrinfo cannot be interrupted, and a
// resolver that does not answer must not hold a stopping run.
struct Lookup {
  std::mutex mutex;
  addrinfo* result = nullptr;
  int error = 0;
  bool done = false;
  bool abandoned = false;
  UniqueFd ready{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  // Runs when the last of the two holders lets go, and so frees an answer that the caller never
  // took.
  ~Lookup() {
    if (result) ::freeaddrinfo(result);
  }
};

struct AddrInfoFree {
  void operator()(addrinfo* a) const {
    if (a) ::freeaddrinfo(a);
  }
};
using AddrInfo = std::unique_ptr<addrinfo, AddrInfoFree>;

// False when the stop came first.
bool WaitFor(int fd, short events, int stopFd) {
  // Without a stop descriptor only the first entry is polled, and the second keeps its revents of
  // 0. The stop is checked first, so it wins when both are ready.
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    int n = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (fds[1].revents) return false;
    if (fds[0].revents) return true;
  }
}

AddrInfo Resolve(const TcpAddress& address, int stopFd, std::string* why) {
  auto lookup = std::make_shared<Lookup>();
  if (!lookup->ready.valid()) {
    *why = std::string("cannot look up the host: ") + std::strerror(errno);
    return nullptr;
  }
  try {
    // The thread may outlive this call, so it owns copies of the shared pointer and the address
    // and touches nothing else of the caller's.
    std::thread([lookup, address] {
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      int error = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
      std::lock_guard lock(lookup->mutex);
      lookup->result = found;
      lookup->error = error;
      lookup->done = true;
      uint64_t one = 1;
      if (!lookup->abandoned && ::write(lookup->ready.get(), &one, sizeof one) < 0) {
        // The caller waits for the stop as well; nothing else to tell.
      }
    }).detach();
  } catch (const std::system_error& e) {
    *why = std::string("cannot look up the host: ") + e.what();
    return nullptr;
  }
  bool answered = WaitFor(lookup->ready.get(), POLLIN, stopFd);
  std::lock_guard lock(lookup->mutex);
  // An answer can still land between a stop and taking the lock. It then stays in the Lookup,
  // whose destructor frees it.
  if (!answered || !lookup->done) {
    lookup->abandoned = true;
    *why = "the run stopped";
    return nullptr;
  }
  if (lookup->error != 0) {
    *why = std::string("cannot look up '") + address.host + "': " + ::gai_strerror(lookup->error);
    return nullptr;
  }
  // Leaves null behind, so that the Lookup does not free the list a second time.
  return AddrInfo(std::exchange(lookup->result, nullptr));
}

}  // namespace

bool IsTcpDevice(std::string_view device) {
  return device.substr(0, 4) == "tcp:";
}

std::optional<TcpAddress> ParseTcpDevice(std::string_view device) {
  if (!IsTcpDevice(device)) return std::nullopt;
  std::string_view rest = device.substr(4);
  // The last colon splits host from port: tcp:[::1]:7000 gives ::1 and 7000, while tcp:::1:7000
  // leaves the host ::1 without brackets and is refused.
  size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = rest.substr(0, colon), port = rest.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  else if (host.find(':') != std::string_view::npos)
    return std::nullopt;  // an IPv6 address needs its brackets
  if (host.empty() || port.empty()) return std::nullopt;
  return TcpAddress{std::string(host), std::string(port)};
}

UniqueFd ConnectTcp(const TcpAddress& address, int stopFd, std::string* why) {
  AddrInfo found = Resolve(address, stopFd, why);
  if (!found) return {};
  *why = "no address of '" + address.host + "'";
  // Each failed address overwrites the reason, so the caller gets that of the last one tried.
  for (addrinfo* a = found.get(); a; a = a->ai_next) {
    UniqueFd fd(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!fd.valid()) {
      *why = std::string("cannot make a socket: ") + std::strerror(errno);
      continue;
    }
    int error = 0;
    if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
      } else if (!WaitFor(fd.get(), POLLOUT, stopFd)) {
        *why = "the run stopped";
        return {};
      } else {
        // The wait also ends when the connection fails; SO_ERROR tells the outcome, 0 meaning
        // connected.
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error != 0) {
      *why = "cannot connect to " + address.host + ":" + address.port + ": " + std::strerror(error);
      continue;
    }
    // Each byte goes out as it is sent, as on a line.
    int on = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
  }
  return {};
}

}  // namespace zx
