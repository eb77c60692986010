#include "serial/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "serial/arbitrary_rate.h"

namespace zx {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a close waits for queued output.
constexpr auto kMostDrain = std::chrono::milliseconds(500);

std::optional<speed_t> StandardSpeed(int32_t baud) {
  struct Rate {
    int32_t baud;
    speed_t speed;
  };
  static constexpr Rate kRates[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},
      {150, B150},         {200, B200},         {300, B300},         {600, B600},
      {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},
#ifdef B460800
      {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
      {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
      {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
#endif
  };
  for (const Rate& r : kRates)
    if (r.baud == baud) return r.speed;
  return std::nullopt;
}

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// A driver that cannot run at a rate reports another one: anything more
// than 2 % off is refused (the tolerance of an asynchronous line).
bool CloseEnough(uint32_t actual, uint32_t wanted) {
  uint32_t diff = actual > wanted ? actual - wanted : wanted - actual;
  return uint64_t{diff} * 50 <= wanted;
}

}  // namespace

UniqueFd OpenTty(const std::string& path, const LineSettings& settings, std::string* why) {
  if (settings.baud <= 0) {
    *why = "no line runs at " + std::to_string(settings.baud) + " baud";
    return {};
  }
  // Non-blocking: the open does not wait for a carrier, and no read or
  // write of the port ever holds a thread that must stay stoppable.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    *why = Errno("cannot open it");
    return {};
  }
  if (!::isatty(fd.get())) {
    *why = "it is no terminal device";
    return {};
  }
  // The lock keeps out every program that asks for it (another shell, most
  // terminal programs); TIOCEXCL keeps out any other open but root's.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    *why = errno == EWOULDBLOCK ? std::string("another program holds it") : Errno("cannot lock it");
    return {};
  }
  ::ioctl(fd.get(), TIOCEXCL);
  auto refuse = [&](std::string reason) {
    *why = std::move(reason);
    ::ioctl(fd.get(), TIOCNXCL);
    return UniqueFd();
  };
  termios t{};
  if (::tcgetattr(fd.get(), &t) != 0) return refuse(Errno("cannot read its settings"));
  ApplyLineSettings(settings, t);
  std::optional<speed_t> standard = StandardSpeed(settings.baud);
  if (standard) {
    ::cfsetispeed(&t, *standard);
    ::cfsetospeed(&t, *standard);
  }
  if (::tcsetattr(fd.get(), TCSANOW, &t) != 0) return refuse(Errno("it refuses the settings"));
  uint32_t baud = static_cast<uint32_t>(settings.baud);
  std::string refused = "it refuses " + std::to_string(baud) + " baud";
  if (standard) {
    if (::tcgetattr(fd.get(), &t) != 0 || ::cfgetospeed(&t) != *standard) return refuse(refused);
  } else {
    std::optional<uint32_t> actual;
    if (!SetArbitraryRate(fd.get(), baud) || !(actual = ArbitraryRate(fd.get())) ||
        !CloseEnough(*actual, baud))
      return refuse(refused);
  }
  // DTR and RTS up, whatever the handshake: a pseudo-terminal has no such
  // lines, which is no failure.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ::ioctl(fd.get(), TIOCMBIS, &lines);
  return fd;
}

void CloseTty(UniqueFd fd, int32_t baud) {
  if (!fd.valid()) return;
  int queued = 0;
  if (::ioctl(fd.get(), TIOCOUTQ, &queued) == 0 && queued > 0 && baud > 0) {
    // Ten bits a byte, half as long again for the driver's pauses.
    auto needed = std::chrono::milliseconds(int64_t{queued} * 15000 / baud + 20);
    Clock::time_point until = Clock::now() + std::min<Clock::duration>(needed, kMostDrain);
    // Nothing reports an empty output queue, so look now and then.
    while (Clock::now() < until && ::ioctl(fd.get(), TIOCOUTQ, &queued) == 0 && queued > 0)
      ::poll(nullptr, 0, 5);
  }
  // Whatever is left would make close() wait for it.
  ::tcflush(fd.get(), TCOFLUSH);
  ::ioctl(fd.get(), TIOCNXCL);
}

}  // namespace zx
