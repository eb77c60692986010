/*
 * Finds the shell program and its sounds at fixed places relative to the running executable's
 * folder, taking the first that passes a file check; an empty string means none was found.
 */
#include "system/installation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

namespace zx {
namespace {

// Folders can pass X_OK too, hence the regular-file test; stat follows links.
bool IsProgram(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ProgramFolder() {
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  // A slash at index 0 is kept, so /zxshell gives / and not the empty string that callers take as
  // failure.
  return slash == std::string::npos ? std::string() : path.substr(0, slash ? slash : 1);
}

std::string ShellProgram() {
  const char* chosen = std::getenv("ZXSHELL");
  if (chosen && chosen[0] == '/' && IsProgram(chosen)) return chosen;
  std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // zxshell itself, zxshell-window beside it, or zxshell-window installed
  // in libexec/zxshell.
  for (std::string candidate : {folder + "/zxshell", folder + "/../../bin/zxshell"})
    if (IsProgram(candidate)) return candidate;
  return {};
}

std::string InstalledSoundFolder() {
  std::string folder = ProgramFolder();
  if (folder.empty()) return {};
  // A folder counts once its OpenProg.wav is readable; other sounds are not checked.
  for (std::string candidate : {folder + "/sounds", folder + "/../share/zxshell/sounds",
                                folder + "/../../share/zxshell/sounds"})
    if (::access((candidate + "/OpenProg.wav").c_str(), R_OK) == 0) return candidate;
  return {};
}

}  // namespace zx
