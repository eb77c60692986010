// A serial device of the host as a port: a tty, a pseudo-terminal, a USB
// serial adapter.
#pragma once

#include <cstdint>
#include <string>

#include "serial/line_settings.h"
#include "serial/unique_fd.h"

namespace zx {

// Opens the device at `path` for this shell alone (a second open, by this
// shell or another program, fails while it is held), non-blocking, in raw
// mode with the settings and the rate, and raises DTR and RTS. Invalid,
// with the reason in `why`, when the device cannot be opened, is no
// terminal, is held by someone else or refuses the rate.
UniqueFd OpenTty(const std::string& path, const LineSettings& settings, std::string* why);

// Gives what is still queued for output the time it takes at `baud`, but
// never so long that a line held by flow control holds the shell; what is
// left then is discarded. Then the device is free for others again.
void CloseTty(UniqueFd fd, int32_t baud);

}  // namespace zx
