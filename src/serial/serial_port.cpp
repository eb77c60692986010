#include "serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "serial/tcp.h"
#include "serial/tty.h"

namespace zx {

SerialPort::Opened SerialPort::Open(const std::string& device, const LineSettings& settings,
                                    int stopFd, std::string* why) {
  // One port at a time: the one still open goes first, with its receiver,
  // rather than being left open with nobody to close it.
  Close();
  if (IsTcpDevice(device)) {
    std::optional<TcpAddress> address = ParseTcpDevice(device);
    if (!address) {
      *why = "expected tcp:HOST:PORT";
      return Opened::No;
    }
    port_ = ConnectTcp(*address, stopFd, why);
    tty_ = false;
  } else {
    port_ = OpenTty(device, settings, why);
    tty_ = true;
  }
  if (!port_.valid()) return Opened::No;
  baud_ = settings.baud;
  return StartReceiver(stopFd, why) ? Opened::Yes : Opened::WithoutReceiver;
}

bool SerialPort::StartReceiver(int stopFd, std::string* why) {
  wake_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  // The receiver may outlive the run's own descriptor (a port closes with
  // the shell's record, after the run): it waits on a handle of its own.
  stop_.Reset(stopFd >= 0 ? ::fcntl(stopFd, F_DUPFD_CLOEXEC, 0) : -1);
  if (!wake_.valid() || (stopFd >= 0 && !stop_.valid())) {
    *why = std::string("no descriptor for the receiver: ") + std::strerror(errno);
    wake_.Reset();
    stop_.Reset();
    return false;
  }
  try {
    receiving_ = true;
    receiver_ = std::thread(&SerialPort::Receive, this, port_.get(), wake_.get(), stop_.get());
  } catch (const std::system_error& e) {
    receiving_ = false;
    *why = std::string("no receiver thread: ") + e.what();
    wake_.Reset();
    stop_.Reset();
    return false;
  }
  return true;
}

void SerialPort::Receive(int port, int wake, int stop) {
  pollfd fds[3] = {{port, POLLIN, 0}, {wake, POLLIN, 0}, {stop, POLLIN, 0}};
  nfds_t count = stop >= 0 ? 3 : 2;
  uint8_t bytes[512];
  for (;;) {
    int n = ::poll(fds, count, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents || (count == 3 && fds[2].revents)) break;
    short seen = fds[0].revents;
    if (!seen) continue;
    ssize_t got = ::read(port, bytes, sizeof bytes);
    if (got > 0) {
      {
        std::lock_guard lock(lock_);
        for (ssize_t i = 0; i < got; ++i) ring_.Store(bytes[i]);
      }
      // Counted once stored: whoever sees the count sees the bytes.
      received_ += static_cast<uint64_t>(got);
      continue;
    }
    // A read of nothing is the other end's hang-up (end of file); a failed
    // read ends the receiver as well. Only a read that would wait goes on,
    // unless the port reports a hang-up or an error that no read clears.
    if (got < 0 && (errno == EAGAIN || errno == EINTR) && !(seen & (POLLHUP | POLLERR | POLLNVAL)))
      continue;
    break;
  }
  receiving_ = false;
}

void SerialPort::Close() {
  if (receiver_.joinable()) {
    uint64_t one = 1;
    if (::write(wake_.get(), &one, sizeof one) < 0) {
      // An eventfd takes a write until its counter is full; it is not.
    }
    receiver_.join();
  }
  wake_.Reset();
  stop_.Reset();
  if (port_.valid()) {
    if (tty_)
      CloseTty(std::move(port_), baud_);
    else
      port_.Reset();
  }
  std::lock_guard lock(lock_);
  ring_.Clear();
}

bool SerialPort::Send(uint8_t byte, int stopFd) {
  if (!port_.valid()) return false;
  for (;;) {
    // Never a SIGPIPE for a connection the other end has closed.
    ssize_t put =
        tty_ ? ::write(port_.get(), &byte, 1) : ::send(port_.get(), &byte, 1, MSG_NOSIGNAL);
    if (put == 1) return true;
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // The device takes nothing now: wait for room, or for the stop.
    pollfd fds[2] = {{port_.get(), POLLOUT, 0}, {stopFd, POLLIN, 0}};
    int n = ::poll(fds, stopFd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (stopFd >= 0 && fds[1].revents)) return false;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
}

uint8_t SerialPort::Take() {
  std::lock_guard lock(lock_);
  return ring_.Take();
}

}  // namespace zx
