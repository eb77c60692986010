// The file dialogs' filter argument ("description|pattern|...") into the
// choices of the Open and Save dialogs.
#include "files/files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<zx::FileFilter> filters = zx::DialogFilters(zx::fuzz::Units(data, size));
  // The device's dialogs end the list at the first empty description, and
  // the fixed pair is always there to end it.
  for (const zx::FileFilter& filter : filters)
    if (filter.description.empty()) zx::fuzz::Fail("a choice without a description");
  if (filters.size() > size / 2 + 2) zx::fuzz::Fail("more choices than the text holds");
  return 0;
}
