// The serial port's parts that need no device: the settings text and what
// it makes of a terminal's settings, the port names, the TCP device
// syntax, and the receive ring's rules.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "serial/line_settings.h"
#include "serial/port_names.h"
#include "serial/receive_ring.h"
#include "serial/tcp.h"

namespace zx {
namespace {

// ---------------------------------------------------------------- settings text

// Flags as the settings text leaves them, from a terminal that had other
// values everywhere the text can change something.
struct Flags {
  tcflag_t size, parity, stopBits, softFlow, hardFlow;
};

// Every flag that the text can clear starts set here, so a zero in a result shows that the text
// cleared it and not that it was never there.
termios Before() {
  termios t{};
  t.c_cflag = CS5 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
  t.c_iflag = IXON | IXOFF;
  return t;
}

// Runs one text over the flags of Before and splits the result by mask, one field for each thing
// the text controls. The rate of 9600 plays no part in what is compared.
Flags After(const char16_t* text) {
  termios t = Before();
  ApplyLineSettings(LineSettings::Parse(9600, text), t);
  return {t.c_cflag & CSIZE, t.c_cflag & (PARENB | PARODD | CMSPAR), t.c_cflag & CSTOPB,
          t.c_iflag & (IXON | IXOFF), t.c_cflag & CRTSCTS};
}

TEST(SerialSettings, EachPlaceSetsItsFlags) {
  // The parity bits exactly as Before sets them. A row that expects this value shows that its text
  // left parity alone, while "7e2x" expects PARENB by itself, so PARODD and CMSPAR must have been
  // cleared.
  const tcflag_t kept = PARENB | PARODD | CMSPAR;
  struct Row {
    const char16_t* text;
    Flags expected;
  } rows[] = {
      {u"8N1N", {CS8, 0, 0, 0, 0}},
      {u"7e2x", {CS7, PARENB, CSTOPB, IXON | IXOFF, 0}},
      {u"7E2X", {CS7, PARENB, CSTOPB, IXON | IXOFF, 0}},
      {u"6o1c", {CS6, PARENB | PARODD, 0, 0, CRTSCTS}},
      {u"8n2R", {CS8, 0, CSTOPB, 0, 0}},  // RTS only raises the line, as every open does
      // Characters that select nothing keep what the port had there.
      {u"5M3Z", {CS5, kept, CSTOPB, IXON | IXOFF, CRTSCTS}},
      {u"", {CS5, kept, CSTOPB, IXON | IXOFF, CRTSCTS}},
      {u"8", {CS8, kept, CSTOPB, IXON | IXOFF, CRTSCTS}},
      {u"\uFF18N1N", {CS5, 0, 0, 0, 0}},  // a full-width digit is no digit
      // Only the first four count.
      {u"8N1NE2", {CS8, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    // Each char16_t is narrowed to a char only to label a failure. U+FF18 becomes the byte 0x18 in
    // the label, but the parser still gets the full character.
    SCOPED_TRACE(std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
    Flags f = After(row.text);
    EXPECT_EQ(f.size, row.expected.size);
    EXPECT_EQ(f.parity, row.expected.parity);
    EXPECT_EQ(f.stopBits, row.expected.stopBits);
    EXPECT_EQ(f.softFlow, row.expected.softFlow);
    EXPECT_EQ(f.hardFlow, row.expected.hardFlow);
  }
}

TEST(SerialSettings, RawWhateverTheText) {
  termios t{};
  t.c_iflag = BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IXANY;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHONL;
  // These start at the opposite of what is expected below. With VMIN 0 and VTIME 5 a read on an
  // idle line would return nothing after half a second; with 1 and 0 it waits for at least one
  // byte.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 5;
  // No character of this text selects anything, so each change checked below is one that is made
  // whatever the settings say.
  ApplyLineSettings(LineSettings::Parse(9600, u"????"), t);
  EXPECT_EQ(t.c_iflag & (BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | PARMRK | IXANY), 0u);
  // With IGNBRK a break on the line is dropped. If both IGNBRK and BRKINT were off, it would be
  // read as a zero byte and pass for data.
  EXPECT_TRUE(t.c_iflag & IGNBRK);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN | ECHONL), 0u);
  // Both bits start clear, so the call itself has to set them: CREAD turns the receiver on and
  // CLOCAL makes the line ignore the modem's control signals.
  EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// ---------------------------------------------------------------- port names

TEST(SerialPortNames, ShellNamesThenTheDevicesOwn) {
  PortNames names;
  std::string error;
  EXPECT_EQ(names.Device(u"COM1:"), std::nullopt) << "nothing of the host's before configured";
  // COM2: is given twice and the later device wins. The lower-case "com3:" must also be found as
  // COM3:, since case does not count on either side.
  std::vector<std::pair<std::string, std::string>> given = {{"COM2:", "/dev/pts/7"},
                                                            {"com3:", "tcp:localhost:7000"},
                                                            {"COM2:", "/dev/ttyUSB0"},
                                                            {"IR", "/dev/ttyS4"}};
  ASSERT_TRUE(names.Configure(given, false, &error));
  EXPECT_EQ(names.Device(u"COM1:"), std::nullopt) << "the host's lines only when asked for";
  EXPECT_EQ(names.Device(u"COM2:"), "/dev/ttyUSB0");
  // The same object is configured again, now with the host's lines. The numbers shift by one, so
  // COM1: is ttyS0 and com9: is ttyS8, but a given name such as COM2: goes before the host's own.
  ASSERT_TRUE(names.Configure(given, true, &error));
  struct Row {
    const char16_t* name;
    std::optional<std::string> device;
  } rows[] = {
      {u"COM1:", "/dev/ttyS0"},
      {u"com9:", "/dev/ttyS8"},
      {u"COM2:", "/dev/ttyUSB0"},
      {u"cOm3:", "tcp:localhost:7000"},
      {u"COM3:xyz", "tcp:localhost:7000"},  // only five characters count
      {u"COM0:", std::nullopt},
      {u"COMA:", std::nullopt},
      {u"COM1", std::nullopt},
      {u"/dev/ttyS0", std::nullopt},
      {u"IR", "/dev/ttyS4"},
      {u"", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
    EXPECT_EQ(names.Device(row.name), row.device);
  }
}

TEST(SerialPortNames, ATcpDeviceNeedsHostAndPort) {
  // The last one is an IPv6 address without brackets, where the colons do not tell the end of the
  // host from the start of the port.
  for (const char* device : {"tcp:", "tcp:host", "tcp::7000", "tcp:host:", "tcp:::1:7000"}) {
    PortNames names;
    std::string error;
    EXPECT_FALSE(names.Configure({{"COM1:", device}}, true, &error)) << device;
    EXPECT_NE(error.find("--serial"), std::string::npos) << error;
  }
}

TEST(SerialTcpDevice, HostAndPort) {
  struct Row {
    const char* device;
    const char* host;
    const char* port;
  } rows[] = {
      {"tcp:localhost:7000", "localhost", "7000"},
      {"tcp:192.0.2.1:23", "192.0.2.1", "23"},
      {"tcp:[::1]:7000", "::1", "7000"},
      {"tcp:serial-server:telnet", "serial-server", "telnet"},
  };
  for (const Row& row : rows) {
    // The brackets around an IPv6 address are taken off, and the port stays text, so a service
    // name such as "telnet" comes through unresolved.
    std::optional<TcpAddress> a = ParseTcpDevice(row.device);
    ASSERT_TRUE(a) << row.device;
    EXPECT_EQ(a->host, row.host);
    EXPECT_EQ(a->port, row.port);
  }
  EXPECT_FALSE(ParseTcpDevice("/dev/ttyS0"));
  EXPECT_FALSE(ParseTcpDevice("tcp:[]:1"));
}

// ---------------------------------------------------------------- receive ring

TEST(ReceiveRing, HoldsAThousandAndTwentyThreeAndKeepsTheOldest) {
  ReceiveRing ring;
  EXPECT_FALSE(ring.HasData());
  // An empty ring gives 0, the same as a stored zero byte, so only HasData tells the two apart.
  EXPECT_EQ(ring.Take(), 0);
  // Store answers whether the byte was kept: 0 to 1022 go in, and from 1023 on each is refused
  // without pushing out an older one. The values wrap at 256, so the byte for 1000 is 232.
  for (int i = 0; i < 1500; ++i) EXPECT_EQ(ring.Store(static_cast<uint8_t>(i)), i < 1023) << i;
  EXPECT_TRUE(ring.HasData());
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(ring.Take(), static_cast<uint8_t>(i)) << i;
  EXPECT_FALSE(ring.HasData());
  EXPECT_EQ(ring.Take(), 0);
}

TEST(ReceiveRing, OrderAcrossTheWrapAndClear) {
  ReceiveRing ring;
  // Round after round, so that both positions pass the end of the entries.
  for (int round = 0; round < 5; ++round) {
    // Two rounds already move 1400 bytes, more than the ring can hold at once, though no round
    // fills it.
    for (int i = 0; i < 700; ++i) ASSERT_TRUE(ring.Store(static_cast<uint8_t>(i + round)));
    for (int i = 0; i < 700; ++i) ASSERT_EQ(ring.Take(), static_cast<uint8_t>(i + round));
  }
  ring.Store(0);  // a zero byte is data
  EXPECT_TRUE(ring.HasData());
  ring.Store(7);
  ring.Clear();
  EXPECT_FALSE(ring.HasData());
  EXPECT_EQ(ring.Take(), 0);
  // A cleared ring takes bytes again, and the next one out is the 9 and neither the 0 nor the 7
  // from before.
  EXPECT_TRUE(ring.Store(9));
  EXPECT_EQ(ring.Take(), 9);
}

}  // namespace
}  // namespace zx
