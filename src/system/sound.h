// Sounds of the system: the applet's wave files (wave), the beeps (beep)
// and the shell's event sounds ("OpenProg", "Close").
//
// Sound keeps the device's rules for the applet's sound: one at a time, a
// new one replaces the one playing, a synchronous one holds the applet
// until it has played, one that must not interrupt fails while another
// plays. It keeps them by the sounds' own lengths, so that they hold with
// an audio device and without one alike: what plays is given to an
// AudioOut when the presentation has one, and is simply not heard when it
// has none. Every call writes one debug line, "sound: NAME mode M -> R".
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "system/pcm.h"

namespace zx {

class DebugLog;

// What the sounds need of an audio device. Calls come from any thread and
// return at once; a device that cannot play a sound stays silent.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  // The applet's sound: stops the one playing and plays this, once or
  // until Stop.
  virtual void Play(std::shared_ptr<const PcmSound> sound, bool loop) = 0;
  virtual void Stop() = 0;
  // A sound of the system (a beep, the shell's sounds), over whatever the
  // applet plays.
  virtual void PlaySystem(std::shared_ptr<const PcmSound> sound) = 0;
};

// wave's modes (flagsound).
enum WaveMode : int32_t {
  kWaveSync = 0,
  kWaveAsync = 1,
  kWaveLoop = 2,
  kWaveNoStop = 3,
};

class Sound {
 public:
  explicit Sound(DebugLog& log) : log_(log) {}
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The folder of the shell's sound files (NAME.wav), installed with the
  // program.
  void SetSoundFolder(std::string folder) { folder_ = std::move(folder); }
  // The presentation's audio device; null: none, nothing is heard.
  void Attach(AudioOut* out);

  // The shell's event sound NAME, asynchronously (UI thread).
  void PlayNamed(std::u16string_view name);
  // The event sounds played so far, for the shell's tests.
  std::vector<std::u16string> played() const;

  // MessageBeep: one of four tones by the beep type.
  void Beep(int32_t type);
  // sndPlaySound of a file in `mode`: `sound` is what the file holds, null
  // when it cannot be played. Returns the call's success value. A
  // synchronous sound returns when it has played, or at once when `stop`
  // is requested (the sound then stops).
  int32_t Wave(std::u16string_view name, std::shared_ptr<const PcmSound> sound, int32_t mode,
               std::stop_token stop);

 private:
  using Clock = std::chrono::steady_clock;
  bool playing(Clock::time_point now) const { return looping_ || now < until_; }
  void Line(std::string_view name, std::string_view mode, int32_t result);

  DebugLog& log_;
  std::string folder_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  AudioOut* out_ = nullptr;
  bool looping_ = false;
  Clock::time_point until_{};  // the applet's sound plays until then
  std::vector<std::u16string> played_;
};

}  // namespace zx
