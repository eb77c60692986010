#include "system/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include "vm/debug_log.h"
#include "vm/value.h"

namespace zx {
namespace {

// The four beeps, as distinct as the device's sounds for them were.
struct BeepKind {
  const char* name;  // the platform's name of the MessageBeep argument
  double hertz;
  int milliseconds;
};
constexpr BeepKind kBeeps[] = {
    {"MB_OK", 880, 120},
    {"MB_ICONINFORMATION", 1320, 150},
    {"MB_ICONWARNING", 660, 220},
    {"MB_ICONERROR", 440, 320},
};

std::shared_ptr<const PcmSound> BeepSound(int kind) {
  static const std::shared_ptr<const PcmSound> tones[] = {
      std::make_shared<PcmSound>(MakeTone(kBeeps[0].hertz, kBeeps[0].milliseconds)),
      std::make_shared<PcmSound>(MakeTone(kBeeps[1].hertz, kBeeps[1].milliseconds)),
      std::make_shared<PcmSound>(MakeTone(kBeeps[2].hertz, kBeeps[2].milliseconds)),
      std::make_shared<PcmSound>(MakeTone(kBeeps[3].hertz, kBeeps[3].milliseconds)),
  };
  return tones[kind];
}

// A name as one line of the log: control characters would break it.
std::string LogName(std::u16string_view name) {
  std::string text = ToUtf8(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

std::shared_ptr<const PcmSound> ReadHostWave(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < kMaxWaveFileBytes)
    bytes.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  if (n != 0) return nullptr;
  std::optional<PcmSound> sound = ParseWave(bytes);
  return sound ? std::make_shared<const PcmSound>(std::move(*sound)) : nullptr;
}

}  // namespace

void Sound::Attach(AudioOut* out) {
  std::lock_guard lock(mutex_);
  out_ = out;
}

void Sound::Line(std::string_view name, std::string_view mode, int32_t result) {
  log_.WriteUtf8("sound: " + std::string(name) + " mode " + std::string(mode) + " -> " +
                 std::to_string(result) + "\n");
}

void Sound::PlayNamed(std::u16string_view name) {
  std::shared_ptr<const PcmSound> sound =
      folder_.empty() ? nullptr : ReadHostWave(folder_ + "/" + ToUtf8(name) + ".wav");
  std::lock_guard lock(mutex_);
  played_.emplace_back(name);
  if (sound && out_) out_->PlaySystem(sound);
  // No line of its own: the debug lines are the applet's sound calls. Only
  // an installation without its sounds says so.
  if (!sound)
    log_.WriteUtf8("sound: " + LogName(name) + ": no playable " + LogName(name) + ".wav in '" +
                   folder_ + "'\n");
}

std::vector<std::u16string> Sound::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

void Sound::Beep(int32_t type) {
  int kind = type == 1 ? 1 : type == 2 ? 2 : type == 3 ? 3 : 0;
  std::lock_guard lock(mutex_);
  if (out_) out_->PlaySystem(BeepSound(kind));
  Line(kBeeps[kind].name, "beep", 1);
}

int32_t Sound::Wave(std::u16string_view name, std::shared_ptr<const PcmSound> sound, int32_t mode,
                    std::stop_token stop) {
  std::unique_lock lock(mutex_);
  Clock::time_point now = Clock::now();
  std::string logName = LogName(name);
  auto done = [&](int32_t result) {
    Line(logName, std::to_string(mode), result);
    return result;
  };
  if (mode < kWaveSync || mode > kWaveNoStop) {
    if (out_) out_->Stop();
    looping_ = false;
    until_ = now;
    changed_.notify_all();
    return done(1);
  }
  // A file that cannot be played stays silent and leaves what plays alone.
  if (mode == kWaveNoStop && playing(now)) return done(0);
  if (!sound) return done(0);
  if (out_) out_->Play(sound, mode == kWaveLoop);
  looping_ = mode == kWaveLoop;
  until_ = now + sound->duration();
  changed_.notify_all();
  done(1);
  if (mode == kWaveSync || mode == kWaveNoStop) {
    Clock::time_point end = until_;
    // Nothing else starts a sound while the applet thread waits here.
    changed_.wait_until(lock, stop, end, [&] { return Clock::now() >= end; });
    if (stop.stop_requested() && Clock::now() < end) {
      if (out_) out_->Stop();
      until_ = Clock::now();
    }
  }
  return 1;
}

}  // namespace zx
