/*
 * Turns command-line words into an Options record or a one-line error, and supplies the help text,
 * the version text and the zoom that fits a desktop. ParseOptions works in three steps: it reads
 * options until the applet begins, joins the remaining words into the applet, then checks
 * combinations that depend on the whole line. The first mistake ends the parse, so a caller must
 * look at the error before using the options.
 */
#include "shell/options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace zx {
namespace {

// The whole text must be a number: "240x2" stops at the x and fails, as do an empty text, a
// leading plus or blank, and a value too large for T. The target is written on success alone, so a
// failed parse leaves its default in place.
template <typename T>
bool ParseNumber(const std::string& text, T min, T max, T* out) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    return false;
  *out = value;
  return true;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  std::vector<std::string> words;
  size_t i = 0;
  // Returns a copy of the result, including whatever options were already set before the mistake.
  auto fail = [&](const std::string& message) {
    result.error = message;
    return result;
  };
  for (; i < args.size(); ++i) {
    std::string arg = args[i];
    // The marker itself is skipped, so an applet whose name starts with a dash can follow it.
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-' || arg == "-") break;  // the applet path begins
    std::string value;
    bool hasInlineValue = false;
    // Splits at the first equals sign, so "--serial=COM1:=/dev/pts/3" gives "--serial" and the
    // value "COM1:=/dev/pts/3". Words with a single dash are not split.
    if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasInlineValue = true;
    }
    // Advancing i here consumes the next word, so the loop does not read it as an option. That
    // word is taken even if it starts with dashes. An inline value may be empty, as in "--zoom=",
    // and is left for the option's own check.
    auto needValue = [&]() -> bool {
      if (hasInlineValue) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    // A switch given a value fails its branch and falls through to the end of the chain:
    // "--trace=1" is reported as unknown option '--trace'.
    auto noValue = [&]() { return !hasInlineValue; };
    if (arg == "--console" && noValue()) {
      o.console = true;
    } else if (arg == "--own-folder" && noValue()) {
      o.ownFolder = true;
    } else if (arg == "--trace" && noValue()) {
      o.trace = true;
    } else if ((arg == "--help" || arg == "-h") && noValue()) {
      o.help = true;
    } else if (arg == "--version" && noValue()) {
      o.version = true;
    } else if (arg == "--screen") {
      if (!needValue()) return fail("option '--screen' needs a value WxH");
      // For "640x240" the x is at 3, giving 640 and 240.
      size_t x = value.find_first_of("xX");
      if (x == std::string::npos || !ParseNumber(value.substr(0, x), 1, 8192, &o.screenWidth) ||
          !ParseNumber(value.substr(x + 1), 1, 8192, &o.screenHeight))
        return fail("bad value '" + value + "' for '--screen': expected WxH, e.g. 640x240");
    } else if (arg == "--zoom") {
      if (!needValue() || !ParseNumber(value, 1, 16, &o.zoom))
        return fail("bad value '" + value + "' for '--zoom': expected a whole number 1 to 16");
    } else if (arg == "--root" || arg == "--registry" || arg == "--script" ||
               arg == "--screenshot" || arg == "--debug-log" || arg == "--record" ||
               arg == "--profile" || arg == "--coverage") {
      // Empty is refused because the later checks on root and record read an empty string as not
      // given.
      if (!needValue() || value.empty()) return fail("option '" + arg + "' needs a value");
      // The debug log is the fallback of this chain: a name added to the condition above without a
      // row here would overwrite it.
      std::string* target = arg == "--root"         ? &o.root
                            : arg == "--registry"   ? &o.registry
                            : arg == "--script"     ? &o.script
                            : arg == "--screenshot" ? &o.screenshot
                            : arg == "--record"     ? &o.record
                            : arg == "--profile"    ? &o.profile
                            : arg == "--coverage"   ? &o.coverage
                                                    : &o.debugLog;
      *target = value;
    } else if (arg == "--serial") {
      if (!needValue()) return fail("option '--serial' needs a value NAME=DEVICE");
      // The first equals sign divides name from device, so the device may contain more of them.
      // Both sides must be non-empty.
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == value.size())
        return fail("bad value '" + value +
                    "' for '--serial': expected NAME=DEVICE, e.g. COM1:=/dev/pts/3");
      // Repeated options add up here, in order and with duplicates kept, whereas a repeated
      // single-value option keeps its last value.
      o.serial.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg == "--dap" && noValue()) {
      o.dap = true;
    } else if (arg == "--dap-port") {
      // Parsing straight into 16 bits makes 65536 an error instead of wrapping to 0.
      uint16_t port = 0;
      if (!needValue() || !ParseNumber(value, uint16_t{0}, uint16_t{65535}, &port))
        return fail("bad value '" + value + "' for '--dap-port': expected a port 0 to 65535");
      // The port alone is enough to ask for a debugger session.
      o.dap = true;
      o.dapPort = port;
    } else if (arg == "--seed") {
      // The option's field is optional, so a seed of 0 still counts as given.
      uint32_t seed = 0;
      if (!needValue() || !ParseNumber(value, 0u, 0xFFFFFFFFu, &seed))
        return fail("bad value '" + value +
                    "' for '--seed': expected a whole number 0 to 4294967295");
      o.seed = seed;
    } else if (arg == "--heap-limit") {
      if (!needValue() || !ParseNumber(value, uint64_t{1}, uint64_t{1} << 20, &o.heapLimitMb))
        return fail("bad value '" + value +
                    "' for '--heap-limit': expected megabytes, 1 to 1048576");
    } else {
      return fail("unknown option '" + arg + "'");
    }
  }
  // Once the applet has begun, words that look like options belong to it: "a.x --trace" becomes
  // the applet text and leaves tracing off.
  for (; i < args.size(); ++i) {
    if (!o.applet.empty()) o.applet += ' ';
    o.applet += args[i];
  }
  // A window shows its help box for an empty command line; a script or a
  // terminal gets a mistake of its command line.
  if (o.dap && !o.applet.empty())
    return fail(
        "'--dap' takes the applet from the debugger's launch request, not the command line");
  if (o.console && o.applet.empty() && !o.help && !o.version && !o.dap)
    return fail("no applet given: zxshell --console [OPTIONS] [--] APPLET");
  // Console mode has nobody at a window whose session could be recorded.
  if (o.console && !o.record.empty())
    return fail("'--record' records a session at the window: it cannot go with '--console'");
  // Has to follow the joining above, since the folder is cut from the finished applet text:
  // "/docs/app.x" gives "/docs", "/app.x" gives "/", and "app.x" gives ".".
  if (o.ownFolder) {
    if (!o.root.empty()) return fail("'--own-folder' and '--root' name two device folders");
    size_t slash = o.applet.rfind('/');
    o.root = slash == std::string::npos ? "." : slash == 0 ? "/" : o.applet.substr(0, slash);
  }
  // Unset, empty and exactly "0" leave the statistics off; any other text, even "00", turns them
  // on.
  const char* stats = std::getenv("ZX_VM_STATS");
  o.vmStats = stats != nullptr && *stats != 0 && std::strcmp(stats, "0") != 0;
  return result;
}

// The defaults quoted in this text are written by hand and must be kept in step with the initial
// values in Options.
const char* UsageText() {
  return R"(Usage: zxshell [OPTIONS] [--] APPLET
       zxshell --dap [OPTIONS]
Runs a Zendrix applet file, in a window or (--console) without one.

  --console           no window: console text to standard output, message
                      boxes to standard error, answers from the script or
                      standard input
  --screen WxH        emulated screen size (default 640x240)
  --zoom N            show the drawing area N times larger (window mode)
  --root DIR          the device's file system lies below DIR (default: .)
  --own-folder        the device's file system is the applet's own folder
                      (as a double click in a file manager runs it)
  --registry FILE     the registry database (SQLite)
  --serial NAME=DEV   map a port such as COM1: to a tty, pty or tcp:HOST:PORT
  --script FILE       scripted user actions
  --screenshot FILE   write the drawing area as PNG when the run ends
  --record FILE       write what a person does at the window as a script
                      that --script plays again
  --profile FILE      write a profile of the applet in the callgrind format
                      when the run ends (callgrind_annotate, KCachegrind)
  --coverage FILE     write the applet's coverage as an lcov tracefile when
                      the run ends (genhtml, lcov -a); without zxasm's line
                      map, the lines are the disassembly's, written beside
                      FILE as APPLET.zxdis
  --debug-log FILE    platform debug output to FILE ('-' is standard error)
  --trace             one debug-log line per executed instruction
  --seed N            make rand and random repeatable
  --heap-limit MB     memory the applet's heaps may hold (default 256)
  --dap               be a debugger: speak the Debug Adapter Protocol on
                      standard input and output (the applet comes with the
                      client's launch request)
  --dap-port PORT     the same for one client on 127.0.0.1:PORT (0: any free
                      port, named on standard error)
  --help, --version   this text / the version

Exit codes: 0 the applet ended; 1 unknown file format; 2 the file cannot be
read or a bad command line; 3 (console) a run-time or fatal error.
)";
}

const char* VersionText() {
  return "zxshell 0.1.0\n";
}

// Tries zooms downwards, so the first fit is the largest. With a 640x240 screen, zoom 4 and
// 1920x1000 available, 4 needs a width of 2560 and fails, while 3 needs 1920x720 and is returned.
// The products are 64-bit so that large sizes cannot overflow an int.
std::optional<int> ZoomThatFits(const Options& options, int availableWidth, int availableHeight) {
  for (int zoom = options.zoom; zoom >= 1; --zoom)
    if (int64_t{options.screenWidth} * zoom <= availableWidth &&
        int64_t{options.screenHeight} * zoom <= availableHeight)
      return zoom;
  return std::nullopt;
}

}  // namespace zx
