/*
 * Assembles PNG files chunk by chunk, with the chunk framing and format tables taken from
 * bild/png_format.h. The image data is a repeatable pseudo-random byte stream, built up raw with a
 * filter byte before each row, then deflated into a single IDAT. No filter is applied to the
 * pattern: its bytes stand for already filtered data, so the samples a reader gets come from
 * undoing the filters.
 */
#include "testkit/png_writer.h"

#include <zlib.h>

#include <span>
#include <stdexcept>

#include "bild/png_format.h"

namespace bs::testkit {
namespace {

void append_be16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// compressBound gives the worst-case size, so the output has room enough; compress2 then sets size
// to the length really used, and the buffer is cut to it.
Bytes deflate(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("make_png: deflate failed");
  out.resize(size);
  return out;
}

}  // namespace

Bytes make_png(const PngForm& form) {
  if (!png::valid_depth(form.colour_type, form.depth)) throw std::invalid_argument("make_png: no such PNG form");
  Bytes out(png::kSignature.begin(), png::kSignature.end());

  Bytes header(13, 0);
  png::store_be32(header.data(), form.width);
  png::store_be32(header.data() + 4, form.height);
  header[8] = form.depth;
  header[9] = form.colour_type;
  header[12] = form.interlaced ? 1 : 0;
  png::append_chunk(out, "IHDR", header);

  // The largest sample or index at this depth: 3 for depth 2, 65535 for depth 16.
  const std::uint32_t max_sample = (1u << form.depth) - 1;
  if (form.colour_type == 3) {
    Bytes palette;
    for (std::uint32_t i = 0; i <= max_sample; ++i)
      for (const std::uint32_t factor : {37u, 91u, 173u}) palette.push_back(static_cast<std::uint8_t>(i * factor));
    png::append_chunk(out, "PLTE", palette);
  }
  if (form.transparency) {
    Bytes trns;
    if (form.colour_type == 3) {
      // Depth 2 gives the alphas 255, 226, 197 and 168. From index 9 on the subtraction wraps, so
      // entry 9 gets 250.
      for (std::uint32_t i = 0; i <= max_sample; ++i) trns.push_back(static_cast<std::uint8_t>(255 - i * 29));
    } else if (form.colour_type == 0) {
      append_be16(trns, static_cast<std::uint16_t>(max_sample / 3));
    } else if (form.colour_type == 2) {
      // For 8-bit RGB the transparent colour is 127, 85, 63.
      for (int c = 0; c < 3; ++c) append_be16(trns, static_cast<std::uint16_t>(max_sample / (c + 2)));
    } else {
      throw std::invalid_argument("make_png: tRNS needs a grey, RGB or palette form");
    }
    png::append_chunk(out, "tRNS", trns);
  }

  // Rows of each pass: a filter byte (0 to 4 in turn) and pattern bytes. For palette forms the
  // indices stay inside the palette, which has an entry for every index the depth allows.
  const unsigned bits_per_pixel = png::channels_of(form.colour_type) * form.depth;
  Bytes raw;
  std::uint32_t row_number = 0;
  std::uint32_t value = 0x2545F491u;
  auto passes = form.interlaced ? std::span<const png::Pass>(png::kAdam7) : std::span<const png::Pass>(&png::kWholePicture, 1);
  for (const png::Pass& pass : passes) {
    const std::uint32_t columns = pass.columns(form.width);
    const std::uint32_t rows = pass.rows(form.height);
    // A pass without columns must add nothing, not even filter bytes. Interlaced pictures up to 4
    // wide have such a pass, since the second one starts at column 4.
    if (columns == 0) continue;
    const auto length = static_cast<std::size_t>(png::row_bytes(columns, bits_per_pixel));
    // The row number runs on across passes, so passes of one or two rows still get differing
    // filters.
    for (std::uint32_t y = 0; y < rows; ++y, ++row_number) {
      raw.push_back(static_cast<std::uint8_t>(row_number % 5));
      for (std::size_t i = 0; i < length; ++i) {
        value = value * 1103515245u + 12345u;
        raw.push_back(static_cast<std::uint8_t>(value >> 16));
      }
    }
  }
  png::append_chunk(out, "IDAT", deflate(raw));
  png::append_chunk(out, "IEND", {});
  return out;
}

Bytes short_png_with_huge_header() {
  Bytes out(png::kSignature.begin(), png::kSignature.end());
  Bytes header(13, 0);
  png::store_be32(header.data(), 65364);
  png::store_be32(header.data() + 4, 1222);
  header[8] = 1;  // depth
  png::append_chunk(out, "IHDR", header);
  // Samples that deflate cannot shrink, so that the data stays at its 12 KB.
  Bytes raw{9};
  std::uint32_t value = 0x9E3779B9u;
  // A row takes 1 + 8,171 bytes, so this covers the first row and about half of the second.
  while (raw.size() < 12 * 1024) {
    value = value * 1103515245u + 12345u;
    raw.push_back(static_cast<std::uint8_t>(value >> 16));
  }
  png::append_chunk(out, "IDAT", deflate(raw));
  png::append_chunk(out, "IEND", {});
  return out;
}

}  // namespace bs::testkit
