// The line settings of seropen and seropenex: a baud rate and a settings
// text such as "8N1N" (data bits, parity, stop bits, handshake). Only the
// first four characters count; a character that matches no setting of its
// place selects nothing, and the port keeps what it had there.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

struct termios;

namespace zx {

struct LineSettings {
  enum class Parity { None, Even, Odd };
  enum class Handshake { None, XonXoff, Cts, Rts };

  int32_t baud = 0;
  std::optional<int> dataBits;  // 6, 7 or 8
  std::optional<Parity> parity;
  std::optional<int> stopBits;  // 1 or 2
  std::optional<Handshake> handshake;

  static LineSettings Parse(int32_t baud, std::u16string_view text);
};

// Puts the port into raw mode (every byte passes unchanged both ways, no
// echo, no line editing, no signals, no output processing, the modem's
// carrier ignored) and applies the settings that the text selects. Leaves
// the rate alone.
void ApplyLineSettings(const LineSettings& settings, termios& t);

}  // namespace zx
