#pragma once
// Writes a Double Agent texture package (Ingredients_Tex.utx) for tests: tiny textures in
// RGBA8, DXT1 or P8 (whose level holds the pictures' red bytes as colour numbers, with no
// palette), and textures whose data the .lin extraction left zero.

#include <string>
#include <vector>

#include "bild/rgba_image.h"
#include "testkit/files.h"
#include "textur/texture_types.h"

namespace bs::testkit {

struct KitDaTexture {
  std::string name;
  RgbaImage image;
  TextureFormat format = TextureFormat::of(TextureFormatTag::RGBA8);
  bool zeroed = false;                // 80 zero bytes stand in for the body
  std::string class_name = "Texture";
};

Bytes da_texture_package(const std::vector<KitDaTexture>& textures);

// A picture of one colour.
RgbaImage solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a = 255);

}  // namespace bs::testkit
