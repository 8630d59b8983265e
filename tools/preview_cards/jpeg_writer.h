#pragma once
// Baseline JPEG through libjpeg(-turbo), for the colour pictures of the cards. Only this
// build-time program uses a JPEG encoder; the program reads JPEGs through GDI+.

#include <cstdint>
#include <vector>

#include "bild/rgba_image.h"

namespace bs::cards {

// The picture's colours (alpha dropped) as a JFIF file at the given quality (1..100).
std::vector<std::uint8_t> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace bs::cards
