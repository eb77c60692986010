// The six serial builtins as applets call them, on pseudo-terminals that
// the port names are mapped to: results, the received bytes through the
// ring, and the two failure boxes.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>

#include <string>

#include "builtin_fixture.h"
#include "serial_peers.h"

namespace zx::libtest {
namespace {

using test::Eventually;
using test::Pty;
using test::ReadBytes;
using test::WriteAll;

class SerialBuiltins : public BuiltinFixture {
 protected:
  void Map(const std::vector<std::pair<std::string, std::string>>& names) {
    std::string error;
    ASSERT_TRUE(run.services.serial.names.Configure(names, false, &error)) << error;
  }
  SerialPort& port() { return run.services.serial.port; }
  std::vector<std::string>& boxes() { return run.serial.boxes; }

  int32_t Open(Arg name, int32_t baud = 9600, Arg settings = u"8N1N") {
    return Call("seropenex", {name, I(baud), settings, I(77)}).AsInt();
  }
  void Send(char c) { Call("sersend", {C(static_cast<uint8_t>(c))}); }
  int32_t Data() { return Call("serdata", {}).AsInt(); }
  Value Recv() { return Call("serrecv", {}); }
  void CloseIt() { Call("serclose", {}); }
  // What the far end receives next.
  static std::string Next(Pty& pty, size_t n) { return ReadBytes(pty.master.get(), n); }
};

TEST_F(SerialBuiltins, PortNamesPickTheDevice) {
  Pty com1, com2;
  ASSERT_TRUE(com1.ok() && com2.ok());
  Map({{"COM1:", com1.path}, {"COM2:", com2.path}});
  // seropen: always COM1:, its third argument without effect.
  EXPECT_EQ(Call("seropen", {I(9600), u"8N1N", I(-1)}).AsInt(), 1);
  Send('1');
  EXPECT_EQ(Next(com1, 1), "1");
  struct Row {
    Arg name;
    Pty* far;
  } rows[] = {
      {u"COM2:", &com2},
      {u"", &com1},                     // empty: COM1:
      {StringValue(kNullText), &com1},  // a null string is empty
      {u"com2:xyz", &com2},             // cut to five
      {u"COM2:\0COM1:", &com2},         // a text ends at its zero
  };
  for (Row& row : rows) {
    ASSERT_EQ(Open(row.name), 1);
    Send('x');
    EXPECT_EQ(Next(*row.far, 1), "x");
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SerialBuiltins, ReceivedBytesAndTheEmptyRing) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Map({{"COM1:", pty.path}});
  EXPECT_EQ(Data(), 0);
  Value none = Recv();
  EXPECT_EQ(none.type, ValueType::Char);
  EXPECT_EQ(none.AsChar(), 0);
  ASSERT_EQ(Open(u"COM1:"), 1);
  EXPECT_EQ(Data(), 0);
  ASSERT_TRUE(WriteAll(pty.master.get(), std::string("\0\xFFz", 3)));
  ASSERT_TRUE(Eventually([&] { return port().received() == 3; }));
  // A zero byte and the empty ring both read as 0; serdata tells them apart.
  EXPECT_EQ(Data(), 1);
  EXPECT_EQ(Recv().AsChar(), 0);
  EXPECT_EQ(Data(), 1);
  Value high = Recv();
  EXPECT_EQ(high.type, ValueType::Char);
  EXPECT_EQ(high.AsChar(), -1);  // chars are signed
  EXPECT_EQ(Recv().AsChar(), 'z');
  EXPECT_EQ(Data(), 0);
  EXPECT_EQ(Recv().AsChar(), 0);
  // And the other way: the low 8 bits of each char.
  for (char c : std::string("\0\x80\xFFok", 5)) Send(c);
  EXPECT_EQ(Next(pty, 5), std::string("\0\x80\xFFok", 5));
}

TEST_F(SerialBuiltins, MoreThanTheRingHolds) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Map({{"COM1:", pty.path}});
  ASSERT_EQ(Open(u""), 1);
  std::string bytes;
  for (int i = 0; i < 1500; ++i) bytes += static_cast<char>(i % 251);
  ASSERT_TRUE(WriteAll(pty.master.get(), bytes));
  ASSERT_TRUE(Eventually([&] { return port().received() == bytes.size(); }));
  EXPECT_EQ(Data(), 1);
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(Recv().AsChar(), static_cast<int8_t>(bytes[i])) << i;
  EXPECT_EQ(Data(), 0);
  EXPECT_EQ(Recv().AsChar(), 0);
}

TEST_F(SerialBuiltins, SercloseDropsWhatWaits) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Map({{"COM1:", pty.path}});
  CloseIt();  // nothing open: nothing happens
  ASSERT_EQ(Open(u"COM1:"), 1);
  ASSERT_TRUE(WriteAll(pty.master.get(), std::string("\0\0", 2)));
  ASSERT_TRUE(Eventually([&] { return port().received() == 2; }));
  EXPECT_EQ(Data(), 1);
  CloseIt();
  EXPECT_EQ(Data(), 0);
  EXPECT_EQ(Recv().AsChar(), 0);
  Send('q');  // a closed port sends nothing and says nothing
  CloseIt();
  EXPECT_TRUE(boxes().empty());
  // Closed, the device is free for others.
  UniqueFd other(::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  EXPECT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

TEST_F(SerialBuiltins, APortThatCannotBeOpened) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Map({{"COM2:", "/nonexistent/ttyUSB7"}, {"COM3:", pty.path}});
  struct Row {
    Arg name;
    int32_t baud;
  } rows[] = {
      {u"COM1:", 9600},  // no device: a run without a shell has no defaults
      {u"COM2:", 9600},  // a device that is not there
      {u"LPT1:", 9600},  // a name that stands for nothing
      {u"COM3:", 0},     // a rate no line runs at
  };
  for (Row& row : rows) {
    boxes().clear();
    EXPECT_EQ(Open(row.name, row.baud), 0);
    EXPECT_EQ(boxes(), std::vector<std::string>{"Zendrix Error: Unable to open serial port"});
    EXPECT_FALSE(port().open());
  }
  // A failed open closes the port that was open, as an open does.
  ASSERT_EQ(Open(u"COM3:"), 1);
  EXPECT_EQ(Open(u"COM2:"), 0);
  EXPECT_FALSE(port().open());
  EXPECT_TRUE(vm.running());
}

// No descriptor is left for the receiver: the port opens but nobody reads
// it. The box says so, the result is 0, and the port stays open until
// serclose.
TEST_F(SerialBuiltins, NoReceiverThreadLeavesThePortOpen) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  Map({{"COM1:", pty.path}});
  // The same calls once before the limit, so that nothing on their way
  // needs a descriptor for the first time under it (the sanitizers' checks
  // of a dynamic type do, on first sight).
  EXPECT_EQ(Open(u"LPT1:"), 0);
  EXPECT_EQ(Data(), 0);
  boxes().clear();
  // The two lowest free descriptors: the port takes the first, and a limit
  // at the second refuses the receiver's.
  int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(first, 0);
  ASSERT_GT(second, first);
  ::close(first);
  ::close(second);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(second);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  int32_t result = Open(u"COM1:");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(boxes(),
            std::vector<std::string>{"Zendrix Serial Error: Unable to create read thread"});
  EXPECT_TRUE(port().open());
  EXPECT_FALSE(port().receiving());
  Send('w');
  EXPECT_EQ(Next(pty, 1), "w");
  CloseIt();
  EXPECT_FALSE(port().open());
}

}  // namespace
}  // namespace zx::libtest
