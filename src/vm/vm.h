// The virtual machine of one applet run: its heaps and texts, the loaded
// sections, the interpreter's registers, the running flag and the stop
// protocol. One instance per process; the interpreter and every builtin run
// on the applet thread, the stop protocol may run on either thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/random.h"
#include "vm/applet_file.h"
#include "vm/builtins.h"
#include "vm/debug_log.h"
#include "vm/heap.h"
#include "vm/host.h"
#include "vm/texts.h"
#include "vm/value.h"

namespace zx {

inline constexpr uint32_t kInitialStackSlots = 512;
inline constexpr uint32_t kStackStep = 10;

struct VmState {
  const uint8_t* code = nullptr;
  uint32_t codeSize = 0;
  int32_t pc = 0;
  Value* stack = nullptr;
  uint32_t stackTop = 0;
  uint32_t stackCapacity = 0;
  uint32_t stackReserved = 0;  // slots of the block behind the stack, >= stackCapacity
  int32_t framePointer = 0;
  Value returnValue = IntValue(0);
  const uint8_t* floatTable = nullptr;
  uint32_t floatCount = 0;
  const char16_t* stringTable = nullptr;
  uint32_t stringUnits = 0;
  Value* globals = nullptr;
  uint32_t globalCount = 0;
  const uint8_t* descriptors = nullptr;
  uint32_t descriptorCount = 0;
};

// A string argument popped by a builtin: freed when the handler is done.
class OwnedText {
 public:
  OwnedText(TextStore& texts, Value v) : texts_(&texts), handle_(v.IsString() ? v.payload : 0) {}
  ~OwnedText() { texts_->Free(handle_); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;

  // Null when the argument was a null string, not a string, or stale.
  const char16_t* get() const { return texts_->Get(handle_); }
  bool isNull() const { return get() == nullptr; }
  std::u16string_view view() const { return texts_->View(handle_); }

 private:
  TextStore* texts_;
  TextHandle handle_;
};

class Vm {
 public:
  Vm(Host& host, DebugLog& log);
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  Host& host;
  DebugLog& log;
  RuntimeHeaps heaps;
  TextStore texts{heaps};
  AppletHeader header;
  VmState state;
  bool trace = false;
  // The source of rand and random; --seed makes it repeatable.
  Pcg32 rng;

  // ---- loader (applet thread) ----
  // The UI thread's look at the header. `reason` says why a file was refused.
  enum class HeaderCheck { Ok, WrongMagic, Unreadable };
  static HeaderCheck CheckHeader(const std::string& path, std::string* reason);
  // Called by the starter before the thread runs, so that a stop protocol
  // racing with the start never releases sections under the loader.
  void EnterAppletThread();
  int AppletThreadMain(const std::string* path);
  bool LoadApplet(const std::string& path);
  bool AllocateSections();
  void InitGlobals();
  void RunApplet();
  // The operand stack of a run: 512 zero-filled slots on the ValueHeap.
  bool CreateStack();
  void FreeStack();

  // ---- operand stack ----
  void Push(Value v) {
    if (state.stackTop >= state.stackCapacity) [[unlikely]] {
      StackOverflow(v);
      return;
    }
    state.stack[state.stackTop++] = v;
    if (state.stackTop == state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity + kStackStep);
  }
  Value Pop() {
    if (state.stackTop == 0) [[unlikely]]
      return StackUnderflow();
    Value v = state.stack[--state.stackTop];
    if (state.stackTop + 2 * kStackStep < state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity - kStackStep);
    return v;
  }

  // Pop for a value that was used in place.
  void DropTop() {
    --state.stackTop;
    if (state.stackTop + 2 * kStackStep < state.stackCapacity) [[unlikely]]
      ResizeStack(state.stackCapacity - kStackStep);
  }

  // ---- builtin convention helpers ----
  // Each payload is read as the declared type without conversion; a text
  // that arrives where a number was declared is still freed.
  int32_t PopInt() { return PopNumber().AsInt(); }
  int8_t PopChar() { return PopNumber().AsChar(); }
  float PopFloat() { return PopNumber().AsFloat(); }
  // The top value without taking it, or a Void on an empty stack.
  Value Peek() const { return state.stackTop ? state.stack[state.stackTop - 1] : VoidValue(); }
  OwnedText PopString() { return OwnedText(texts, Pop()); }
  Value PopNumber() {
    Value v = Pop();
    FreeValue(texts, v);
    return v;
  }
  void PopAndFree(int n) {
    for (int i = 0; i < n; ++i) FreeValue(texts, Pop());
  }
  void ReturnValue(Value v) {
    FreeValue(texts, state.returnValue);
    state.returnValue = v;
  }
  void ReturnInt(int32_t i) { ReturnValue(IntValue(i)); }
  void ReturnChar(int32_t c) { ReturnValue(CharValue(c)); }
  void ReturnFloat(float f) { ReturnValue(FloatValue(f)); }
  // A new text as the result; a failed allocation gives a null string.
  void ReturnString(std::u16string_view text) { ReturnValue(StringValue(texts.Make(text))); }

  // ---- errors ----
  void ShowAlert(std::u16string_view text);
  void FatalError(std::u16string_view text);
  void RuntimeError(std::u16string_view text);
  void RuntimeErrorSilent();
  // Duplicates a text for a new holder; FatalError when memory is exhausted.
  TextHandle DupString(TextHandle h);
  TextHandle DupString(std::u16string_view text);

  // ---- running flag and stop protocol ----
  bool running() const { return running_.load(std::memory_order_relaxed) != 0; }
  void StopAppletThread();
  void ReleaseAppletSections();
  void CloseApplet();
  // Waits (up to `ms`) until the applet thread has left the interpreter.
  bool WaitOutsideInterpreter(int ms);
  // Sleeps on the applet thread; ends early when the applet is stopped.
  void InterruptibleSleep(int64_t ms);
  bool insideInterpreter() const { return inside_.load(); }
  bool onAppletThread() const;

  // True once a run-time or fatal error showed its message (console exit 3).
  bool errorShown() const { return errorShown_.load(); }
  bool fatal() const { return fatal_.load(); }

 private:
  template <bool kTrace>
  void FetchLoop();
  void ResizeStack(uint32_t capacity);
  void StackOverflow(Value v);
  Value StackUnderflow();
  void TraceInstruction(int32_t pc, uint8_t op);

  std::atomic<uint8_t> running_{1};
  // What the fetch loop compares pc with: the code size while running, 0 from
  // the moment the flag is cleared (set together, under stopMutex_).
  std::atomic<uint32_t> fetchLimit_{0};
  std::atomic<bool> inside_{false};
  std::atomic<bool> errorShown_{false};
  std::atomic<bool> fatal_{false};
  std::atomic<uint64_t> appletThreadId_{0};

  std::mutex stopMutex_;  // guards the section pointers and the wake-ups below
  std::condition_variable stopCv_;
  uint8_t* code_ = nullptr;
  uint8_t* floats_ = nullptr;
  uint8_t* descriptors_ = nullptr;
  uint8_t* strings_ = nullptr;
  Value* globals_ = nullptr;
};

}  // namespace zx
