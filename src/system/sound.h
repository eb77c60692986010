// Sounds of the system: the named event sounds the shell plays when its
// window opens and closes. Playing never blocks the caller and a missing
// audio device is not an error: the sound is simply not heard.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

class Sound {
 public:
  virtual ~Sound() = default;
  // An event sound by name ("OpenProg", "Close"), asynchronously, with no
  // fallback sound when the name is unknown.
  virtual void PlayNamed(std::u16string_view name) = 0;
};

// Plays nothing; remembers what it was asked to play, which the shell's
// tests read.
class SilentSound : public Sound {
 public:
  void PlayNamed(std::u16string_view name) override;
  std::vector<std::u16string> played() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> played_;
};

// The sound layer of this build.
std::unique_ptr<Sound> MakeSound();

}  // namespace zx
