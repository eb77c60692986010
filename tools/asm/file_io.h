// Whole-file reads and writes for the two command-line tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zx::assembler {

// The file's bytes, or nullopt with *problem set ("cannot read X: reason").
std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::string* problem);

// Writes beside the target and renames over it, so that a failed write never
// leaves a half file under the target's name.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::string* problem);

}  // namespace zx::assembler
