// The command line of zxshell.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx {

class RunObserver;

struct Options {
  bool console = false;
  int screenWidth = 640;
  int screenHeight = 240;
  int zoom = 1;
  std::string root;  // empty: the current directory
  // --own-folder: the root is the folder that holds the applet file (as a
  // desktop's double click starts it), set from `applet` once parsed.
  bool ownFolder = false;
  std::string registry;
  std::vector<std::pair<std::string, std::string>> serial;  // port name, device
  std::string script;
  std::string screenshot;
  // A person's session at the window, written as a script (window mode).
  std::string record;
  // When the run ends: a profile in the callgrind format, an lcov tracefile.
  std::string profile;
  std::string coverage;
  std::string debugLog;
  bool trace = false;
  // Not an option of the command line: runs every instruction through the
  // checked loop, so tests can hold the fast loop to the same results.
  bool checkedLoop = false;
  // Not an option either: in builds that count them (ZX_TRANSFER_BUDGET),
  // the run stops after this many jumps, calls and returns (0: no limit).
  uint64_t transferBudget = 0;
  // From the environment (ZX_VM_STATS set, and not to 0): at the end of the
  // run, how many instructions ran and how many of them on the checked
  // loop, on standard error.
  bool vmStats = false;
  std::optional<uint32_t> seed;
  uint64_t heapLimitMb = 256;
  // --dap, --dap-port PORT: a debugger over the Debug Adapter Protocol on
  // standard input and output, or for one client on 127.0.0.1:PORT.
  bool dap = false;
  std::optional<uint16_t> dapPort;
  // Not options: what watches the run (the debugger of a --dap session),
  // and who hears the console text besides the presentation (its client,
  // in a window: console mode's text is the session's standard output).
  RunObserver* observer = nullptr;
  std::function<void(std::u16string_view)> consoleTap;
  bool help = false;
  bool version = false;
  std::string applet;  // the words after the options joined by single blanks
};

struct ParseResult {
  Options options;
  std::string error;  // empty on success; one line naming the bad option
};

ParseResult ParseOptions(const std::vector<std::string>& args);

// The largest zoom, at most `options.zoom`, at which the drawing area of the
// emulated screen fits into `availableWidth` x `availableHeight` (the
// desktop's room for it, without the window's frame and command bar);
// nothing when not even zoom 1 fits.
std::optional<int> ZoomThatFits(const Options& options, int availableWidth, int availableHeight);
const char* UsageText();
const char* VersionText();

}  // namespace zx
