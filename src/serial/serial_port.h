// The serial port of the shell: one open port at a time, a receiver thread
// that collects what arrives into the ReceiveRing, and the applet thread's
// operations on both. The port is a device of the host (a tty, a
// pseudo-terminal, a USB adapter) or a TCP connection.
//
// Threads: the applet thread opens, sends, takes, looks and closes; the
// receiver only stores. The lock guards the ring, and nothing else is
// taken while it is held. The receiver ends when the port closes, when the
// run stops, or when a read fails (the other end hung up); the port then
// stays open without it until it is closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "serial/line_settings.h"
#include "serial/receive_ring.h"
#include "serial/unique_fd.h"

namespace zx {

class SerialPort {
 public:
  SerialPort() = default;
  // Closes the port: the shell's end is the port's.
  ~SerialPort() { Close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  enum class Opened {
    Yes,
    // The device could not be had; the port is closed.
    No,
    // The port is open, but no receiver runs: nothing arrives until it is
    // closed and opened again.
    WithoutReceiver,
  };
  // Opens `device` (a device path, or tcp:HOST:PORT) with `settings`; a
  // port open already is closed first. `stopFd` is the run's stop: it ends
  // every wait of the open and, later, the receiver. `why` says what failed.
  Opened Open(const std::string& device, const LineSettings& settings, int stopFd,
              std::string* why);
  // Wakes and joins the receiver, lets queued output go (a bounded wait),
  // closes the device and empties the ring. Nothing happens to a closed
  // port but the emptying.
  void Close();

  // Writes one byte, waiting while the device takes none (flow control, a
  // full buffer) until the run stops (`stopFd` readable). False when the
  // port is closed, the byte could not be written or the run stopped.
  bool Send(uint8_t byte, int stopFd);
  // The oldest received byte, 0 when none is waiting.
  uint8_t Take();
  bool HasData() const { return ring_.HasData(); }

  bool open() const { return port_.valid(); }
  bool receiving() const { return receiving_.load(); }
  // Bytes the receiver has read from the device since the shell began,
  // stored or dropped.
  uint64_t received() const { return received_.load(); }

 private:
  void Receive(int port, int wake, int stop);
  bool StartReceiver(int stopFd, std::string* why);

  std::mutex lock_;  // guards the ring's stores and takes
  UniqueFd port_;
  ReceiveRing ring_;
  bool tty_ = false;
  int32_t baud_ = 0;
  std::thread receiver_;
  UniqueFd wake_;  // written by Close: the receiver's end
  UniqueFd stop_;  // the receiver's own handle on the run's stop
  std::atomic<bool> receiving_{false};
  std::atomic<uint64_t> received_{0};
};

}  // namespace zx
