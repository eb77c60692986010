// Libraries of the host that only some runs need (SQLite for the registry,
// fontconfig and FreeType for text, libpng for screenshots), opened the
// first time one is needed instead of by the dynamic loader at start: a
// console run that never touches them starts in half the time.
//
// A file that calls into such a library declares each function it uses as
// a SharedFunction under the library's own name, so the calls read as
// before; the object hides the library's declaration of the same name.
//   SharedLibrary sqlite("libsqlite3.so.0");
//   ZX_SHARED_FUNCTION(sqlite, sqlite3_close);  // a SharedFunction named sqlite3_close
// The way in to the library calls Open() first and fails as it would for
// any other unusable resource when that is false.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zx {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname) : soname_(soname) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens the library and finds every function declared on it, once; true
  // when all are there. Safe from any thread.
  bool Open();
  // Why Open() failed ("libpng16.so.16: cannot open shared object ...").
  const std::string& error() const { return error_; }

  // For SharedFunction: `*slot` is set by Open(). Called while the
  // program's statics are made, before any thread.
  void Declare(const char* name, void** slot) { functions_.push_back({name, slot}); }
  // A function called without a successful Open(): a fault of the caller.
  [[noreturn]] void Unopened(const char* name) const;

 private:
  struct Function {
    const char* name;
    void** slot;
  };
  const char* soname_;
  std::once_flag once_;
  bool open_ = false;
  std::string error_;
  std::vector<Function> functions_;
};

template <typename F>
class SharedFunction;

template <typename R, typename... A>
class SharedFunction<R(A...)> {
 public:
  SharedFunction(SharedLibrary& library, const char* name) : library_(library), name_(name) {
    library.Declare(name, &function_);
  }
  R operator()(A... args) const {
    if (!library_.Open()) library_.Unopened(name_);
    return reinterpret_cast<R (*)(A...)>(function_)(args...);
  }

 private:
  SharedLibrary& library_;
  const char* name_;
  void* function_ = nullptr;
};

template <typename R, typename... A>
class SharedFunction<R(A...) noexcept> : public SharedFunction<R(A...)> {
 public:
  using SharedFunction<R(A...)>::SharedFunction;
};

}  // namespace zx

#define ZX_SHARED_FUNCTION(library, name) \
  ::zx::SharedFunction<decltype(::name)> name(library, #name)
