// Interposed write(), send() and fsync() for the fault-injection tests
// (LD_PRELOAD). Only descriptors whose target (as /proc/self/fd names it)
// contains ZX_WRITE_FAULT_PATH are touched; everything else, standard
// output and standard error included, writes as usual.
//
//   ZX_WRITE_FAULT=enospc|eio   the first ZX_WRITE_FAULT_AFTER bytes (0 if
//                               unset) are written, a write that crosses
//                               the mark is cut short there, every later
//                               one fails (eio: fsync fails too)
//   ZX_WRITE_FAULT=eintr        every other call fails with EINTR, having
//                               written nothing
//   ZX_WRITE_FAULT=short        each call writes at most three bytes
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<long long> gWritten{0};
std::atomic<unsigned> gCalls{0};

const char* Mode() {
  const char* mode = getenv("ZX_WRITE_FAULT");
  return mode ? mode : "";
}

bool Matches(int fd) {
  const char* want = getenv("ZX_WRITE_FAULT_PATH");
  if (!want || !*want || !*Mode()) return false;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  return strstr(target, want) != nullptr;
}

// How many of `count` bytes the call may write; false with errno set when
// it fails instead.
bool Decide(int fd, size_t count, size_t* allowed) {
  *allowed = count;
  if (count == 0 || !Matches(fd)) return true;
  const char* mode = Mode();
  if (strcmp(mode, "eintr") == 0) {
    if (gCalls.fetch_add(1) % 2 == 0) {
      errno = EINTR;
      return false;
    }
    return true;
  }
  if (strcmp(mode, "short") == 0) {
    *allowed = std::min<size_t>(count, 3);
    return true;
  }
  int error = strcmp(mode, "eio") == 0 ? EIO : ENOSPC;
  const char* after = getenv("ZX_WRITE_FAULT_AFTER");
  long long room = (after ? atoll(after) : 0) - gWritten.load();
  if (room <= 0) {
    errno = error;
    return false;
  }
  *allowed = std::min<size_t>(count, static_cast<size_t>(room));
  gWritten += static_cast<long long>(*allowed);
  return true;
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  size_t allowed;
  if (!Decide(fd, count, &allowed)) return -1;
  return real(fd, bytes, allowed);
}

extern "C" ssize_t send(int fd, const void* bytes, size_t count, int flags) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, int)>("send");
  size_t allowed;
  if (!Decide(fd, count, &allowed)) return -1;
  return real(fd, bytes, allowed, flags);
}

extern "C" int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  if (strcmp(Mode(), "eio") == 0 && Matches(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
