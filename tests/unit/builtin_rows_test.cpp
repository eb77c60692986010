// Every row of the builtin table, called as CallBI calls it: each takes
// exactly the arguments its row declares and leaves one value, whatever
// types the applet pushed, and frees every argument text. GetFileAttr and
// wave are the builtins that stop the run over their arguments' types (a
// run-time error by design, tested with the files and the sounds). sleep
// reads any payload as milliseconds, days of them for a float, so its row
// is called with the run already stopping: it must still return at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/messages.h"
#include "shell/bindings.h"
#include "test_run.h"
#include "vm/builtin_table.h"

namespace zx {
namespace {

// The values every argument of a call gets in turn: the declared types
// (nullopt), then each kind of value an applet may push in their place.
std::vector<std::optional<Value>> Variants(TextStore& texts) {
  TextHandle stale = texts.Make(u"gone");
  texts.Free(stale);
  return {std::nullopt,
          IntValue(7),
          CharValue('x'),
          FloatValue(1.5f),
          StringValue(kNullText),
          StringValue(stale),
          StringValue(0xFFFFFFFFu),
          VoidValue(),
          {{ValueType::ReturnAddress, 3}},
          {{ValueType::FrameLink, 0xFFFFFFFFu}},
          {{static_cast<ValueType>(99), 5}}};
}

Value Declared(TextStore& texts, char type) {
  switch (type) {
    case 'i':
      return IntValue(1);
    case 'c':
      return CharValue('a');
    case 'f':
      return FloatValue(1.0f);
    default:
      return StringValue(texts.Make(u"text"));
  }
}

TEST(BuiltinRows, EachTakesItsArgumentsAndLeavesOneValue) {
  for (const BuiltinInfo& row : kBuiltins) {
    test::TestRun run;
    Vm& vm = run.vm;
    ASSERT_TRUE(vm.CreateStack());
    bool stopping = row.name == "sleep";
    if (stopping) vm.RequestStop();
    std::vector<std::optional<Value>> variants = Variants(vm.texts);
    for (size_t v = 0; v < variants.size(); ++v) {
      SCOPED_TRACE(std::string(row.name) + ", arguments of variant " + std::to_string(v));
      // What the builtins that wait for input wait for is there.
      run.services.input.queue.Enqueue({.message = WM_LBUTTONDOWN});
      run.services.input.queue.Enqueue({.message = WM_KEYUP});
      vm.Push(StringValue(vm.texts.Make(u"the caller's")));
      size_t baseline = vm.texts.liveCount();
      std::vector<Value> args;
      for (char type : row.argTypes) {
        args.push_back(variants[v] ? *variants[v] : Declared(vm.texts, type));
        vm.Push(args.back());
      }
      auto text = [&](const Value& a) { return a.IsString() && vm.texts.IsLive(a.payload); };
      bool stops = stopping || (row.name == "GetFileAttr" && !text(args[0])) ||
                   (row.name == "wave" && (args[1].type != ValueType::Int || !text(args[0])));
      vm.CallBuiltin(static_cast<uint32_t>(row.row));
      // ReadFile's first declared argument is optional: a string where the
      // path would be says the applet pushed two.
      bool two = row.name == "ReadFile" && args[1].IsString();
      ASSERT_EQ(vm.state.stackTop, two ? 3u : 2u);
      FreeValue(vm.texts, vm.Pop());  // the result
      if (two) FreeValue(vm.texts, vm.Pop());
      EXPECT_EQ(vm.texts.liveCount(), baseline) << "an argument text was kept";
      Value caller = vm.Pop();
      EXPECT_EQ(vm.texts.View(caller.payload), u"the caller's");
      FreeValue(vm.texts, caller);
      EXPECT_EQ(vm.running(), !stops) << "no builtin stops the run over its arguments' types";
    }
    vm.FreeStack();
  }
}

// The binding follows the table: a built row has its own handler, a row
// not built yet the generic one, and a plain row its plain form.
TEST(BuiltinRows, BoundAsTheTableSays) {
  const BuiltinHandler* handlers = BuiltinHandlers();
  const PlainBuiltin* plain = PlainForms();
  for (const BuiltinInfo& row : kBuiltins) {
    EXPECT_EQ(handlers[row.row] == &Bi_NotBuilt, !row.built) << row.name;
    EXPECT_EQ(plain[row.row] != nullptr, row.plain) << row.name;
  }
}

}  // namespace
}  // namespace zx
