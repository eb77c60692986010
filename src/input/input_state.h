// The fields of the last event the applet read, and the user menu's
// description. The event fields belong to the applet thread (the event
// reader writes them, penx, key, ... read them). The last command id is
// written by the UI thread whenever a command happens and read whole by the
// applet thread, hence atomic. The description is written by the applet
// thread and read later by the UI thread when it builds the menu.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace zx {

// The most of a menu description that BuildUserMenuBar keeps and the
// builder reads.
inline constexpr size_t kMenuDescriptionMax = 255;

struct InputState {
  std::atomic<uint32_t> lastCommandId{0};

  // ---- applet thread only ----
  uint32_t penX = 0;
  uint32_t penY = 0;
  uint16_t key = 0;
  uint32_t timerId = 0;
  int32_t eventCode = 0;

  // Keeps the text up to its first zero character, at most
  // kMenuDescriptionMax characters of it, as the device's wide-string copy
  // into its buffer did.
  void SetMenuDescription(std::u16string_view text) {
    text = text.substr(0, std::min(text.find(u'\0'), kMenuDescriptionMax));
    std::lock_guard lock(menuMutex_);
    menuDescription_.assign(text);
  }
  std::u16string MenuDescription() const {
    std::lock_guard lock(menuMutex_);
    return menuDescription_;
  }

 private:
  mutable std::mutex menuMutex_;
  std::u16string menuDescription_;
};

}  // namespace zx
