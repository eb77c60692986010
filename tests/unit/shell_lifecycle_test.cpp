// Many runs of the shell in one process, as the soak test makes them: each
// run starts a timer, writes a file, makes a control and ends; afterwards
// the process holds the descriptors and threads it held before, and the
// device folder holds only what the applet wrote. ZX_SHELL_CYCLES sets the
// number of runs (scripts/soak asks for a thousand).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

size_t Entries(const char* folder) {
  size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++n;
  }
  return n;
}

TEST(ShellLifecycle, RunsLeaveNoDescriptorThreadOrFileBehind) {
  int cycles = 20;
  if (const char* want = getenv("ZX_SHELL_CYCLES")) cycles = std::max(1, atoi(want));
  std::string pattern = (fs::temp_directory_path() / "zx-cycles-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path dir = pattern, device = dir / "device";
  fs::create_directories(device);
  assembler::AssembleResult applet = assembler::Assemble(
      "CInt 1\nCInt 1\nCallBI settimer\nPop\n"
      "CString \"cycle.txt\"\nCString \"text\"\nCInt 2\nCallBI WriteFile\nPop\n"
      "CInt 10\nCInt 10\nCInt 60\nCInt 20\nCInt 5\nCString \"Go\"\nCallBI addbutton\nPop\n"
      "CInt 1\nCallBI event\nPop\nHalt\n",
      "cycle.zxs");
  ASSERT_TRUE(applet.ok());
  std::ofstream(dir / "cycle.app", std::ios::binary)
      .write(reinterpret_cast<const char*>(applet.bytes.data()),
             static_cast<std::streamsize>(applet.bytes.size()));
  ParseResult parsed =
      ParseOptions({"--console", "--root", device.string(), (dir / "cycle.app").string()});
  ASSERT_EQ(parsed.error, "");

  auto run = [&] {
    int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int code = RunConsoleShell(parsed.options, nullptr, ShellIo{in, out, out});
    ::close(in);
    ::close(out);
    return code;
  };
  // The first run sets up what stays for the process's life (fonts).
  ASSERT_EQ(run(), 0);
  size_t descriptors = Entries("/proc/self/fd"), threads = Entries("/proc/self/task");
  for (int i = 0; i < cycles; ++i) ASSERT_EQ(run(), 0) << "run " << i;
  EXPECT_EQ(Entries("/proc/self/fd"), descriptors) << "descriptors left behind";
  EXPECT_EQ(Entries("/proc/self/task"), threads) << "threads left behind";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(device))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"cycle.txt"});
  std::cout << cycles << " runs: " << descriptors << " descriptors and " << threads
            << " threads before and after\n";
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zx
