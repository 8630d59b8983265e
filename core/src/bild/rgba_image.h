#pragma once
// The one picture type of the program: 8-bit RGBA, rows from top to bottom without gaps.

#include <cstdint>
#include <vector>

namespace bs {

struct RgbaImage {
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes: R, G, B, A per pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

}  // namespace bs
