// The file dialogs without a window (console mode): the dialog is one line
// on standard error, "Open: " or "Save: " and the choices it would list as
// the applet wrote them ("Text|*.txt|All Documents (*.*)|*.*"), and the
// next answer (the script's, or a line of standard input) is the chosen
// file as a device path. An empty answer, the end of input, the run's stop
// or a path that names no existing file below the root cancel it.
#pragma once

#include "files/files.h"
#include "ui/answers.h"
#include "vm/output.h"

namespace zx {

class HeadlessFiles final : public FilesUi {
 public:
  // `stopFd` is the run's stop descriptor, which ends a wait for an answer.
  HeadlessFiles(const DeviceFolder& folder, Output& err, AnswerSource& answers, int stopFd)
      : folder_(folder), err_(err), answers_(answers), stopFd_(stopFd) {}

  std::u16string ChooseFile(FileDialogKind kind, const std::vector<FileFilter>& filters) override;

 private:
  const DeviceFolder& folder_;
  Output& err_;
  AnswerSource& answers_;
  int stopFd_;
};

}  // namespace zx
