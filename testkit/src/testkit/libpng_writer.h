#pragma once
// Writing a picture with libpng into memory, for the native tests and benchmarks that hold the
// PNG codec against libpng. Header only: the Windows build has no libpng, and only targets that
// link libpng themselves include this.
#ifdef _WIN32
#error "libpng is linked only by the native tests and benchmarks"
#endif

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <vector>

namespace bs::testkit {

namespace libpng_detail {

inline void append_bytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

inline void flush_nothing(png_structp) {}

}  // namespace libpng_detail

// Writes one picture with libpng, appending the file to `out`. `describe(png, info)` sets the
// header and every other chunk and setting; then `rows` (one pointer per row) are written.
// libpng reports errors by a long jump past `describe`, so it and everything it refers to must
// be prepared beforehand and hold nothing that needs destroying. False when libpng failed.
template <typename Describe>
bool write_with_libpng(std::vector<std::uint8_t>& out, png_bytep* rows, Describe describe) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, libpng_detail::append_bytes, libpng_detail::flush_nothing);
  describe(png, info);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace bs::testkit
