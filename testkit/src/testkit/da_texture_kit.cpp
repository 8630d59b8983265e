/*
 * Turns each described texture into an export body by one of three routes: blank bytes, a
 * palette-style level, or an encoded picture.
 */
#include "testkit/da_texture_kit.h"

#include "testkit/package_builder.h"
#include "testkit/texture_writer.h"

namespace bs::testkit {

Bytes da_texture_package(const std::vector<KitDaTexture>& textures) {
  PackageBuilder b(PackageLayout::Scx);
  for (const auto& t : textures) {
    Bytes body;
    // Tested first, so a zeroed texture ignores its picture and format.
    if (t.zeroed) {
      body.assign(80, 0);
    } else if (t.format.tag == TextureFormatTag::P8) {
      TextureMip mip{{}, t.image.width, t.image.height, 0};
      // Pixels are four bytes with red first, so every fourth byte gives one colour number per
      // pixel.
      for (std::size_t i = 0; i < t.image.pixels.size(); i += 4) mip.data.push_back(t.image.pixels[i]);
      body = texture_body(b, t.format, {mip}, 0);
    } else {
      // One level only: the mip chain stops halving at sides of 4096.
      body = texture_body(b, t.format, encoded_mips(t.image, t.format, 4096), 0);
    }
    b.add_export(t.class_name, t.name, body);
  }
  return b.build();
}

RgbaImage solid_picture(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                        std::uint8_t a) {
  RgbaImage image{{}, width, height};
  // Widened before multiplying, so the pixel count is not cut to 32 bits.
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, a});
  return image;
}

}  // namespace bs::testkit
