#include "registry/registry.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace zx {
namespace {

// An environment variable that names an absolute folder, as the XDG rules
// ask; relative ones are ignored.
std::string AbsoluteFolder(const char* variable) {
  const char* value = std::getenv(variable);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string DefaultRegistryPath() {
  std::string base = AbsoluteFolder("XDG_RUNTIME_DIR");
  if (base.empty()) base = AbsoluteFolder("XDG_CACHE_HOME");
  if (base.empty()) {
    std::string home = AbsoluteFolder("HOME");
    if (home.empty()) return {};
    base = home + "/.cache";
    ::mkdir(base.c_str(), 0700);
  }
  std::string folder = base + "/zxshell";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder + "/registry.db";
}

}  // namespace zx
