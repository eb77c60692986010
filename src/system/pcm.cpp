/*
 * Reads RIFF WAVE bytes into samples with their format, and makes sine beeps in the same form.
 * ParseWave walks the chunks once, building multi-byte fields low byte first, and checks the
 * format before it copies a sample, so that a sound it returns has a rate and a frame size above
 * zero. In both kinds of sound, 16-bit samples are little-endian byte pairs in a string.
 */
#include "system/pcm.h"

#include <cmath>
#include <numbers>

namespace zx {
namespace {

uint32_t Le32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

uint16_t Le16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// The result converts to an empty optional, so a caller reports and leaves in one return; a null
// `why` drops the reason.
std::nullopt_t Refuse(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The first two bytes of the PCM sub-format's GUID; the rest is the fixed
// tail every such GUID has.
constexpr char kPcmGuidTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";

}  // namespace

std::chrono::microseconds PcmSound::duration() const {
  // Multiplying before dividing keeps the part below a second: 11025 frames at 22050 a second give
  // 500000 microseconds. A zero frame size or rate gives zero.
  uint64_t frames = frameBytes() ? samples.size() / frameBytes() : 0;
  return std::chrono::microseconds(rate ? frames * 1000000 / rate : 0);
}

std::optional<PcmSound> ParseWave(std::string_view bytes, std::string* why) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return Refuse(why, "not a RIFF WAVE file");
  // The RIFF size is not trusted: the chunks end where the bytes do.
  std::optional<PcmSound> format;
  std::optional<std::string_view> data;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    uint64_t size = Le32(bytes, at + 4);
    size_t body = at + 8;
    uint64_t available = bytes.size() - body;
    if (id == "fmt " && !format) {
      if (size < 16 || size > available) return Refuse(why, "format chunk too short");
      uint16_t tag = Le16(bytes, body);
      PcmSound f;
      f.channels = Le16(bytes, body + 2);
      f.rate = Le32(bytes, body + 4);
      uint16_t blockAlign = Le16(bytes, body + 12);
      f.bits = Le16(bytes, body + 14);
      if (tag == kFormatExtensible) {
        // The size is tested first, which keeps the reads up to body + 39 inside the chunk.
        if (size < 40 || bytes.substr(body + 26, 14) != std::string_view(kPcmGuidTail, 14) ||
            Le16(bytes, body + 24) != kFormatPcm)
          return Refuse(why, "extensible format that is not PCM");
      } else if (tag != kFormatPcm) {
        return Refuse(why, "not PCM");
      }
      if (f.channels < 1 || f.channels > 2) return Refuse(why, "not mono or stereo");
      if (f.bits != 8 && f.bits != 16) return Refuse(why, "not 8 or 16 bits a sample");
      if (f.rate < 1 || f.rate > 192000) return Refuse(why, "sample rate out of range");
      if (blockAlign != f.frameBytes()) return Refuse(why, "block alignment does not match");
      format = f;
    } else if (id == "data" && !data) {
      data = bytes.substr(body, static_cast<size_t>(std::min(size, available)));
    }
    // A chunk that reaches or passes the end is the last one.
    if (size >= available) break;
    at = body + static_cast<size_t>(size) + (size & 1);  // chunks are word-aligned
  }
  if (!format) return Refuse(why, "no format chunk");
  if (!data) return Refuse(why, "no data chunk");
  PcmSound sound = *format;
  // An incomplete last frame is dropped: 10 bytes of 16-bit stereo, at 4 a frame, keep 8.
  sound.samples = std::string(data->substr(0, data->size() - data->size() % sound.frameBytes()));
  return sound;
}

PcmSound MakeTone(double hertz, int milliseconds) {
  PcmSound tone;
  size_t frames = static_cast<size_t>(tone.rate) * milliseconds / 1000;
  size_t edge = tone.rate / 200;  // 5 ms in and out, so that it does not click
  tone.samples.resize(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    double gain = 0.4;
    if (i < edge) gain *= static_cast<double>(i) / edge;
    // In a tone shorter than two edges of 110 frames both ramps apply to the same frames, which
    // lowers its peak.
    if (frames - i < edge) gain *= static_cast<double>(frames - i) / edge;
    double s = std::sin(2 * std::numbers::pi * hertz * static_cast<double>(i) / tone.rate);
    auto v = static_cast<int16_t>(std::lround(s * gain * 32767));
    tone.samples[2 * i] = static_cast<char>(v & 0xFF);
    tone.samples[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
  }
  return tone;
}

}  // namespace zx
