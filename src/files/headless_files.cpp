/*
 * Prints the dialog as one line, takes the next answer and resolves it to a device path.
 */
#include "files/headless_files.h"

#include "vm/value.h"

namespace zx {

std::u16string HeadlessFiles::ChooseFile(FileDialogKind kind,
                                         const std::vector<FileFilter>& filters) {
  std::u16string line(DialogTitle(kind));
  line += u": ";
  // Only the first filter lacks a leading bar: two filters give four fields and three bars.
  for (size_t i = 0; i < filters.size(); ++i)
    line += (i ? u"|" : u"") + filters[i].description + u"|" + filters[i].pattern;
  err_.Write(ToUtf8(line) + "\n");
  std::u16string answer;
  if (answers_.Next(&answer, stopFd_) != AnswerSource::Result::Answer || answer.empty()) return {};
  return ChosenFile(folder_, answer, kind).value_or(std::u16string());
}

}  // namespace zx
