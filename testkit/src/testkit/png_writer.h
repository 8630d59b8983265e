#pragma once
// Writes PNG files of any standard form (colour type, bit depth, interlace) from the format
// rules, for tests and fuzz seeds. The samples are a fixed pattern, not a picture; the rows use
// every filter type in turn, so a reader meets each filter on each form.

#include <cstdint>

#include "testkit/files.h"

namespace bs::testkit {

struct PngForm {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint8_t colour_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA
  std::uint8_t depth = 8;        // a depth the colour type allows
  bool interlaced = false;
  bool transparency = false;     // a tRNS chunk (grey, RGB and palette forms only)
};

// The PNG file: signature, IHDR, PLTE for palette forms (one entry per index the depth allows),
// tRNS when asked for, one IDAT with every pass's rows, IEND.
Bytes make_png(const PngForm& form);

// A short PNG with a huge header, as met among real files: 65,364 × 1,222 pixels of 1-bit grey
// (320 MB as RGBA) over about 12 KB of image data. The data is enough for the bound of deflate
// (at most about 1,032 bytes out of each byte in) to allow the 10 MB of 1-bit rows, but its
// first row carries the unknown filter type 9.
Bytes short_png_with_huge_header();

}  // namespace bs::testkit
