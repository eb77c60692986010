/*
 * Resolves a port name to the device string it stands for. Configure stores the given names
 * through Key, and Device puts the asked name through the same Key, so a plain comparison is
 * enough. The configured list is searched before the COM defaults.
 */
#include "serial/port_names.h"

#include "serial/tcp.h"
#include "vm/value.h"

namespace zx {
namespace {

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::u16string Key(std::u16string_view name) {
  std::u16string key(name.substr(0, PortNames::kNameLength));
  for (char16_t& c : key) c = Upper(c);
  return key;
}

}  // namespace

bool PortNames::Configure(const std::vector<std::pair<std::string, std::string>>& names,
                          bool deviceDefaults, std::string* error) {
  names_.clear();
  defaults_ = false;
  for (const auto& [name, device] : names) {
    if (IsTcpDevice(device) && !ParseTcpDevice(device)) {
      *error = "bad value '" + name + "=" + device +
               "' for '--serial': expected tcp:HOST:PORT, e.g. tcp:localhost:7000";
      return false;
    }
    names_.emplace_back(Key(FromUtf8(name)), device);
  }
  defaults_ = deviceDefaults;
  return true;
}

std::optional<std::string> PortNames::Device(std::u16string_view name) const {
  std::u16string key = Key(name);
  // Duplicates all stay in the list; searching from the back makes the last one win.
  for (auto it = names_.rbegin(); it != names_.rend(); ++it)
    if (it->first == key) return it->second;
  // COM3: gives /dev/ttyS2. COM10: is cut to COM10, whose fifth character is no colon, so it
  // matches nothing here.
  if (defaults_ && key.size() == 5 && key.compare(0, 3, u"COM") == 0 && key[3] >= u'1' &&
      key[3] <= u'9' && key[4] == u':')
    return "/dev/ttyS" + std::to_string(key[3] - u'1');
  return std::nullopt;
}

}  // namespace zx
