// Linked into the window and process tests of the ThreadSanitizer build
// only (scripts/tsan).
//
// The toolkit starts a child process with clone(CLONE_VM | CLONE_VFORK): the
// child borrows the parent's memory until it executes the program. The
// sanitizer's clone interceptor treats every clone as a fork and, in the
// child, marks its own state as "after a fork of a threaded process": in
// the parent's memory, the child sharing it. From then on the test process
// ignores every access and every lock of its main thread, reports nothing
// from it, and dies at its next new thread. Such a clone passes straight to
// the C library here, as the borrowing child runs no code of the sanitizer's
// concern until it executes; every other clone goes to the sanitizer.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...) {
  va_list more;
  va_start(more, arg);
  pid_t* parentTid = va_arg(more, pid_t*);
  void* tls = va_arg(more, void*);
  pid_t* childTid = va_arg(more, pid_t*);
  va_end(more);
  using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
  static const Clone sanitized = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
  static const Clone plain =
      reinterpret_cast<Clone>(dlsym(dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD), "clone"));
  bool borrows = (flags & CLONE_VM) && (flags & CLONE_VFORK);
  Clone real = borrows && plain ? plain : sanitized;
  return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
