/*
 * Writes pixels as a PNG with libpng, opened at run time before the first png_ call. WritePng sets
 * up the file, libpng's two structs and a row buffer, then converts and hands over one row at a
 * time. Once setjmp has run, an error in a libpng call returns there, and the structs are freed on
 * both ways out.
 */
#include "graphics/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/shared_library.h"

namespace zx {

namespace {

SharedLibrary libpng("libpng16.so.16");
ZX_SHARED_FUNCTION(libpng, png_create_info_struct);
ZX_SHARED_FUNCTION(libpng, png_create_write_struct);
ZX_SHARED_FUNCTION(libpng, png_destroy_write_struct);
ZX_SHARED_FUNCTION(libpng, png_init_io);
// png_jmpbuf expands to a call of this.
ZX_SHARED_FUNCTION(libpng, png_set_longjmp_fn);
ZX_SHARED_FUNCTION(libpng, png_set_IHDR);
ZX_SHARED_FUNCTION(libpng, png_write_end);
ZX_SHARED_FUNCTION(libpng, png_write_info);
ZX_SHARED_FUNCTION(libpng, png_write_row);

}  // namespace

bool WritePng(const std::string& path, int width, int height, const uint32_t* pixels) {
  if (width <= 0 || height <= 0 || !libpng.Open()) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Reached with png null or info alone null; libpng's destroy call accepts either.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_byte> row(static_cast<size_t>(width) * 3);
  // libpng reports errors by jumping back here; nothing with a destructor
  // is made after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      // 0x123456 becomes the bytes 0x12, 0x34, 0x56.
      row[3 * x] = static_cast<png_byte>(in[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(in[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(in[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only now, and the result of fclose is lost, so the flush decides.
  return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

}  // namespace zx
