// The system builtins: quit, sleep, the sounds and debugout. Launching,
// timed starts, shortcuts and recent documents are in launch_builtins.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/device_folder.h"
#include "system/system.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"

namespace zx {
namespace {

// The sound a wave file of the device folder holds; null when it cannot be
// read or played.
std::shared_ptr<const PcmSound> ReadWave(BuiltinCall& call, std::u16string_view name) {
  Fd fd(DeviceFolderOf(call).Open(name, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return nullptr;
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd.get(), buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxWaveFileBytes) return nullptr;
  }
  if (n != 0) return nullptr;
  std::optional<PcmSound> sound = ParseWave(bytes);
  return sound ? std::make_shared<const PcmSound>(std::move(*sound)) : nullptr;
}

}  // namespace

// WM_CLOSE to the main window, waiting until it has been handled: the close
// protocol runs on the UI thread and the next instruction finds the applet
// stopped.
void Bi_quit(BuiltinCall& call) {
  SystemOf(call).ui->CloseMainWindow();
}

// The milliseconds are the device's unsigned count: -1 is its INFINITE.
// Unlike the device's, the sleep ends when the run stops, so that a
// closing shell never waits for it.
void Bi_sleep(BuiltinCall& call) {
  uint32_t ms = static_cast<uint32_t>(call.Int(0));
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::mutex mutex;
  std::condition_variable_any never;
  std::unique_lock lock(mutex);
  if (ms == 0xFFFFFFFFu)
    never.wait(lock, call.stopToken(), [] { return false; });
  else
    never.wait_for(lock, call.stopToken(), std::chrono::milliseconds(ms), [] { return false; });
}

void Bi_beep(BuiltinCall& call) {
  SystemOf(call).sound->Beep(call.Int(0));
}

void Bi_wave(BuiltinCall& call) {
  if (call.Arg(1).type != ValueType::Int) {
    call.RuntimeError(u"int wave(string filename,int flagsound) has bad arguments");
    return;
  }
  if (call.IsNullText(0)) {
    call.RuntimeError(u"Bad Argument [int wave(string filename,int flagsound)]");
    return;
  }
  std::u16string_view name = call.Text(0);
  int32_t mode = call.Int(1);
  bool plays = mode >= kWaveSync && mode <= kWaveNoStop;
  std::shared_ptr<const PcmSound> sound = plays ? ReadWave(call, name) : nullptr;
  call.ReturnInt(SystemOf(call).sound->Wave(name, sound, mode, call.stopToken()));
}

void Bi_debugout(BuiltinCall& call) {
  call.log().Write(call.Text(0));
}

}  // namespace zx
