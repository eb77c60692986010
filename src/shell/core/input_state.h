// The fields of the last event the applet read. The last command id is
// written by the UI thread whenever a command happens and read whole by the
// applet thread, hence atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace zx {

struct InputState {
  std::atomic<uint32_t> lastCommandId{0};
};

}  // namespace zx
