// The serial subsystem's boxes without a window (console mode): each is one
// line "CAPTION: TEXT" on standard error, like every box there. Nobody
// answers it: it has only OK.
#pragma once

#include <string>

#include "serial/serial.h"
#include "vm/output.h"
#include "vm/value.h"

namespace zx {

class HeadlessSerial final : public SerialUi {
 public:
  explicit HeadlessSerial(Output& err) : err_(err) {}
  void FailureBox(std::u16string_view text, std::u16string_view caption) override {
    err_.Write(ToUtf8(caption) + ": " + ToUtf8(text) + "\n");
  }

 private:
  Output& err_;
};

}  // namespace zx
