#pragma once
// The steps that the sheets made from physically based pictures share (the FiveSeven's and the
// service pistol's): fitting a square picture to a tile, the sheets' backgrounds, copying a tile,
// turning a normal picture's green channel round and the specular level from metallic and
// roughness. Pure functions over pictures.

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "bild/rgba_image.h"

namespace bs {

// The three sheets of a pistol material made from pictures.
struct PictureSheets {
  RgbaImage d;  // diffuse
  RgbaImage n;  // normal
  RgbaImage s;  // specular
};

// The backgrounds of the three sheets (R, G, B, A).
inline constexpr std::array<std::uint8_t, 4> kDiffuseBackground = {58, 58, 58, 255};
inline constexpr std::array<std::uint8_t, 4> kNormalBackground = {128, 128, 255, 255};
inline constexpr std::array<std::uint8_t, 4> kSpecularBackground = {20, 20, 20, 255};

// The picture at exactly side × side: halved while its side is larger than `side`, then scaled
// up when it has become smaller. A picture whose width and height differ fails with
// "{}x{}: nicht quadratisch". Needs a picture of at least 1 × 1.
std::expected<RgbaImage, std::string> fit_square_image(RgbaImage image, std::uint32_t side);

// A picture of edge × edge pixels of one colour.
RgbaImage filled_sheet(std::uint32_t edge, std::array<std::uint8_t, 4> colour);

// Writes the whole tile, alpha included, with its top left corner at (x, y) of the sheet. The
// tile must fit inside the sheet there.
void copy_tile(RgbaImage& sheet, const RgbaImage& tile, std::uint32_t x, std::uint32_t y);

// G = 255 - G in every pixel: the pictures' normals point the other way along the sheet's v.
void invert_green(RgbaImage& image);

// The specular level of one texel from the red channels of the metallic and the roughness
// pictures: (0.75·M + 0.25)·231·(1 − R)² + 24 with M and R in 0..1, clamped and truncated.
std::uint8_t specular_level(std::uint8_t metallic_red, std::uint8_t roughness_red);

// The grey specular tile (s, s, s, 255) of two pictures of the same size.
RgbaImage specular_tile(const RgbaImage& metallic, const RgbaImage& roughness);

}  // namespace bs
