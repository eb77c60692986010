// The files subsystem: the device's file system (DeviceFolder, FileSystem),
// the files an applet holds open by number (FileTable), and the Open and
// Save dialogs (FilesUi).
//
// The builtins (file_builtins.cpp, handle_builtins.cpp) reach the host's
// files only through the FileSystem, and a person only through FilesUi. A
// window shows a real file dialog (qt/qt_files.h); console mode
// (headless_files.h) writes one line for the dialog and takes the path from
// the script or standard input; tests record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_folder.h"
#include "files/file_system.h"

namespace zx {

class BuiltinCall;

// ---------------------------------------------------------------- open files

// One open file: the handle (invalid when the file failed to open), its
// text mode and the number the applet names it by.
struct FileRecord {
  FileHandle handle;
  int32_t textMode = 1;  // 1 Unicode (UTF-16 little-endian), 0 ANSI (code page 1252)
  int32_t number = -1;
};

// The files the applet has open, packed at the front of 100 entries in no
// particular order.
class FileTable {
 public:
  static constexpr int32_t kCapacity = 100;

  FileTable() = default;
  // The shell ends: the files an applet left open reach the disk.
  ~FileTable() { CloseAll(); }
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  int32_t count() const { return count_; }
  bool full() const { return count_ == kCapacity; }
  // Adds a file and returns its number: the count of entries in use, the
  // first file opened gets 0; when an entry still holds that number (a file
  // other than the last one opened was closed), the smallest number that
  // none holds. Nothing when all 100 entries are in use.
  std::optional<int32_t> Add(FileHandle handle, int32_t textMode);
  // The entry in use with this number, or null.
  FileRecord* Find(int32_t number);
  // Closes the file with this number and moves the last entry into its
  // place; false when no entry holds the number.
  bool Remove(int32_t number);
  // Every open file is flushed to the disk and closed.
  void CloseAll();

 private:
  std::array<FileRecord, kCapacity> entries_;
  int32_t count_ = 0;
};

// ---------------------------------------------------------------- dialogs

enum class FileDialogKind { Open, Save };

// One choice of a dialog's file-type list: what it shows and the patterns
// it lists (`;` between several, as in "*.txt;*.log").
struct FileFilter {
  std::u16string description;
  std::u16string pattern;
  bool operator==(const FileFilter&) const = default;
};

// The choices a dialog shows for the applet's filter argument: the
// applet's "description|pattern|..." pairs (a filter of fewer than five
// characters counts as none) and then "All Documents (*.*)" for *.*. Read
// as the device's dialogs read their list: a pair with an empty
// description ends it.
std::vector<FileFilter> DialogFilters(std::u16string_view appletFilter);
// "Open" or "Save": the dialog's title.
std::u16string_view DialogTitle(FileDialogKind kind);

// A person's (or a script's) choice in a dialog as the dialog returns it:
// the device path of an existing file below the root (`\dir\file`, the
// names spelt as on the host), for Save also of a new file in a folder
// that exists below the root (its new name as given), or nothing.
std::optional<std::u16string> ChosenFile(const DeviceFolder& folder, std::u16string_view path,
                                         FileDialogKind kind);

class FilesUi {
 public:
  virtual ~FilesUi() = default;

  // The Open or Save dialog, modal to the main window and rooted at the
  // device folder (applet thread). Open chooses an existing file, Save also
  // a new name in an existing folder (ChosenFile). Returns it as a device
  // path, or the empty text when the dialog was cancelled or the run
  // stopped.
  virtual std::u16string ChooseFile(FileDialogKind kind,
                                    const std::vector<FileFilter>& filters) = 0;
};

// The message number of a file dialog request to the UI thread (for traces
// and tests).
inline constexpr uint32_t kShellFileDialog = 0x8100;

// ---------------------------------------------------------------- the state

struct Files {
  DeviceFolder folder;  // --root
  FileSystem fs{folder};
  FileTable table;  // after fs: its handles go first
  FilesUi* ui = nullptr;
};

// The run's files state, as a builtin of this folder reaches it (defined
// where the shell wires the run).
Files& FilesOf(BuiltinCall& call);

}  // namespace zx
