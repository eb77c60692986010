// ReadFile is declared with three arguments but uses two: calls of either
// arity must leave the caller's stack as they found it, with the one
// result (here the int -1: no device folder, so no file).
#include <gtest/gtest.h>

#include "builtin_fixture.h"

namespace zx::libtest {
namespace {

using ReadFileArity = BuiltinFixture;

TEST_F(ReadFileArity, TwoOrThreeArgumentsLeaveOneValue) {
  const std::vector<Arg> calls[] = {
      {u"file.txt", I(6)},
      {u"file.txt", I(0), I(6)},
      {StringValue(kNullText), I(6)},
      {StringValue(kNullText), I(1), I(6)},
      {IntValue(5), I(1), I(6)},  // a wrong-typed path in a three-argument call
  };
  for (const auto& args : calls) {
    Push(u"caller's value");
    Value result = Call("ReadFile", args);  // checks depth and freed texts
    EXPECT_EQ(result.type, ValueType::Int);
    EXPECT_EQ(result.AsInt(), -1);
    ASSERT_EQ(vm.state.stackTop, 1u);
    EXPECT_EQ(Take(vm.Pop()), u"caller's value");
  }
  EXPECT_TRUE(vm.running());
}

}  // namespace
}  // namespace zx::libtest
