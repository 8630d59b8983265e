/*
 * Packs RGBA rows into RGB one at a time, feeds them to libjpeg, and returns the compressed
 * picture from memory.
 */
#include "jpeg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace bs::cards {

std::vector<std::uint8_t> encode_jpeg(const RgbaImage& image, int quality) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);  // an error prints its message and ends this tool
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // The null buffer makes libjpeg allocate and grow its own; buffer and size are final only after
  // jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = image.width;
  info.image_height = image.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t{image.width} * 3);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (info.next_scanline < info.image_height) {
    // Four bytes per pixel: at width 640, row 2 starts at byte 5120.
    const std::uint8_t* source = &image.pixels[std::size_t{info.next_scanline} * image.width * 4];
    for (std::uint32_t x = 0; x < image.width; ++x) {
      row[3 * x] = source[4 * x];
      row[3 * x + 1] = source[4 * x + 1];
      row[3 * x + 2] = source[4 * x + 2];
    }
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  // jpeg_destroy_compress leaves the output buffer to the caller.
  std::free(buffer);
  return bytes;
}

}  // namespace bs::cards
