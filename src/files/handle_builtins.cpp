// The file-handle builtins: files opened by path and then read, written,
// moved in, cut and closed by the number fileopen returned.
//
// A number that no open file holds works on a blank record, on which every
// call does nothing: 0 or the empty text, 1 for filemodeget. So does the
// number of a file that failed to open, but for its mode. Counts and
// positions are the applet's 32-bit ints; a negative count reads and
// writes nothing, and no buffer is ever larger than the bytes a call
// actually moves.
#include <algorithm>
#include <string>

#include "files/file_text.h"
#include "files/files.h"
#include "vm/builtin_call.h"
#include "vm/debug_log.h"

namespace zx {
namespace {

constexpr std::u16string_view kNoBom = u"Specified Unicode File has no BOM character at first";

FileTable& Table(BuiltinCall& call) {
  return FilesOf(call).table;
}

// The open file behind argument `i`, or null for a blank record and for a
// file that failed to open.
FileRecord* OpenRecord(BuiltinCall& call, int i) {
  FileRecord* record = Table(call).Find(call.Int(i));
  return record && record->handle.valid() ? record : nullptr;
}

int32_t Position(std::optional<uint32_t> position) {
  return position ? static_cast<int32_t>(*position) : -1;
}

// The length as the device measured it: to the end and back.
std::optional<uint32_t> Length(FileHandle& file) {
  std::optional<uint32_t> here = file.SetFilePointer(0, kFileCurrent);
  std::optional<uint32_t> end = file.SetFilePointer(0, kFileEnd);
  if (here) file.SetFilePointer(static_cast<int32_t>(*here), kFileBegin);
  return end;
}

}  // namespace

void Bi_fileopen(BuiltinCall& call) {
  Files& files = FilesOf(call);
  int32_t mode = call.Int(1) == 1 ? 1 : 0;
  if (files.table.full()) {
    // No entry is left to name the file by: it is not opened at all, and
    // the number no entry holds does nothing wherever it is used.
    call.log().WriteUtf8("fileopen: 100 files are open, no more can be\n");
    call.ReturnInt(-1);
    return;
  }
  FileHandle file;
  if (!call.IsNullText(0)) {
    std::u16string_view path = call.Text(0);
    file = files.fs.CreateFile(path, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                               kOpenAlways);
    if (!file.valid())
      file = files.fs.CreateFile(path, kGenericRead | kGenericWrite, kFileShareRead, kOpenAlways);
  }
  if (mode == 1 && file.valid()) {
    if (Length(file) == 0u) {
      const unsigned char bom[] = {0xFF, 0xFE};
      file.Write(bom, sizeof bom);
    } else {
      // Taken either way, so that reading starts after the mark.
      unsigned char first[2] = {};
      if (file.Read(first, 2) != 2 || first[0] != 0xFF || first[1] != 0xFE)
        call.log().Write(kNoBom);
    }
  }
  call.ReturnInt(*files.table.Add(std::move(file), mode));
}

void Bi_fileclose(BuiltinCall& call) {
  Table(call).Remove(call.Int(0));
}

void Bi_fileread(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  int32_t count = call.Int(1);
  if (!record || count <= 0) {
    call.ReturnText(u"");
    return;
  }
  // No more than the file still holds: the read stops there anyway.
  FileHandle& file = record->handle;
  std::optional<uint32_t> at = file.SetFilePointer(0, kFileCurrent);
  std::optional<uint64_t> size = file.Size();
  uint64_t left = at && size && *size > *at ? *size - *at : 0;
  size_t bytes = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(count), left));
  TextHandle text =
      ReadText(call.texts(), file, bytes, record->textMode == 1 ? FileText::Utf16 : FileText::Ansi);
  if (text == kNullText) {
    call.FatalError(u"Fail to Allocate memory for Read Buffer");
    return;
  }
  call.Return(StringValue(text));
}

void Bi_filewrite(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  int32_t count = call.Int(2);
  if (!record || count <= 0) return;
  // Exactly `count` bytes: the text's own, then zeros (its terminator and
  // what lies past it), never anything outside the text.
  std::string bytes =
      FileBytes(call.Text(1), record->textMode == 1 ? FileText::Utf16 : FileText::Ansi);
  size_t total = static_cast<size_t>(count);
  if (bytes.size() > total) bytes.resize(total);
  size_t written = 0, done = 0;
  bool ok = record->handle.Write(bytes.data(), bytes.size(), &written);
  done += written;
  static constexpr size_t kZeros = 64 * 1024;
  std::string zeros(std::min(kZeros, total - bytes.size()), '\0');
  while (ok && done < total) {
    ok = record->handle.Write(zeros.data(), std::min(zeros.size(), total - done), &written);
    done += written;
  }
  if (!ok)
    call.log().WriteUtf8("filewrite: " + std::to_string(done) + " of " + std::to_string(total) +
                         " bytes written, the file refused the rest\n");
}

void Bi_filegetlen(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  call.ReturnInt(record ? Position(Length(record->handle)) : 0);
}

void Bi_filesetlen(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  // A length the position cannot take (a negative one) cuts nothing: the
  // file would otherwise end wherever the position happened to be.
  if (record && record->handle.SetFilePointer(call.Int(1), kFileBegin))
    record->handle.SetEndOfFile();
}

void Bi_fileflush(BuiltinCall& call) {
  if (FileRecord* record = OpenRecord(call, 0)) record->handle.Flush();
}

void Bi_filepos(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  call.ReturnInt(record ? Position(record->handle.SetFilePointer(0, kFileCurrent)) : 0);
}

void Bi_fileseek(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  call.ReturnInt(record ? Position(record->handle.SetFilePointer(call.Int(1), call.Int(2))) : 0);
}

void Bi_fileseekend(BuiltinCall& call) {
  FileRecord* record = OpenRecord(call, 0);
  call.ReturnInt(record ? Position(record->handle.SetFilePointer(0, kFileEnd)) : 0);
}

void Bi_filemodeset(BuiltinCall& call) {
  if (FileRecord* record = Table(call).Find(call.Int(0))) record->textMode = call.Int(1) ? 1 : 0;
}

void Bi_filemodeget(BuiltinCall& call) {
  FileRecord* record = Table(call).Find(call.Int(0));
  call.ReturnInt(record ? record->textMode : 1);
}

}  // namespace zx
