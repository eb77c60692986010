// The --script file: its parser, and the pacing of the actions it gives.
#include <chrono>

#include "fuzz_support.h"
#include "shell/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zx::ScriptParse parsed = zx::ParseScript(zx::fuzz::Bytes(data, size));
  if (!parsed.error.empty()) {
    if (parsed.error.rfind("line ", 0) != 0)
      zx::fuzz::Fail("an error without its line", parsed.error);
    return 0;
  }
  zx::Script script(parsed.actions);
  while (script.NextAnswer()) {
  }
  // Time moves on to whenever the script says the next action is due.
  auto now = zx::Script::Clock::time_point{};
  zx::ScriptAction action;
  zx::Script::Clock::time_point when;
  for (size_t looks = 0; looks <= 2 * parsed.actions.size() + 1; ++looks) {
    zx::Script::Due due = script.NextInput(now, &action, &when);
    if (due == zx::Script::Due::None) return 0;
    if (due == zx::Script::Due::Later) {
      if (when <= now) zx::fuzz::Fail("an action due later is due now");
      now = when;
    }
  }
  zx::fuzz::Fail("the script's actions do not end");
}
