// Which device a port name stands for: the names given with --serial
// NAME=DEVICE, then the device's own, COMn: being /dev/ttyS<n-1>. Names
// count as the device compared them: their first five characters, upper
// and lower case alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zx {

class PortNames {
 public:
  // The shell's names (--serial, in order: a later one for the same name
  // wins), and with `deviceDefaults` the device's own behind them. False
  // with a one-line reason when a device cannot be one (a TCP device
  // without host or port).
  bool Configure(const std::vector<std::pair<std::string, std::string>>& names, bool deviceDefaults,
                 std::string* error);

  // The device, or nothing when the name stands for none.
  std::optional<std::string> Device(std::u16string_view name) const;

  // Only the first kNameLength characters of a port name count.
  static constexpr size_t kNameLength = 5;

 private:
  std::vector<std::pair<std::u16string, std::string>> names_;
  // Off unless asked for: a run without a shell (the tests) never reaches
  // the host's own serial lines.
  bool defaults_ = false;
};

}  // namespace zx
