// Sounds as an audio device takes them: PCM samples with their format. The
// wave files that applets play and the shell's own sounds are read into
// this form (ParseWave); the beeps are made in it (MakeTone).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

struct PcmSound {
  uint16_t channels = 1;
  uint32_t rate = 22050;  // frames a second
  uint16_t bits = 16;     // 8: unsigned bytes; 16: signed little-endian
  std::string samples;    // whole frames only

  uint32_t frameBytes() const { return channels * (bits / 8u); }
  std::chrono::microseconds duration() const;
};

// The largest wave file a call reads: the device loaded the whole file into
// its memory, and no sound it could play came near this.
constexpr size_t kMaxWaveFileBytes = 64u << 20;

// A RIFF WAVE file of 8- or 16-bit PCM, mono or stereo, at 1 to 192000
// frames a second (the format tag 1, or the extensible tag with the PCM
// sub-format), read as the device's wave player read it: chunks in any
// order, unknown chunks skipped, a data chunk shorter than it says played
// as far as it goes. Anything else cannot be played: nothing, and `why`
// says what it was.
std::optional<PcmSound> ParseWave(std::string_view bytes, std::string* why = nullptr);

// A short sine tone with soft edges: 16-bit mono at 22050 frames a second.
PcmSound MakeTone(double hertz, int milliseconds);

}  // namespace zx
