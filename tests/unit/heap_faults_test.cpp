// Fault injection at every allocation site of every builtin: each built
// row is called, as CallBI calls it, once for every point at which the
// run's heaps could run out, the first allocation on. Whatever fails, the
// call must not crash (the sanitizers watch), must leave nothing behind
// in the heaps once the run's values are gone, and must end either with
// its result or with the run's "Failed to Allocate Memory" box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/messages.h"
#include "test_run.h"
#include "vm/builtin_table.h"

namespace zx {
namespace {

// Long enough that text builtins allocate more than one block.
constexpr char16_t kText[] = u"The quick brown fox jumps over the lazy dog, twice over.";

Value Declared(TextStore& texts, char type) {
  switch (type) {
    case 'i':
      return IntValue(3);
    case 'c':
      return CharValue('a');
    case 'f':
      return FloatValue(2.5f);
    default:
      return StringValue(texts.Make(kText));
  }
}

// Rows whose declared arguments would reach outside the test: none of
// them allocates from the heaps before it would.
bool Skipped(std::string_view name) {
  return name == "exec" || name == "runapptime" || name == "shortcut" || name == "recentdoc";
}

TEST(HeapFaults, EveryBuiltinSurvivesEveryFailedAllocation) {
  for (const BuiltinInfo& row : kBuiltins) {
    if (!row.built || Skipped(row.name)) continue;
    for (int64_t admitted = 0;; ++admitted) {
      SCOPED_TRACE(std::string(row.name) + ", failing after " + std::to_string(admitted) +
                   " allocations");
      ASSERT_LT(admitted, 10000) << "the sweep does not end";
      test::TestRun run;
      Vm& vm = run.vm;
      ASSERT_TRUE(vm.CreateStack());
      run.services.input.queue.Enqueue({.message = WM_LBUTTONDOWN});
      run.services.input.queue.Enqueue({.message = WM_KEYUP});
      for (char type : row.argTypes) vm.Push(Declared(vm.texts, type));

      uint64_t before = vm.heaps.attempts();
      vm.heaps.FailAfter(admitted);
      vm.CallBuiltin(static_cast<uint32_t>(row.row));
      vm.heaps.FailAfter(-1);
      bool failed = vm.heaps.attempts() - before > uint64_t(admitted);

      if (failed && vm.running() && vm.state.stackTop > 0) {
        Value result = vm.Peek();
        if (result.IsString() && result.payload != kNullText) {
          EXPECT_TRUE(vm.texts.IsLive(result.payload)) << "a result that is no text";
        }
      }
      bool boxed = false;
      for (const std::string& box : run.console.boxes)
        boxed |= box.find("Failed to Allocate Memory") != std::string::npos;
      if (failed && !vm.running()) {
        EXPECT_TRUE(boxed) << "the run stopped without its message";
      }

      // Everything the run holds goes; then nothing may be left.
      while (vm.state.stackTop > 0) FreeValue(vm.texts, vm.state.stack[--vm.state.stackTop]);
      vm.ReturnValue(VoidValue());
      vm.FreeStack();
      EXPECT_EQ(vm.texts.liveCount(), 0u) << "texts left behind";
      EXPECT_EQ(vm.heaps.bytesInUse(), 0u) << "heap bytes left behind";
      if (!failed) break;
    }
  }
}

}  // namespace
}  // namespace zx
