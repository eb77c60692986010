/*
 * Reads a file into memory and writes one through a temporary neighbour, reporting failures as
 * text built from errno.
 */
#include "asm/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zx::assembler {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string Reason() {
  return std::strerror(errno);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* problem) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *problem = "cannot read " + path + ": " + Reason();
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  size_t got = 0;
  // fread returns 0 both at the end of the file and on an error, which is why ferror is asked
  // afterwards.
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  if (std::ferror(file.get())) {
    *problem = "cannot read " + path + ": " + Reason();
    return std::nullopt;
  }
  return bytes;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string* problem) {
  // Being in the same directory keeps the rename within one file system.
  std::string temporary = path + ".partial";
  {
    File file(std::fopen(temporary.c_str(), "wb"));
    bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // fclose flushes what is still buffered, so its result counts as part of the write. release()
    // keeps FileCloser from closing the file a second time.
    if (written) written = std::fclose(file.release()) == 0;
    if (!written) {
      *problem = "cannot write " + temporary + ": " + Reason();
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    *problem = "cannot write " + path + ": " + Reason();
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace zx::assembler
