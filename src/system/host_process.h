// Programs of the host, started by argument vector and never through a
// shell: the programs and documents that applets launch, and the
// schedulers that start them later.
//
// A child gets the shell's environment, an empty signal mask and the
// default handling of every signal (the shell blocks and ignores some), its
// standard input from /dev/null (or the input given), and no descriptor of
// the shell but its standard output and error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct HostProgram {
  // A host path, or a name looked up in PATH; also the program's name when
  // `file` is given.
  std::string path;
  // When not -1: the program as a file opened for reading (below the device
  // folder), which runs instead of `path`, so that what was checked is
  // what runs. Borrowed.
  int file = -1;
  // `file` starts with "#!": its interpreter reads it through the
  // descriptor, which must then stay open in the program.
  bool script = false;
  // The working folder as a descriptor (borrowed); -1 keeps the shell's.
  int folder = -1;
  std::vector<std::string> args;  // the argument vector, the program's name first
};

// Starts the program and does not wait for it. It runs in a session of its
// own and is no child of the shell (no zombie is left). Returns 0 once it
// is running, or the errno of why it could not start (ENOENT, EACCES,
// ENOEXEC, ...); ECANCELED when `stopFd` became readable first.
int StartDetached(const HostProgram& program, int stopFd);

// Runs the program to its end with `input` on its standard input, and
// keeps the first few kilobytes of what it writes to standard output and
// error in `output`. Its exit code; -1 when it could not start (`output`
// says why), was killed, took longer than the budget or `stopFd` became
// readable (it is killed then).
int RunToEnd(const HostProgram& program, std::string_view input, int stopFd, int budgetMs,
             std::string* output);

// The host path of an executable file named `name` in the folders of
// PATH; empty when there is none.
std::string FindInPath(std::string_view name);

}  // namespace zx
