#pragma once
// Reading a picture with libpng from memory, for the native tests and benchmarks that hold the
// PNG codec against libpng. Header only: the Windows build has no libpng, and only targets that
// link libpng themselves include this.
#ifdef _WIN32
#error "libpng is linked only by the native tests and benchmarks"
#endif

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace bs::testkit {

// A picture as libpng gives it with the expansions the program asks of its own reader: palette
// and low depths expanded, tRNS to alpha, an opaque alpha added, de-interlaced.
struct LibpngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int colour = 0;  // PNG_COLOR_TYPE_… after the expansions
  int depth = 0;   // bits per channel after the expansions
  std::vector<std::uint8_t> pixels;  // the rows one after the other
  std::string error;                 // libpng's message where it failed
};

namespace libpng_detail {

struct ReadState {
  const std::vector<std::uint8_t>* file = nullptr;
  std::size_t pos = 0;
  LibpngPicture* picture = nullptr;
  std::vector<png_bytep> rows;
};

inline void read_bytes(png_structp png, png_bytep out, png_size_t size) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (state->file->size() - state->pos < size) png_error(png, "read past the end");
  std::copy_n(state->file->data() + state->pos, size, out);
  state->pos += size;
}

inline void keep_error(png_structp png, png_const_charp message) {
  static_cast<ReadState*>(png_get_error_ptr(png))->picture->error = message;
}

inline void ignore_warning(png_structp, png_const_charp) {}

}  // namespace libpng_detail

// Reads `file` into `picture`. False when libpng failed; its message is then in `error`.
inline bool read_with_libpng(const std::vector<std::uint8_t>& file, LibpngPicture& picture) {
  libpng_detail::ReadState state;
  state.file = &file;
  state.picture = &picture;
  // libpng reports errors by a long jump back here: everything it touches lives behind this pointer.
  libpng_detail::ReadState* const s = &state;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, s, libpng_detail::keep_error, libpng_detail::ignore_warning);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, s, libpng_detail::read_bytes);
  png_set_chunk_malloc_max(png, 64u * 1024u * 1024u);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  LibpngPicture& p = *s->picture;
  p.width = png_get_image_width(png, info);
  p.height = png_get_image_height(png, info);
  p.colour = png_get_color_type(png, info);
  p.depth = png_get_bit_depth(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  p.pixels.assign(row_bytes * p.height, 0);
  s->rows.resize(p.height);
  for (png_uint_32 y = 0; y < p.height; ++y) s->rows[y] = p.pixels.data() + y * row_bytes;
  png_read_image(png, s->rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace bs::testkit
