#include "vm/vm.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace zx {
namespace {

uint64_t CurrentThreadKey() {
  return std::hash<std::thread::id>{}(std::this_thread::get_id()) | 1;
}

// Reads up to `size` bytes; a short count only means the file ended.
bool ReadFully(int fd, void* buffer, size_t size, size_t* got) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < size) {
    ssize_t n = ::read(fd, out + done, std::min<size_t>(size - done, size_t{1} << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (got) *got = done;
  return true;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Until a shell binds the table, every row is one not built yet.
const BuiltinHandler kUnbound[kBuiltinCount] = {
#define ZX_UNBOUND(row, name, args, result, handler, folder, state) &Bi_NotBuilt,
    ZX_BUILTINS(ZX_UNBOUND)
#undef ZX_UNBOUND
};

Vm::Vm(RunHost& h, DebugLog& l) : host(h), log(l), handlers_(kUnbound) {
  heaps.SetFailureReport(
      [this] { host.RunBox(u"Failed to Allocate Memory", u"ALERT", kMbIconWarning, false); });
}

Vm::~Vm() {
  ReleaseAppletSections();
}

void Vm::BindBuiltins(const BuiltinHandler* handlers, Services* services,
                      const PlainBuiltin* plain) {
  handlers_ = handlers ? handlers : kUnbound;
  services_ = services;
  plain_.fill(nullptr);
  for (int row = 0; plain != nullptr && row < kBuiltinCount; ++row)
    if (kBuiltins[row].plain) plain_[row] = plain[row];
}

bool Vm::onAppletThread() const {
  return appletThreadId_.load() == CurrentThreadKey();
}

// ---------------------------------------------------------------- loader

Vm::HeaderCheck Vm::CheckHeader(const std::string& path, std::string* reason) {
  FileDescriptor file(path);
  if (file.get() < 0) {
    if (reason) *reason = std::strerror(errno);
    return HeaderCheck::Unreadable;
  }
  uint8_t bytes[kHeaderSize];
  size_t got = 0;
  if (!ReadFully(file.get(), bytes, sizeof bytes, &got)) {
    if (reason) *reason = std::strerror(errno);
    return HeaderCheck::Unreadable;
  }
  if (got < kHeaderSize) {
    if (reason) *reason = "shorter than the 40-byte applet header";
    return HeaderCheck::Unreadable;
  }
  return DecodeHeader(bytes).magic == kAppletMagic ? HeaderCheck::Ok : HeaderCheck::WrongMagic;
}

void Vm::EnterAppletThread() {
  inside_.store(true);
}

int Vm::AppletThreadMain(const std::string* path) {
  appletThreadId_.store(CurrentThreadKey());
  inside_.store(true);
  int exitCode = 0;
  if (!path) {
    exitCode = -1;
  } else {
    log.Write(u"ZXApplet Load\n");
    if (LoadApplet(*path)) RunApplet();
  }
  {
    std::lock_guard lock(stopMutex_);
    inside_.store(false);
  }
  stopCv_.notify_all();
  if (path) {
    ReleaseAppletSections();
    log.Write(u"ZXApplet Runtime Memory Released\n");
    log.Write(u"ZXApplet Quits\n");
  }
  host.AppletFinished();
  return exitCode;
}

bool Vm::LoadApplet(const std::string& path) {
  FileDescriptor file(path);
  if (file.get() < 0) return false;
  uint8_t bytes[kHeaderSize] = {};
  if (!ReadFully(file.get(), bytes, sizeof bytes, nullptr)) return false;
  header = DecodeHeader(bytes);
  if (!AllocateSections()) return false;
  struct Section {
    void* buffer;
    uint32_t size;
  } sections[] = {{code_, header.codeSize},
                  {floats_, header.floatTableSize},
                  {strings_, header.stringTableSize},
                  {descriptors_, header.descriptorTableSize}};
  for (const Section& section : sections)
    if (section.size && !ReadFully(file.get(), section.buffer, section.size, nullptr)) return false;
  // The string table's UTF-16 units are little-endian like the rest of the
  // file; the interpreter reads them in the host's order.
  if constexpr (std::endian::native == std::endian::big) {
    for (uint32_t i = 0; i + 1 < header.stringTableSize; i += 2)
      std::swap(strings_[i], strings_[i + 1]);
  }

  state.code = code_;
  state.codeSize = header.codeSize;
  state.floatTable = floats_;
  state.floatCount = header.floatTableSize / 4;
  state.stringTable = reinterpret_cast<const char16_t*>(strings_);
  state.stringUnits = header.stringTableSize / 2;
  state.descriptors = descriptors_;
  state.globals = globals_;
  state.globalCount = header.globalSlotCount;
  return true;
}

bool Vm::AllocateSections() {
  // No lock: the sections are released only once the applet thread has left,
  // and this runs on it.
  code_ = static_cast<uint8_t*>(heaps.Alloc(HeapId::Code, header.codeSize));
  if (code_)
    floats_ = static_cast<uint8_t*>(heaps.Alloc(HeapId::FloatConst, header.floatTableSize));
  if (floats_)
    descriptors_ = static_cast<uint8_t*>(heaps.Alloc(HeapId::Global, header.descriptorTableSize));
  if (descriptors_)
    strings_ = static_cast<uint8_t*>(heaps.Alloc(HeapId::StringConst, header.stringTableSize));
  state.descriptorCount = header.descriptorTableSize / kDescriptorSize;
  if (strings_)
    globals_ = static_cast<Value*>(
        heaps.Alloc(HeapId::Global, size_t{header.globalSlotCount} * sizeof(Value)));
  if (globals_) return true;
  // Whatever was made is released with the rest when the thread ends.
  FatalError(u"Fail to allocate memory");
  return false;
}

void Vm::InitGlobals() {
  uint32_t next = 0;
  for (uint32_t d = 0; d < state.descriptorCount && next < state.globalCount; ++d) {
    GlobalDescriptorView desc{state.descriptors + size_t{d} * kDescriptorSize};
    int64_t n = desc.count() == 0 ? 1 : desc.count();
    // Descriptors that need more slots than were reserved are cut short.
    for (; n > 0 && next < state.globalCount; --n, ++next) {
      Value& slot = state.globals[next];
      slot.type = static_cast<ValueType>(desc.type());
      slot.payload = slot.type == ValueType::String ? DupString(std::u16string_view()) : 0;
    }
  }
}

// ---------------------------------------------------------------- stack

// The capacity moves in steps of ten slots as applets expect, but the block
// behind it is reserved geometrically: reallocating on every tenth push of a
// deep recursion (or of a stack filling the heap) cost quadratic copying.
void Vm::ResizeStack(uint32_t capacity) {
  state.stackSealed = false;
  uint32_t reserved = state.stackReserved;
  // The block grows when the top reaches its end, not when the capacity
  // first passes it: the fast loop moves the top within the block without
  // the capacity's steps and settles them later, so that the growth, which
  // takes from the heap limit that texts share, comes at the same push on
  // either loop.
  if (capacity > reserved && state.stackTop < reserved) capacity = reserved;
  if (capacity <= reserved &&
      (capacity * size_t{4} >= reserved || reserved <= kInitialStackSlots)) {
    state.stackCapacity = capacity;
    return;
  }
  void* moved = nullptr;
  if (capacity > reserved) {
    // Twice the block, or as much as the heap limit still allows.
    size_t roomy =
        std::min<size_t>(size_t{reserved} * 2, reserved + heaps.available() / sizeof(Value) / 2);
    roomy = std::max<size_t>(roomy, capacity);
    moved = heaps.TryReAlloc(HeapId::Value, state.stack, roomy * sizeof(Value));
    if (moved) reserved = static_cast<uint32_t>(std::min<size_t>(roomy, UINT32_MAX));
  } else {
    size_t half = std::max<size_t>(size_t{capacity} * 2, kInitialStackSlots);
    moved = heaps.TryReAlloc(HeapId::Value, state.stack, half * sizeof(Value));
    if (!moved) {  // keep the larger block: nothing is lost
      state.stackCapacity = capacity;
      return;
    }
    reserved = static_cast<uint32_t>(half);
  }
  if (!moved) {
    moved = heaps.ReAlloc(HeapId::Value, state.stack, size_t{capacity} * sizeof(Value));
    if (!moved) {  // reported; the old array stays
      state.stackSealed = true;
      return;
    }
    reserved = capacity;
  }
  state.stack = static_cast<Value*>(moved);
  state.stackReserved = reserved;
  state.stackCapacity = capacity;
}

void Vm::StackOverflow(Value v) {
  FreeValue(texts, v);
  RuntimeError(u"Stack overflow: the operand stack cannot grow");
}

Value Vm::StackUnderflow() {
  RuntimeError(u"Stack underflow: pop from an empty operand stack");
  return VoidValue();
}

// ---------------------------------------------------------------- errors

void Vm::ShowAlert(std::u16string_view text) {
  host.RunBox(text, u"ALERT", kMbIconWarning, true);
}

void Vm::FatalError(std::u16string_view text) {
  errorShown_.store(true);
  fatal_.store(true);
  ShowAlert(text);
  // The shell ends; the applet must not go on meanwhile.
  RequestStop();
  host.RequestQuit(0);
}

void Vm::RuntimeError(std::u16string_view text) {
  if (!running()) return;  // the run is ending already: one message is enough
  // An observer sees the error before anybody sees its box (a debugger
  // stops there).
  if (observer_ != nullptr && onAppletThread()) observer_->RuntimeError(*this, text);
  if (!running()) return;
  errorShown_.store(true);
  // The box carries no code position; the debug output does.
  log.WriteUtf8("ZXApplet Runtime Error at " + std::to_string(state.pc) + ": " + ToUtf8(text) +
                "\n");
  ShowAlert(text);
  CloseApplet();
}

void Vm::RuntimeErrorSilent() {
  CloseApplet();
}

TextHandle Vm::DupString(TextHandle h) {
  if (!texts.IsLive(h)) return kNullText;
  TextHandle copy = texts.Duplicate(h);
  if (copy == kNullText) FatalError(u"Running out memory");
  return copy;
}

TextHandle Vm::DupString(std::u16string_view text) {
  TextHandle copy = texts.Make(text);
  if (copy == kNullText) FatalError(u"Running out memory");
  return copy;
}

// ---------------------------------------------------------------- stop

void Vm::RequestStop() {
  {
    std::lock_guard lock(stopMutex_);
    running_.store(0);
    fetchLimit_.store(0);
    fastLimit_.store(0);
  }
  stopCv_.notify_all();
  // Ends every wait registered with the run's stop, on whatever thread.
  stop_.Request();
}

void Vm::StopAppletThread() {
  RequestStop();
  // The applet thread cannot leave the interpreter while it waits for
  // itself; elsewhere the wait ends as soon as it has left.
  if (!onAppletThread()) WaitOutsideInterpreter(1000);
}

bool Vm::WaitOutsideInterpreter(int ms) {
  std::unique_lock lock(stopMutex_);
  return stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !inside_.load(); });
}

void Vm::ReleaseAppletSections() {
  std::lock_guard lock(stopMutex_);
  // Never from under a running applet thread: its body releases them when
  // the interpreter has returned.
  if (inside_.load()) return;
  heaps.Free(HeapId::Code, code_);
  heaps.Free(HeapId::Global, descriptors_);
  heaps.Free(HeapId::FloatConst, floats_);
  heaps.Free(HeapId::StringConst, strings_);
  heaps.Free(HeapId::Global, globals_);
  code_ = floats_ = descriptors_ = strings_ = nullptr;
  globals_ = nullptr;
  state.code = nullptr;
  state.floatTable = nullptr;
  state.stringTable = nullptr;
  state.descriptors = nullptr;
  state.globals = nullptr;
  state.codeSize = state.floatCount = state.stringUnits = state.globalCount = 0;
  state.descriptorCount = 0;
}

// ---------------------------------------------------------------- observer

void Vm::MarkCode(uint32_t offset, bool marked) {
  if (offset >= state.codeSize) return;
  if (marks_.size() != state.codeSize) {
    marks_.assign(state.codeSize, 0);
    markCount_ = 0;
  }
  if ((marks_[offset] != 0) == marked) return;
  marks_[offset] = marked ? 1 : 0;
  markCount_ += marked ? 1 : -1;
  marksChanged_ = true;
}

void Vm::ClearMarks() {
  if (markCount_ == 0) return;
  std::fill(marks_.begin(), marks_.end(), 0);
  markCount_ = 0;
  marksChanged_ = true;
}

void Vm::RequestAttention() {
  std::lock_guard lock(stopMutex_);
  if (!running()) return;
  attention_.store(true, std::memory_order_relaxed);
  // The fast loop compares every transfer of control with this word: at
  // 0 it hands the next instruction to the slow path, which asks the
  // observer; the fetch limit stays, so the checked loop goes on.
  fastLimit_.store(0);
}

bool Vm::TakeAttention() {
  std::lock_guard lock(stopMutex_);
  if (!attention_.exchange(false, std::memory_order_relaxed)) return false;
  if (running()) fastLimit_.store(FastEnd(state.codeSize));
  return true;
}

void Vm::ObserveStep() {
  const uint32_t pc = static_cast<uint32_t>(state.pc);
  const bool attention = attention_.load(std::memory_order_relaxed) && TakeAttention();
  if (attention || everyInstruction_ || Marked(pc))
    observer_->BeforeInstruction(*this, pc, attention);
}

void Vm::CloseApplet() {
  StopAppletThread();
  ReleaseAppletSections();
  host.DestroyShellWindows();
}

}  // namespace zx
