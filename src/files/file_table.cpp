#include <algorithm>

#include "files/files.h"

namespace zx {

std::optional<int32_t> FileTable::Add(FileHandle handle, int32_t textMode) {
  if (full()) return std::nullopt;
  int32_t number = count_;
  // The count is free unless a file opened before it is still open and
  // an earlier one was closed; then the smallest free number, which the
  // 100 entries keep below 100.
  for (int32_t candidate = 0; Find(number); ++candidate) number = candidate;
  FileRecord& entry = entries_[count_++];
  entry.handle = std::move(handle);
  entry.textMode = textMode;
  entry.number = number;
  return number;
}

FileRecord* FileTable::Find(int32_t number) {
  for (int32_t i = 0; i < count_; ++i)
    if (entries_[i].number == number) return &entries_[i];
  return nullptr;
}

bool FileTable::Remove(int32_t number) {
  FileRecord* entry = Find(number);
  if (!entry) return false;
  entry->handle.Close();
  FileRecord& last = entries_[--count_];
  if (entry != &last) {
    entry->handle = std::move(last.handle);
    entry->textMode = last.textMode;
    entry->number = last.number;
  }
  last = FileRecord();
  return true;
}

void FileTable::CloseAll() {
  for (int32_t i = 0; i < count_; ++i) {
    entries_[i].handle.Flush();
    entries_[i] = FileRecord();
  }
  count_ = 0;
}

}  // namespace zx
