/*
 * Loads a host library on first demand and resolves its declared functions into their slots,
 * keeping the outcome for later calls.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace zx {

bool SharedLibrary::Open() {
  std::call_once(once_, [this] {
    // Never closed: the functions stay valid until the process ends.
    void* handle = dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      error_ = why ? why : soname_;
      return;
    }
    for (Function& f : functions_) {
      *f.slot = dlsym(handle, f.name);
      if (!*f.slot) {
        error_ = std::string(soname_) + ": no " + f.name;
        // Slots found earlier stay filled but open_ remains false; returning normally also uses up
        // once_, so later calls fail without another try.
        return;
      }
    }
    open_ = true;
  });
  return open_;
}

void SharedLibrary::Unopened(const char* name) const {
  std::fprintf(stderr, "zxshell: %s called without %s (%s)\n", name, soname_, error_.c_str());
  std::abort();
}

}  // namespace zx
