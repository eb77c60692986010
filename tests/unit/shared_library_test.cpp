#include "platform/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace zx {
namespace {

// A library that is there opens once and gives its functions; one that is
// missing, or lacks a function asked for, says so and is never half open.
SharedLibrary zlib("libz.so.1");
ZX_SHARED_FUNCTION(zlib, zlibVersion);
SharedLibrary missing("libzx-no-such-library.so.7");
SharedLibrary partial("libz.so.1");
ZX_SHARED_FUNCTION(partial, crc32);
SharedFunction<decltype(::crc32)> notInZlib(partial, "zx_no_such_function");

TEST(SharedLibrary, OpensOnFirstNeedOrSaysWhyNot) {
  ASSERT_TRUE(zlib.Open()) << zlib.error();
  EXPECT_EQ(std::string(zlibVersion()).substr(0, 2), "1.");
  EXPECT_TRUE(zlib.Open());

  EXPECT_FALSE(missing.Open());
  EXPECT_NE(missing.error().find("libzx-no-such-library.so.7"), std::string::npos);

  EXPECT_FALSE(partial.Open());
  EXPECT_EQ(partial.error(), "libz.so.1: no zx_no_such_function");
  EXPECT_DEATH(crc32(0, nullptr, 0), "crc32 called without libz.so.1");
}

}  // namespace
}  // namespace zx
