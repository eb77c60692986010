// PNG files of the drawing area (--screenshot).
#pragma once

#include <cstdint>
#include <string>

namespace zx {

// Writes a width x height image of 0x00RRGGBB pixels, rows top to bottom, as
// an 8-bit RGB PNG file. False when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels);

}  // namespace zx
