// The serial port's settings text ("8N1N") and rate, into the terminal
// settings of a port.
#include <termios.h>

#include <cstring>

#include "fuzz_support.h"
#include "serial/line_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t baud = 0;
  if (size >= 4) {
    std::memcpy(&baud, data, 4);
    data += 4;
    size -= 4;
  }
  zx::LineSettings settings = zx::LineSettings::Parse(baud, zx::fuzz::Units(data, size));
  if (settings.dataBits && *settings.dataBits != 6 && *settings.dataBits != 7 &&
      *settings.dataBits != 8)
    zx::fuzz::Fail("data bits out of range");
  if (settings.stopBits && *settings.stopBits != 1 && *settings.stopBits != 2)
    zx::fuzz::Fail("stop bits out of range");
  termios t;
  std::memset(&t, 0, sizeof t);
  zx::ApplyLineSettings(settings, t);
  return 0;
}
