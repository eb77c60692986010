// Waits for readiness, scaled to the machine: a few seconds, times
// ZX_TEST_TIME_SCALE, which the test command sets for the sanitized builds
// (they run several times slower). The waits end as soon as the condition
// holds, so only a failing test waits the whole time, and it says so soon.
#pragma once

#include <QTest>
#include <cstdlib>

namespace zx::test {

inline int PatienceMs() {
  constexpr int kSeconds = 5;
  const char* scale = std::getenv("ZX_TEST_TIME_SCALE");
  int factor = scale ? std::atoi(scale) : 1;
  return kSeconds * 1000 * (factor > 1 ? factor : 1);
}

}  // namespace zx::test

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define ZX_PATIENCE_MS (zx::test::PatienceMs())
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ZX_PATIENCE_MS)
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, ZX_PATIENCE_MS)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ZX_PATIENCE_MS)
