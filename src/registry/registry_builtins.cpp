// The four registry builtins. Each call opens root + key (making what is
// missing, also for a read), does its one read or write and keeps nothing:
// writes give 0 whatever happened, reads give 0 or a null string when
// anything failed.
#include <cstring>

#include "registry/registry.h"
#include "vm/builtin_call.h"

namespace zx {
namespace {

// What a read may deliver: the device's buffers of 4 and 200 bytes.
constexpr size_t kIntLimit = 4;
constexpr size_t kTextLimit = 200;

void Write(BuiltinCall& call, uint32_t type, std::string_view data) {
  RegistryOf(call).store.SetValue(call.Int(0), call.Text(1), call.Text(2), type, data, call.log(),
                                  call.stopToken());
  call.ReturnInt(0);
}

std::optional<RegistryStore::Found> Read(BuiltinCall& call, size_t limit) {
  return RegistryOf(call).store.QueryValue(call.Int(0), call.Text(1), call.Text(2), limit,
                                           call.log(), call.stopToken());
}

}  // namespace

void Bi_regwint(BuiltinCall& call) {
  uint32_t value = static_cast<uint32_t>(call.Int(3));
  char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                   static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
  Write(call, kRegDword, std::string_view(bytes, 4));
}

void Bi_regwstr(BuiltinCall& call) {
  std::u16string_view text = call.Text(3);
  std::string bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  bytes.append(2, '\0');  // the terminator is part of the value
  Write(call, kRegSz, bytes);
}

// Whatever type the value has, its bytes are the number; a value shorter
// than 4 bytes reads with zeros after its data.
void Bi_regrint(BuiltinCall& call) {
  std::optional<RegistryStore::Found> found = Read(call, kIntLimit);
  uint32_t value = 0;
  if (found)
    for (size_t i = 0; i < found->data.size(); ++i)
      value |= static_cast<uint32_t>(static_cast<uint8_t>(found->data[i])) << (8 * i);
  call.ReturnInt(static_cast<int32_t>(value));
}

// The text up to its terminator, at most 99 characters; a value that holds
// no terminator gives all its whole characters up to that.
void Bi_regrstr(BuiltinCall& call) {
  std::optional<RegistryStore::Found> found = Read(call, kTextLimit);
  if (!found) {
    call.Return(StringValue(kNullText));
    return;
  }
  std::u16string text;
  const std::string& d = found->data;
  for (size_t i = 0; i + 1 < d.size() && text.size() < kTextLimit / 2 - 1; i += 2) {
    char16_t c =
        static_cast<char16_t>(static_cast<uint8_t>(d[i]) | static_cast<uint8_t>(d[i + 1]) << 8);
    if (c == 0) break;
    text += c;
  }
  call.ReturnText(text);
}

}  // namespace zx
