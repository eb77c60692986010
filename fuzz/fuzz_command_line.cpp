// zxshell's command line: words split at zero bytes.
#include "fuzz_support.h"
#include "shell/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Empty input still gives one empty word, since Words starts its list with one.
  zx::ParseResult parsed = zx::ParseOptions(zx::fuzz::Words(data, size));
  if (!parsed.error.empty()) return 0;
  const zx::Options& o = parsed.options;
  // Holds for accepted options only; a parse with an error has already returned.
  if (o.screenWidth <= 0 || o.screenHeight <= 0 || o.zoom <= 0)
    zx::fuzz::Fail("an accepted screen without pixels");
  (void)zx::ZoomThatFits(o, 1920, 1080);
  (void)zx::ZoomThatFits(o, 0, 0);
  return 0;
}
