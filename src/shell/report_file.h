// A file the shell writes for the user at the end of a run or as it goes
// (--record, --profile, --coverage): created before the run, so that a
// path that cannot be written is a mistake of the command line and nobody
// works through a session that is then lost; written whole, through short
// writes and interruptions; every failure (a full disk, a failing device)
// kept with its reason, for one clear message.
#pragma once

#include <string>
#include <string_view>

namespace zx {

class ReportFile {
 public:
  ReportFile() = default;
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  // Creates (or empties) the file; false with `*error` "cannot write WHAT
  // 'PATH': REASON".
  bool Create(const std::string& path, std::string_view what, std::string* error);
  bool open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Appends; after a failure nothing more is written and failed() says so.
  void Append(std::string_view bytes);
  bool failed() const { return !reason_.empty(); }
  // Writes it to the disk and closes it; false with `*error` as above when
  // anything of it could not be written.
  bool Close(std::string* error);

 private:
  int fd_ = -1;
  std::string path_;
  std::string what_;
  std::string reason_;  // the first failure's, empty while all went well
};

}  // namespace zx
