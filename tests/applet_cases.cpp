// Every applet case under tests/applets and tests/limits, run in this one
// process: assembled by the assembler, run by the shell in console mode
// (its own record, presentation and lifecycle, the same as the program's)
// with its standard streams in temporary files, and compared with what the
// source expects. Each case's disassembly must assemble to the same bytes.
// What needs a process of its own (signals, the program's exit) is tested
// in ui/shell_process_test.cpp.
//
// Expectations are comments in the source, on lines of their own or after
// an instruction:
//   ; expect: TEXT      a line of standard output, in order
//   ; stderr: TEXT      a line of standard error (none given: it must be empty)
//   ; exit: N           the exit code (default 0)
//   ; args: ARGS        more options for zxshell, split at blanks
//   ; budget: N         the run stops after N jumps, calls and returns (only
//                       builds that count them run the case)
//   ; checked: N        on the fast loop, at most N of the instructions ran
//                       on the checked loop (as ZX_VM_STATS counts them)
//   ; stdin: TEXT       a line of standard input
//   ; script: ACTION    a line of the --script file
//   ; asm-error: TEXT   the assembler must refuse the source with TEXT
//   ; folder: PATH      before the run, the folder PATH exists
//   ; file: PATH FIXTURE  before the run, PATH holds the bytes of FIXTURE
//   ; link: PATH TARGET before the run, PATH is a symbolic link to TARGET
//   ; result: PATH FIXTURE  after the run, PATH holds exactly the bytes of
//                       FIXTURE; with "-" for FIXTURE, PATH does not exist
// (a PATH may hold blanks; FIXTURE and TARGET are one word)
// Within TEXT, {DIR} stands for the case's scratch folder and {FIXTURES}
// for tests/fixtures. A PATH is below {DIR}; a FIXTURE is a file below
// tests/ (written by an independent writer).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "asm/disassembler.h"
#include "shell/options.h"
#include "shell/shell.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

struct Case {
  std::string name;  // the path below tests/, without .zxs
  fs::path source;
};

struct Expectations {
  std::vector<std::string> out, err, args, in, script;
  std::vector<std::string> folders;
  std::vector<std::pair<std::string, std::string>> files, links, results;
  std::optional<std::string> asmError;
  int exit = 0;
  uint64_t budget = 0;
  std::optional<uint64_t> checked;
};

// The text after the first ';' outside quotes, or nothing.
std::optional<std::string> CommentOf(const std::string& line) {
  char quote = 0;
  bool escaped = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      return line.substr(i + 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

Expectations Read(const fs::path& source) {
  Expectations e;
  std::ifstream file(source);
  for (std::string line; std::getline(file, line);) {
    std::optional<std::string> comment = CommentOf(line);
    if (!comment) continue;
    std::string body = comment->substr(std::min(comment->find_first_not_of(' '), comment->size()));
    auto take = [&](std::string_view key, auto then) {
      if (body.rfind(key, 0) != 0) return;
      std::string value = body.substr(key.size());
      if (!value.empty() && value[0] == ' ') value.erase(0, 1);
      then(value);
    };
    take("expect:", [&](const std::string& v) { e.out.push_back(v); });
    take("stderr:", [&](const std::string& v) { e.err.push_back(v); });
    take("exit:", [&](const std::string& v) { e.exit = std::stoi(v); });
    take("args:", [&](const std::string& v) {
      for (const std::string& w : Words(v)) e.args.push_back(w);
    });
    take("stdin:", [&](const std::string& v) { e.in.push_back(v); });
    take("script:", [&](const std::string& v) { e.script.push_back(v); });
    take("asm-error:", [&](const std::string& v) { e.asmError = v; });
    take("budget:", [&](const std::string& v) { e.budget = std::stoull(v); });
    take("checked:", [&](const std::string& v) { e.checked = std::stoull(v); });
    take("folder:", [&](const std::string& v) { e.folders.push_back(v); });
    // The last word is the fixture or target; the path before it may hold
    // blanks.
    auto pair = [](const std::string& v) {
      size_t blank = v.find_last_of(' ');
      if (blank == std::string::npos) return std::pair(v, std::string());
      return std::pair(v.substr(0, v.find_last_not_of(' ', blank) + 1), v.substr(blank + 1));
    };
    take("file:", [&](const std::string& v) { e.files.push_back(pair(v)); });
    take("link:", [&](const std::string& v) { e.links.push_back(pair(v)); });
    take("result:", [&](const std::string& v) { e.results.push_back(pair(v)); });
  }
  return e;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

std::string Substituted(std::string text, const std::string& dir) {
  const std::pair<std::string, std::string> names[] = {
      {"{DIR}", dir}, {"{FIXTURES}", std::string(ZX_TESTS_DIR) + "/fixtures"}};
  for (const auto& [name, value] : names)
    for (size_t at; (at = text.find(name)) != std::string::npos;)
      text.replace(at, name.size(), value);
  return text;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes as hexadecimal pairs, for the messages about files.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The output without its last line end, as the expectations are written.
std::string Trimmed(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// A scratch folder that goes with the case.
class Scratch {
 public:
  explicit Scratch(std::string name) {
    std::replace(name.begin(), name.end(), '/', '_');
    std::string pattern = (fs::temp_directory_path() / ("zx-" + name + "-XXXXXX")).string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// One run of the shell as `zxshell --console ARGS... APPLET` would run.
struct Outcome {
  std::string out, err;
  int exit = 0;
};

// How the machine runs, beyond the command line.
struct Machine {
  bool checkedLoop = false;
  uint64_t transferBudget = 0;
  bool countSteps = false;  // whatever ZX_VM_STATS says
};

Outcome RunShell(const std::vector<std::string>& args, const std::string& input,
                 const fs::path& dir, Machine machine = {}) {
  fs::path in = dir / "stdin.txt", out = dir / "stdout.txt", err = dir / "stderr.txt";
  std::ofstream(in, std::ios::binary) << input;
  int fds[3] = {::open(in.c_str(), O_RDONLY | O_CLOEXEC),
                ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644),
                ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  Outcome o;
  ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    dprintf(fds[2], "zxshell: %s\nTry 'zxshell --help' for more information.\n",
            parsed.error.c_str());
    o.exit = 2;
  } else {
    parsed.options.checkedLoop = machine.checkedLoop;
    parsed.options.transferBudget = machine.transferBudget;
    parsed.options.vmStats = machine.countSteps;
    o.exit = RunConsoleShell(parsed.options, nullptr, ShellIo{fds[0], fds[1], fds[2]});
  }
  for (int fd : fds) ::close(fd);
  o.out = Slurp(out);
  o.err = Slurp(err);
  return o;
}

// Writes the applet and runs it: zxshell --console ARGS... DIR/NAME.
Outcome RunApplet(const std::vector<uint8_t>& bytes, const std::string& name,
                  std::vector<std::string> args, const std::string& input, const fs::path& dir,
                  Machine machine = {}) {
  fs::path applet = dir / (name + ".app");
  std::ofstream(applet, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  args.insert(args.begin(), "--console");
  args.push_back(applet.string());
  return RunShell(args, input, dir, machine);
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  fs::path root(ZX_TESTS_DIR);
  for (const char* folder : {"applets", "limits"})
    for (const auto& entry : fs::recursive_directory_iterator(root / folder))
      if (entry.path().extension() == ".zxs")
        cases.push_back(
            {fs::relative(entry.path(), root).replace_extension().string(), entry.path()});
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Each case runs on the fast loop and once more on the checked loop alone,
// which must give the same results.
enum class Loop { Fast, Checked };

class AppletCase : public ::testing::TestWithParam<std::tuple<Case, Loop>> {};

TEST_P(AppletCase, RunsAsExpected) {
  const auto& [c, loop] = GetParam();
  Expectations e = Read(c.source);
  Scratch scratch(c.name);
  ASSERT_FALSE(scratch.path().empty());
  const std::string& dir = scratch.path();

  assembler::AssembleResult assembled = assembler::Assemble(Slurp(c.source), c.source.string());
  if (e.asmError) {
    ASSERT_FALSE(assembled.ok()) << "the assembler should refuse with '" << *e.asmError << "'";
    std::string errors = Joined(assembled.errors);
    EXPECT_NE(errors.find(*e.asmError), std::string::npos) << errors;
    return;
  }
  ASSERT_TRUE(assembled.ok()) << Joined(assembled.errors);

  std::vector<std::string> args;
  for (const std::string& a : e.args) args.push_back(Substituted(a, dir));
  if (!e.script.empty()) {
    fs::path script = fs::path(dir) / "script.txt";
    std::ofstream(script) << Substituted(Joined(e.script), dir) << "\n";
    args.push_back("--script");
    args.push_back(script.string());
  }
  std::string input = e.in.empty() ? "" : Joined(e.in) + "\n";

  fs::path tests(ZX_TESTS_DIR);
  for (const std::string& folder : e.folders) fs::create_directories(fs::path(dir) / folder);
  for (const auto& [path, fixture] : e.files) {
    fs::path to = fs::path(dir) / path;
    fs::create_directories(to.parent_path());
    ASSERT_TRUE(fs::copy_file(tests / fixture, to, fs::copy_options::overwrite_existing))
        << fixture;
  }
  for (const auto& [path, target] : e.links)
    fs::create_symlink(Substituted(target, dir), fs::path(dir) / path);

#ifndef ZX_TRANSFER_BUDGET
  if (e.budget != 0) GTEST_SKIP() << "this build counts no transfers";
#endif
  const bool counted = e.checked && loop == Loop::Fast;
  Outcome run = RunApplet(assembled.bytes, c.source.stem().string(), args, input, dir,
                          Machine{loop == Loop::Checked, e.budget, counted});
  if (counted) {
    // The count is the last line of standard error.
    const size_t at = run.err.rfind("vm: ");
    ASSERT_NE(at, std::string::npos) << "no count of instructions:\n" << run.err;
    const std::string line = run.err.substr(at);
    run.err.erase(at);
    uint64_t all = 0, checked = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "vm: %" SCNu64 " instructions, %" SCNu64, &all, &checked),
              2)
        << line;
    EXPECT_LE(checked, *e.checked) << "instructions on the checked loop, of " << all;
  }
  EXPECT_EQ(Trimmed(run.out), Substituted(Joined(e.out), dir)) << "standard output";
  EXPECT_EQ(Trimmed(run.err), Substituted(Joined(e.err), dir)) << "standard error";
  EXPECT_EQ(run.exit, e.exit) << "exit code";
  for (const auto& [path, fixture] : e.results) {
    fs::path written = fs::path(dir) / path;
    if (fixture == "-") {
      EXPECT_FALSE(fs::exists(fs::symlink_status(written))) << path << " should not exist";
    } else {
      EXPECT_TRUE(fs::exists(written)) << path;
      EXPECT_EQ(Hex(Slurp(written)), Hex(Slurp(tests / fixture)))
          << path << " should hold " << fixture;
    }
  }

  // The disassembly gives back the same bytes.
  if (loop == Loop::Checked) return;
  std::string text = assembler::Disassemble(assembled.bytes);
  assembler::AssembleResult again = assembler::Assemble(text, "again.zxs");
  ASSERT_TRUE(again.ok()) << text << "\n" << Joined(again.errors);
  EXPECT_EQ(again.bytes, assembled.bytes) << "the disassembly assembles to other bytes:\n" << text;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Case, Loop>>& info) {
  std::string name = std::get<0>(info.param).name;
  if (std::get<1>(info.param) == Loop::Checked) name += "/checked";
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Applets, AppletCase,
                         ::testing::Combine(::testing::ValuesIn(AllCases()),
                                            ::testing::Values(Loop::Fast, Loop::Checked)),
                         CaseName);

// ---------------------------------------------------------------- tables

std::vector<uint8_t> Assembled(const std::string& source) {
  assembler::AssembleResult r = assembler::Assemble(source, "case.zxs");
  EXPECT_TRUE(r.ok()) << source << "\n" << Joined(r.errors);
  return r.bytes;
}

// A run-time error shows one box and stops the applet: nothing after it
// runs. The box names no code position; the debug output does.
TEST(RunTimeErrors, OneBoxAndTheRunStops) {
  struct Row {
    const char* instructions;
    const char* message;
    int pc;  // where the failing instruction starts
  };
  const Row rows[] = {
      {"CString \"abc\"\nCInt 1\nSub", "Cannot subtract with strings", 14},
      {"CString \"abc\"\nCInt 2\nMult", "Cannot multiply with strings", 14},
      {"CInt 2\nCString \"abc\"\nDiv", "Cannot divide with strings", 14},
      {"CString \"abc\"\nCInt 2\nMod", "Cannot divide with strings", 14},
      {"CInt 5\nCFloat 2.0\nMod", "Cannot mod with float", 14},
      {"CFloat 5.0\nCFloat 2.0\nMod", "Cannot mod with float", 12},
      {"CString \"abc\"\nNeg", "Cannot negate strings", 9},
      {".byte 50", "Undefined opcode", 6},
      {".byte 255", "Undefined opcode", 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Scratch scratch("error");
    std::string source = std::string("CString \"before\"\nCallBI putsl\nPop\n") + row.instructions +
                         "\nCString \"after\"\nCallBI putsl\nHalt\n";
    fs::path log = fs::path(scratch.path()) / "debug.log";
    Outcome run =
        RunApplet(Assembled(source), "error", {"--debug-log", log.string()}, "", scratch.path());
    EXPECT_EQ(run.out, "before\n");
    EXPECT_EQ(run.err, std::string("ALERT: ") + row.message + "\n");
    EXPECT_EQ(run.exit, 3);
    std::string line = "ZXApplet Runtime Error at " + std::to_string(row.pc) + ": " + row.message;
    EXPECT_NE(Slurp(log).find(line), std::string::npos) << Slurp(log);
  }
}

// Code past the first 64 KiB (reached straight on and by returns, since
// jumps name 16-bit targets) runs one checked step at a time, with runs
// that straddle the boundary and a call from beyond it into a function
// below; both loops give the same result.
TEST(FastLoop, CodePastItsReachRunsChecked) {
  std::string source =
      "  .global int n\n"
      "  Jmp begin\n"
      "twice:\n"
      "  GetG n\n  CInt 2\n  Mult\n  SetG n\n  Pop\n  Ret 0\n"
      "begin:\n";
  const int steps = 16400;  // four bytes each: 65 600 bytes of code
  for (int i = 0; i < steps; ++i) source += "  IncGA n\n  Pop\n";
  source +=
      "  Call twice\n  Pop\n  GetG n\n  CInt 3\n  Add\n  ToString\n  CallBI putsl\n"
      "  Pop\n  Halt\n";
  std::vector<uint8_t> bytes = Assembled(source);
  ASSERT_GT(bytes.size(), size_t{1} << 16);
  for (bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked loop" : "fast loop");
    Scratch scratch("reach");
    Outcome run = RunApplet(bytes, "reach", {}, "", scratch.path(), Machine{checked});
    EXPECT_EQ(run.out, std::to_string(2 * steps + 3) + "\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit, 0);
  }
}

// --screenshot in console mode: the drawing area the window would show,
// as a PNG file of the screen's size (white until something draws).
TEST(ConsoleMode, ScreenshotIsAPngOfTheScreen) {
  Scratch scratch("screenshot");
  fs::path shot = fs::path(scratch.path()) / "shot.png";
  Outcome run =
      RunApplet(Assembled("Halt\n"), "shot", {"--screen", "320x200", "--screenshot", shot.string()},
                "", scratch.path());
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "");
  std::string png = Slurp(shot);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 320u);
  EXPECT_EQ(be32(20), 200u);
  // A file that cannot be written is said so, and the run still ends well.
  Outcome refused =
      RunApplet(Assembled("Halt\n"), "shot",
                {"--screenshot", (fs::path(scratch.path()) / "no/such/dir.png").string()}, "",
                scratch.path());
  EXPECT_EQ(refused.exit, 0);
  EXPECT_NE(refused.err.find("cannot write screenshot"), std::string::npos) << refused.err;
}

// The sketch pad of examples/: strokes, the keep-screen key and quitting.
TEST(Examples, SketchRunsOnScriptedInput) {
  Scratch scratch("sketch");
  fs::path source = fs::path(ZX_TESTS_DIR) / ".." / "examples" / "sketch.zxs";
  fs::path script = fs::path(scratch.path()) / "script.txt";
  std::ofstream(script) << "down 50 60\nmove 80 90\nmove 120 95\nup 120 95\ntap 10 100\n"
                           "type kk\ntype c\ntype q\n";
  Outcome run = RunApplet(Assembled(Slurp(source)), "sketch", {"--script", script.string()}, "",
                          scratch.path());
  EXPECT_EQ(run.out, "keep-screen off\nkeep-screen on\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit, 0);
}

// Any first word other than 1975 is refused before a thread starts.
TEST(Loader, WrongMagicIsAnUnknownFormat) {
  std::vector<uint8_t> good = Assembled("CString \"never\"\nCallBI putsl\nHalt\n");
  for (uint32_t magic : {0u, 1974u, 1976u, 0xFFFFFFFFu, 1975u + 0x10000u}) {
    SCOPED_TRACE(magic);
    Scratch scratch("magic");
    std::vector<uint8_t> bytes = good;
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(magic >> (8 * i));
    Outcome run = RunApplet(bytes, "magic", {}, "", scratch.path());
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Zendrix:: Unknown File Format\n");
    EXPECT_EQ(run.exit, 1);
  }
}

}  // namespace
}  // namespace zx
