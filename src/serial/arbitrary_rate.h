// Rates that have no B-constant of their own (31250, 250000, ...) through
// the kernel's interface for any rate. Kept apart because its header and
// <termios.h> define the same names differently.
#pragma once

#include <cstdint>
#include <optional>

namespace zx {

// Sets both directions of a terminal to `baud`; false when the kernel
// refuses the request.
bool SetArbitraryRate(int fd, uint32_t baud);
// The output rate the terminal now has, as the driver took it.
std::optional<uint32_t> ArbitraryRate(int fd);

}  // namespace zx
