// The whole-file and file-system builtins and the file dialogs: each one
// call of the device's file system by path, no file kept open past its
// return. Results are the device's: 1 or 0 for success, -1 where a file
// could not be opened, the empty text for a cancelled dialog.
//
// A null text where a builtin names a message for it writes that message
// to the debug output, touches no file and leaves a Void; an empty text is
// a path like any other (and names nothing).
#include <algorithm>

#include "files/file_text.h"
#include "files/files.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"

namespace zx {
namespace {


bool NullPath(BuiltinCall& call, int i, std::u16string_view message) {
  if (!call.IsNullText(i)) return false;
  call.log().Write(message);
  return true;
}

int32_t Success(bool ok) {
  return ok ? 1 : 0;
}

// The seven single attributes have codes of their own; anything else is
// returned as it is.
int32_t AttributeCode(uint32_t attributes) {
  switch (attributes) {
    case kFileAttributeArchive:
      return 1;
    case kFileAttributeCompressed:
      return 2;
    case kFileAttributeDirectory:
      return 3;
    case kFileAttributeHidden:
      return 4;
    case kFileAttributeNormal:
      return 5;
    case kFileAttributeReadonly:
      return 6;
    case kFileAttributeSystem:
      return 7;
    default:
      return static_cast<int32_t>(attributes);  // the failure value is -1
  }
}

void FileDialog(BuiltinCall& call, FileDialogKind kind) {
  FilesUi* ui = FilesOf(call).ui;
  call.ReturnText(ui ? ui->ChooseFile(kind, DialogFilters(call.Text(0))) : std::u16string());
}

}  // namespace

void Bi_CopyFile(BuiltinCall& call) {
  if (NullPath(call, 0, u"CopyFile() NULL dest file name") ||
      NullPath(call, 1, u"CopyFile() NULL src file name"))
    return;
  call.ReturnInt(Success(FilesOf(call).fs.CopyFile(call.Text(1), call.Text(0), call.Int(2) != 0)));
}

void Bi_MoveFile(BuiltinCall& call) {
  if (NullPath(call, 0, u"MoveFile() NULL dest file name") ||
      NullPath(call, 1, u"MoveFile() NULL src file name"))
    return;
  call.ReturnInt(Success(FilesOf(call).fs.MoveFile(call.Text(1), call.Text(0))));
}

void Bi_CreateDirectory(BuiltinCall& call) {
  if (NullPath(call, 0, u"CreateDirectory() NULL directory path")) return;
  call.ReturnInt(Success(FilesOf(call).fs.CreateDirectory(call.Text(0))));
}

void Bi_RemoveDirectory(BuiltinCall& call) {
  if (NullPath(call, 0, u"RemoveDirectory() NULL directory path")) return;
  call.ReturnInt(Success(FilesOf(call).fs.RemoveDirectory(call.Text(0))));
}

void Bi_DeleteFile(BuiltinCall& call) {
  if (NullPath(call, 0, u"DeleteFile() NULL path")) return;
  call.ReturnInt(Success(FilesOf(call).fs.DeleteFile(call.Text(0))));
}

void Bi_CreateFile(BuiltinCall& call) {
  if (NullPath(call, 0, u"CreateFile() NULL FileName")) return;
  FileHandle file = FilesOf(call).fs.CreateFile(call.Text(0), kGenericRead | kGenericWrite,
                                                kFileShareRead | kFileShareWrite, call.Int(1));
  call.ReturnInt(file.valid() ? 1 : -1);
}

// ReadFile's row declares (string, int, int) while the operation needs only
// the path and the byte count, so an applet may push either two or three
// values. The count is always on top; if the value beneath it is a string,
// it is the path and the call had two arguments; otherwise it is the extra
// declared argument and the path lies one deeper. Either way every value
// the call pushed is taken off the stack.
void Bi_ReadFile(BuiltinCall& call) {
  bool two = call.Arg(1).type == ValueType::String;
  if (two) call.TakeOnly(2);
  int path = two ? 1 : 0;
  int32_t count = call.Int(2);
  // A null path names no file: the open fails as for a missing one.
  FileHandle file;
  if (!call.IsNullText(path))
    file = FilesOf(call).fs.CreateFile(call.Text(path), kGenericRead, 0, kOpenExisting);
  if (!file.valid()) {
    call.ReturnInt(-1);
    return;
  }
  std::optional<uint64_t> size = file.Size();
  size_t bytes = static_cast<size_t>(
      std::min<uint64_t>(static_cast<uint64_t>(std::max(count, 0)), size ? *size : 0));
  TextHandle text = ReadText(call.texts(), file, bytes, FileText::Utf16);
  // A buffer the heap refused has been reported; nothing was read.
  if (text == kNullText)
    call.ReturnInt(-1);
  else
    call.Return(StringValue(text));
}

void Bi_WriteFile(BuiltinCall& call) {
  FileHandle file;
  if (!call.IsNullText(0))
    file = FilesOf(call).fs.CreateFile(call.Text(0), kGenericWrite, 0, call.Int(2));
  if (!file.valid()) {
    call.ReturnInt(-1);
    return;
  }
  std::string bytes = FileBytes(call.Text(1), FileText::Utf16);
  call.ReturnInt(Success(file.Write(bytes.data(), bytes.size())));
}

void Bi_GetFileAttr(BuiltinCall& call) {
  if (call.IsNullText(0)) {
    call.RuntimeError(u"function getfileattr: missing file path");
    return;
  }
  call.ReturnInt(AttributeCode(FilesOf(call).fs.GetFileAttributes(call.Text(0))));
}

void Bi_GetFileSize(BuiltinCall& call) {
  if (NullPath(call, 0, u"GetFileSize() NULL FileName")) return;
  FileHandle file = FilesOf(call).fs.CreateFile(call.Text(0), 0, 0, kOpenExisting);
  std::optional<uint64_t> size = file.Size();
  // The low 32 bits, as the device's call gave them; all set reads as -1.
  call.ReturnInt(size ? static_cast<int32_t>(static_cast<uint32_t>(*size)) : -1);
}

void Bi_OpenFileDlg(BuiltinCall& call) {
  FileDialog(call, FileDialogKind::Open);
}

void Bi_SaveFileDlg(BuiltinCall& call) {
  FileDialog(call, FileDialogKind::Save);
}

}  // namespace zx
