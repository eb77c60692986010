// Calling builtins the way CallBI does, in a run with no applet: push the
// arguments, call the row, take the one value it leaves.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "test_run.h"

namespace zx::libtest {

// An argument as a test writes it; strings are made in the store only when
// the call is made.
struct Arg {
  std::variant<Value, std::u16string> v;
  Arg(Value value) : v(value) {}  // NOLINT: implicit on purpose
  Arg(const char16_t* text) : v(std::u16string(text)) {}
  Arg(std::u16string text) : v(std::move(text)) {}
};
inline Arg I(int32_t i) {
  return IntValue(i);
}
inline Arg C(int32_t c) {
  return CharValue(c);
}
inline Arg F(float f) {
  return FloatValue(f);
}

class BuiltinFixture : public ::testing::Test {
 protected:
  BuiltinFixture() { EXPECT_TRUE(vm.CreateStack()); }
  ~BuiltinFixture() override { vm.FreeStack(); }

  void Push(const Arg& a) {
    if (auto* text = std::get_if<std::u16string>(&a.v))
      vm.Push(StringValue(vm.texts.Make(*text)));
    else
      vm.Push(std::get<Value>(a.v));
  }

  // Calls the row by name and returns the one value the call leaves. Checks
  // that exactly one value was left and that every argument text was freed.
  Value Call(std::string_view name, const std::vector<Arg>& args) {
    uint32_t depth = vm.state.stackTop;
    size_t live = vm.texts.liveCount();
    for (const Arg& a : args) Push(a);
    Value result = Run(name, depth + 1);
    size_t resultTexts = result.IsString() && vm.texts.IsLive(result.payload) ? 1 : 0;
    EXPECT_EQ(vm.texts.liveCount(), live + resultTexts) << name << " kept an argument text";
    return result;
  }

  // Calls the row on the arguments already on the stack; checks that it took
  // as many as it declares and left one value, which it returns.
  Value CallPushed(std::string_view name) {
    std::optional<int> row = BuiltinByName(name);
    int32_t taken = row ? kBuiltins[*row].argCount : 0;
    return Run(name, vm.state.stackTop - taken + 1);
  }

  // Runs the row as CallBI does and returns what it left; the stack must
  // then be `depthAfter` values deep.
  Value Run(std::string_view name, uint32_t depthAfter) {
    std::optional<int> row = BuiltinByName(name);
    EXPECT_TRUE(row.has_value()) << name;
    if (!row) return VoidValue();
    vm.CallBuiltin(static_cast<uint32_t>(*row));
    EXPECT_EQ(vm.state.stackTop, depthAfter) << name;
    return vm.Pop();
  }

  // The text of a string result, which is freed.
  std::u16string Take(Value v) {
    EXPECT_EQ(v.type, ValueType::String);
    std::u16string text(vm.texts.View(v.payload));
    FreeValue(vm.texts, v);
    return text;
  }

  test::TestRun run;
  Vm& vm = run.vm;
};

}  // namespace zx::libtest
