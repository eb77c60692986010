// Waits for readiness with room for a loaded machine: a sanitized build on
// two busy cores can take longer than the toolkit's default five seconds
// to show what it will show. The waits end as soon as the condition
// holds, so only a failing test waits the whole time.
#pragma once

#include <QTest>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define ZX_PATIENCE_MS 30000
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, ZX_PATIENCE_MS)
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, ZX_PATIENCE_MS)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, ZX_PATIENCE_MS)
