#include "system/sound.h"

namespace zx {

void SilentSound::PlayNamed(std::u16string_view name) {
  std::lock_guard lock(mutex_);
  played_.emplace_back(name);
}

std::vector<std::u16string> SilentSound::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

std::unique_ptr<Sound> MakeSound() {
  return std::make_unique<SilentSound>();
}

}  // namespace zx
