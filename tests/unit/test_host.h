// A host without any window for unit tests: it records what the run-time
// shows and answers every box with OK.
#pragma once

#include <string>
#include <vector>

#include "vm/host.h"
#include "vm/value.h"

namespace zx::test {

class RecordingHost : public Host {
 public:
  int MessageBox(std::u16string_view text, std::u16string_view caption, uint32_t, bool) override {
    boxes.push_back(ToUtf8(caption) + ": " + ToUtf8(text));
    return kIdOk;
  }
  void ConsoleAppend(std::u16string_view text) override { console += ToUtf8(text); }
  void ConsoleClear() override { console.clear(); }
  void RequestQuit(int code) override { quitCode = code; }
  void DestroyShellWindows() override {}

  std::vector<std::string> boxes;
  std::string console;
  int quitCode = -1;
};

}  // namespace zx::test
