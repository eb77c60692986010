// Applets on a serial line in console mode, the whole shell in this
// process: a pseudo-terminal is the line and the test is its far end. The
// port stays open until the shell ends, and the shell's end closes it:
// whatever way the run ended, the device is free again and no thread or
// descriptor is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "asm/assembler.h"
#include "serial_peers.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace zx {
namespace {

namespace fs = std::filesystem;
using test::Pty;

struct Outcome {
  std::string out, err;
  int exit = -1;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// zxshell --console --serial COM3:=DEVICE on the applet `source`, in this
// process, with its standard streams in files.
Outcome RunOnLine(const std::string& source, const std::string& device) {
  Outcome o;
  assembler::AssembleResult applet = assembler::Assemble(source, "serial.zxs");
  EXPECT_TRUE(applet.ok()) << (applet.errors.empty() ? "" : applet.errors[0]);
  std::string pattern = (fs::temp_directory_path() / "zx-serial-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return o;
  fs::path dir = pattern;
  std::ofstream(dir / "a.app", std::ios::binary)
      .write(reinterpret_cast<const char*>(applet.bytes.data()),
             static_cast<std::streamsize>(applet.bytes.size()));
  int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ParseResult parsed = ParseOptions({"--console", "--serial", "COM3:=" + device, "--serial",
                                     "COM1:=/nonexistent", (dir / "a.app").string()});
  EXPECT_EQ(parsed.error, "");
  o.exit = RunConsoleShell(parsed.options, nullptr, ShellIo{in, out, err});
  for (int fd : {in, out, err}) ::close(fd);
  o.out = Slurp(dir / "out");
  o.err = Slurp(dir / "err");
  fs::remove_all(dir);
  return o;
}

// Opens COM3: at 115200 8N1 and prints the result.
const char* kOpen = R"(
  CString "COM3:"
  CInt 115200
  CString "8N1N"
  CInt 0
  CallBI seropenex
  ToString
  CallBI putsl
  Pop
)";

// Sends "ping", then waits for four bytes and prints them.
const char* kPingPong = R"(
  .global string s
  CChar 'p'
  CallBI sersend
  Pop
  CChar 'i'
  CallBI sersend
  Pop
  CChar 'n'
  CallBI sersend
  Pop
  CChar 'g'
  CallBI sersend
  Pop
  CString ""
  SetG s
  Pop
recv:
  CallBI serdata
  JmpZ recv
  GetG s
  CallBI serrecv
  ToString
  Add
  SetG s
  CallBI strlen
  CInt 4
  LT
  JmpNZ recv
  GetG s
  CallBI putsl
  Pop
)";

// The device is free again: another program can have it to itself.
bool Free(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  return fd.valid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(SerialConsole, AnAppletTalksToTheFarEnd) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  int fds = test::OpenDescriptors(), threads = test::Threads();
  std::thread far([&] {
    if (test::ReadBytes(pty.master.get(), 4) == "ping") test::WriteAll(pty.master.get(), "pong");
  });
  Outcome run = RunOnLine(std::string(kOpen) + kPingPong + "  Halt\n", pty.path);
  far.join();
  EXPECT_EQ(run.out, "1\npong\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit, 0);
  EXPECT_TRUE(Free(pty.path));
  EXPECT_EQ(test::OpenDescriptors(), fds);
  EXPECT_TRUE(test::Eventually([&] { return test::Threads() == threads; }));
}

// The applet never closes the port, and its run ends in different ways,
// with bytes still arriving: the shell's end closes the port each time.
TEST(SerialConsole, TheShellsEndClosesThePort) {
  struct Row {
    const char* name;
    const char* ending;
    const char* err;
    int exit;
  } rows[] = {
      {"halt", "  Halt\n", "", 0},
      {"return to a negative address", "  CInt -1\n  Ret 0\n", "", 0},
      {"run-time error", "  CString \"s\"\n  Neg\n", "ALERT: Cannot negate strings\n", 3},
      {"waiting for an event that never comes", "  CInt 1\n  CallBI event\n  Halt\n", "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    int fds = test::OpenDescriptors(), threads = test::Threads();
    ::fcntl(pty.master.get(), F_SETFL, O_NONBLOCK);
    std::atomic<bool> writing{true};
    std::thread far([&] {
      while (writing)
        if (::write(pty.master.get(), "byte", 4) < 0) std::this_thread::yield();
    });
    Outcome run = RunOnLine(std::string(kOpen) + row.ending, pty.path);
    writing = false;
    far.join();
    EXPECT_EQ(run.out, "1\n");
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.exit, row.exit);
    EXPECT_TRUE(Free(pty.path));
    EXPECT_EQ(test::OpenDescriptors(), fds);
    EXPECT_TRUE(test::Eventually([&] { return test::Threads() == threads; }));
  }
}

}  // namespace
}  // namespace zx
