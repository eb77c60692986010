// The serial port against real far ends: a pseudo-terminal pair (the port
// is the slave, the test holds the master) and a TCP peer on the loopback.
// No open, close or stop may leak a descriptor or a thread, hang or lose
// the order of bytes.
#include "serial/serial_port.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "serial/arbitrary_rate.h"
#include "serial_peers.h"

namespace zx {
namespace {

using test::Eventually;
using test::Pty;
using test::ReadBytes;
using test::TcpPeer;
using test::WriteAll;

LineSettings Line(const char16_t* text, int32_t baud = 9600) {
  return LineSettings::Parse(baud, text);
}

// A run's stop as the port sees it: a descriptor that becomes readable.
struct Stop {
  UniqueFd fd{::eventfd(0, EFD_CLOEXEC)};
  void Request() {
    uint64_t one = 1;
    ASSERT_EQ(::write(fd.get(), &one, sizeof one), 8);
  }
};

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Takes what the ring holds.
std::string Drain(SerialPort& port) {
  std::string got;
  while (port.HasData()) got += static_cast<char>(port.Take());
  return got;
}

// A pseudo-terminal whose slave is the port, and the run's stop.
class SerialPortPty : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty.ok()); }
  // Opens `port` on the pseudo-terminal with these settings.
  void Open(SerialPort& on, const char16_t* settings = u"8N1N") {
    std::string why;
    ASSERT_EQ(on.Open(pty.path, Line(settings), stop.fd.get(), &why), SerialPort::Opened::Yes)
        << why;
  }

  Pty pty;
  Stop stop;
  SerialPort port;
};

TEST_F(SerialPortPty, SettingsReachTheLine) {
  struct Row {
    const char16_t* text;
    int32_t baud;
    speed_t speed;
    tcflag_t cflags, iflags;
  } rows[] = {
      {u"8N1N", 9600, B9600, 0, 0},
      {u"7e2x", 19200, B19200, CSTOPB, IXON | IXOFF},
      {u"8N1C", 115200, B115200, CRTSCTS, 0},
      {u"8N2R", 300, B300, CSTOPB, 0},
  };
  for (const Row& row : rows) {
    SerialPort port;
    std::string why;
    ASSERT_EQ(port.Open(pty.path, Line(row.text, row.baud), stop.fd.get(), &why),
              SerialPort::Opened::Yes)
        << why;
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is
    // told; stop bits, flow control, the rate and raw mode it carries.
    termios t = pty.Settings();
    EXPECT_EQ(::cfgetospeed(&t), row.speed);
    EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), row.cflags);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), row.iflags);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CLOCAL, tcflag_t{CLOCAL});
  }
}

TEST_F(SerialPortPty, AnyRateTheDeviceTakes) {
  for (int32_t baud : {31250, 250000, 9601}) {
    SerialPort port;
    std::string why;
    ASSERT_EQ(port.Open(pty.path, Line(u"8N1N", baud), stop.fd.get(), &why),
              SerialPort::Opened::Yes)
        << baud << ": " << why;
    EXPECT_EQ(ArbitraryRate(pty.master.get()), static_cast<uint32_t>(baud));
  }
  for (int32_t baud : {0, -9600}) {
    SerialPort port;
    std::string why;
    EXPECT_EQ(port.Open(pty.path, Line(u"8N1N", baud), stop.fd.get(), &why), SerialPort::Opened::No)
        << baud;
    EXPECT_FALSE(port.open());
  }
}

TEST_F(SerialPortPty, EveryByteBothWaysInOrder) {
  Open(port);
  std::string bytes = AllBytes() + AllBytes();
  for (char c : bytes) ASSERT_TRUE(port.Send(static_cast<uint8_t>(c), stop.fd.get()));
  EXPECT_EQ(ReadBytes(pty.master.get(), bytes.size()), bytes);

  ASSERT_TRUE(WriteAll(pty.master.get(), bytes));
  std::string got;
  ASSERT_TRUE(Eventually([&] {
    got += Drain(port);
    return got.size() >= bytes.size();
  }));
  EXPECT_EQ(got, bytes);
}

TEST_F(SerialPortPty, AFullRingKeepsTheFirstThousandAndTwentyThree) {
  Open(port);
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += static_cast<char>(i * 7 % 256);
  ASSERT_TRUE(WriteAll(pty.master.get(), bytes));
  ASSERT_TRUE(Eventually([&] { return port.received() == bytes.size(); }));
  EXPECT_EQ(Drain(port), bytes.substr(0, 1023));
  EXPECT_EQ(port.Take(), 0);
  // Room again: what comes now is kept.
  ASSERT_TRUE(WriteAll(pty.master.get(), "after"));
  ASSERT_TRUE(Eventually([&] { return port.received() == bytes.size() + 5; }));
  EXPECT_EQ(Drain(port), "after");
}

TEST_F(SerialPortPty, CloseEmptiesTheRingAndFreesTheDevice) {
  Open(port);
  ASSERT_TRUE(WriteAll(pty.master.get(), std::string("\0\0x", 3)));
  ASSERT_TRUE(Eventually([&] { return port.received() == 3; }));
  EXPECT_TRUE(port.HasData());
  port.Close();
  EXPECT_FALSE(port.open());
  EXPECT_FALSE(port.HasData());
  EXPECT_EQ(port.Take(), 0);
  EXPECT_FALSE(port.Send('x', stop.fd.get()));
  port.Close();  // closing a closed port only empties the ring
  // The device is anybody's again.
  SerialPort other;
  Open(other);
}

TEST_F(SerialPortPty, HeldPortsAreBusy) {
  SerialPort first, second;
  std::string why;
  ASSERT_EQ(first.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes);
  EXPECT_EQ(second.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
  EXPECT_NE(why.find("another program"), std::string::npos) << why;
  // Another program that locks the device keeps the shell out as well.
  first.Close();
  UniqueFd other(::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(first.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
  // The busy port refused nothing of the first's: it still works.
  other.Reset();
  ASSERT_EQ(first.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes);
  EXPECT_EQ(second.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
  ASSERT_TRUE(first.Send('k', stop.fd.get()));
  EXPECT_EQ(ReadBytes(pty.master.get(), 1), "k");
}

TEST(SerialPortDevices, ThatCannotBeOpened) {
  Stop stop;
  auto dir = std::filesystem::temp_directory_path();
  std::string file = (dir / ("zx-serial-plain-" + std::to_string(::getpid()))).string();
  std::ofstream(file) << "not a line";
  for (const std::string& device :
       {std::string("/nonexistent/ttyS9"), file, std::string("/dev/null")}) {
    SerialPort port;
    std::string why;
    EXPECT_EQ(port.Open(device, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No)
        << device;
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(port.open());
  }
  std::filesystem::remove(file);
}

TEST_F(SerialPortPty, AnOpenClosesThePortOpenBefore) {
  Pty& a = pty;
  Pty b;
  ASSERT_TRUE(b.ok());
  std::string why;
  Open(port);
  ASSERT_TRUE(WriteAll(a.master.get(), "old"));
  ASSERT_TRUE(Eventually([&] { return port.received() == 3; }));
  ASSERT_EQ(port.Open(b.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes);
  EXPECT_FALSE(port.HasData());
  SerialPort other;
  EXPECT_EQ(other.Open(a.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes)
      << "the first device is free again";
  // And the same device again, while it is open, reopens it.
  ASSERT_EQ(port.Open(b.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes);
  ASSERT_TRUE(port.Send('b', stop.fd.get()));
  EXPECT_EQ(ReadBytes(b.master.get(), 1), "b");
}

TEST_F(SerialPortPty, OpenAndCloseLeakNothing) {
  int fds = test::OpenDescriptors(), threads = test::Threads();
  {
    SerialPort port;
    std::string why;
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(port.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes)
          << i << ": " << why;
      if (i % 2) port.Close();  // and every other open closes the one before
    }
  }  // the last one closes with the port
  EXPECT_EQ(test::OpenDescriptors(), fds);
  EXPECT_EQ(test::Threads(), threads);
}

// Bytes keep coming while the applet closes: the close neither waits for
// them to stop nor loses its way, and a new open starts empty.
TEST_F(SerialPortPty, CloseWhileBytesArrive) {
  std::string why;
  std::atomic<bool> writing{true};
  ::fcntl(pty.master.get(), F_SETFL, O_NONBLOCK);
  std::thread writer([&] {
    std::string chunk(256, 'z');
    while (writing)
      if (::write(pty.master.get(), chunk.data(), chunk.size()) < 0)
        std::this_thread::yield();  // full: the port is closed meanwhile
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(port.Open(pty.path, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes)
        << why;
    uint64_t before = port.received();
    ASSERT_TRUE(Eventually([&] { return port.received() > before; }));
    port.Close();
    EXPECT_FALSE(port.HasData());
  }
  writing = false;
  writer.join();
}

TEST_F(SerialPortPty, AHangUpEndsTheReceiverAndThePortStaysOpen) {
  Open(port);
  ASSERT_TRUE(WriteAll(pty.master.get(), "bye"));
  ASSERT_TRUE(Eventually([&] { return port.received() == 3; }));
  pty.master.Reset();  // the far end goes
  ASSERT_TRUE(Eventually([&] { return !port.receiving(); }));
  EXPECT_TRUE(port.open());
  EXPECT_EQ(Drain(port), "bye") << "what came before the hang-up stays";
  port.Close();
  EXPECT_FALSE(port.open());
}

// XON/XOFF for real: the far end's XOFF holds a send until its XON, or
// until the run stops, which also ends the receiver.
TEST_F(SerialPortPty, XoffHoldsASendUntilXonOrTheStop) {
  Open(port, u"8N1X");
  // A byte after the XOFF shows that the XOFF has been seen (it is no data).
  ASSERT_TRUE(WriteAll(pty.master.get(), "\x13g"));
  ASSERT_TRUE(Eventually([&] { return port.received() == 1; }));
  bool sent = false;
  std::thread applet([&] { sent = port.Send('a', stop.fd.get()); });
  ASSERT_TRUE(WriteAll(pty.master.get(), "\x11"));
  EXPECT_EQ(ReadBytes(pty.master.get(), 1), "a");
  applet.join();
  EXPECT_TRUE(sent);

  ASSERT_TRUE(WriteAll(pty.master.get(), "\x13h"));
  ASSERT_TRUE(Eventually([&] { return port.received() == 2; }));
  applet = std::thread([&] { sent = port.Send('b', stop.fd.get()); });
  stop.Request();
  applet.join();
  EXPECT_FALSE(sent);
  ASSERT_TRUE(Eventually([&] { return !port.receiving(); }));
  EXPECT_TRUE(port.open());
  EXPECT_EQ(Drain(port), "gh");
}

// ---------------------------------------------------------------- TCP

TEST(SerialPortTcp, BytesBothWaysAndTheEnd) {
  TcpPeer peer;
  ASSERT_NE(peer.port, 0);
  Stop stop;
  SerialPort port;
  std::string why;
  // The settings have no meaning on a connection, not even the rate.
  ASSERT_EQ(port.Open(peer.device(), Line(u"?", 0), stop.fd.get(), &why), SerialPort::Opened::Yes)
      << why;
  ASSERT_TRUE(peer.Accept());
  std::string bytes = AllBytes();
  for (char c : bytes) ASSERT_TRUE(port.Send(static_cast<uint8_t>(c), stop.fd.get()));
  EXPECT_EQ(ReadBytes(peer.connection.get(), bytes.size()), bytes);
  ASSERT_TRUE(WriteAll(peer.connection.get(), bytes));
  ASSERT_TRUE(Eventually([&] { return port.received() == bytes.size(); }));
  EXPECT_EQ(Drain(port), bytes);
  // The peer hangs up: no more receiver, and a send fails quietly.
  peer.connection.Reset();
  ASSERT_TRUE(Eventually([&] { return !port.receiving(); }));
  EXPECT_TRUE(port.open());
  port.Close();
  EXPECT_FALSE(port.Send('x', stop.fd.get()));
}

TEST(SerialPortTcp, OneConnectionPerOpenClosedByClose) {
  TcpPeer peer;
  ASSERT_NE(peer.port, 0);
  Stop stop;
  SerialPort port;
  std::string why;
  int fds = test::OpenDescriptors(), threads = test::Threads();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(port.Open(peer.device(), Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::Yes)
        << why;
    ASSERT_TRUE(peer.Accept());
    port.Close();
    // The peer sees the end of this connection.
    char c;
    ASSERT_TRUE(test::Readable(peer.connection.get()));
    EXPECT_EQ(::read(peer.connection.get(), &c, 1), 0);
    peer.connection.Reset();
  }
  EXPECT_EQ(test::OpenDescriptors(), fds);
  EXPECT_TRUE(Eventually([&] { return test::Threads() == threads; }));
}

TEST(SerialPortTcp, NobodyListening) {
  TcpPeer peer;
  ASSERT_NE(peer.port, 0);
  std::string device = peer.device();
  peer.listener.Reset();  // the port is free, and refuses
  Stop stop;
  SerialPort port;
  std::string why;
  EXPECT_EQ(port.Open(device, Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
  EXPECT_NE(why.find("cannot connect"), std::string::npos) << why;
  EXPECT_EQ(port.Open("tcp:nohost", Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
}

TEST(SerialPortTcp, AStoppedRunConnectsNowhere) {
  TcpPeer peer;
  ASSERT_NE(peer.port, 0);
  Stop stop;
  stop.Request();
  SerialPort port;
  std::string why;
  EXPECT_EQ(port.Open(peer.device(), Line(u"8N1N"), stop.fd.get(), &why), SerialPort::Opened::No);
  EXPECT_FALSE(port.open());
}

}  // namespace
}  // namespace zx
