/*
 * Turns pictures into encoded mip levels and lays such levels out as texture export bodies. The
 * form without sizes takes width and height from the first level, or 0 × 0 without levels, and
 * hands over to the sized form. Property names are entered in the given builder, so a body belongs
 * in the package which that builder makes.
 */
#include "testkit/texture_writer.h"

#include "testkit/properties.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"

namespace bs::testkit {

std::vector<TextureMip> encoded_mips(const RgbaImage& image, TextureFormat format, std::uint32_t min_side) {
  return build_mip_chain(image, format, min_side).value();
}

Bytes texture_body(PackageBuilder& b, TextureFormat format, const std::vector<TextureMip>& mips, std::uint32_t base) {
  const std::uint32_t width = mips.empty() ? 0 : mips[0].usize;
  const std::uint32_t height = mips.empty() ? 0 : mips[0].vsize;
  return texture_body_sized(b, format, width, height, mips, base);
}

Bytes texture_body_sized(PackageBuilder& b, TextureFormat format, std::uint32_t width, std::uint32_t height,
                         const std::vector<TextureMip>& mips, std::uint32_t base) {
  std::vector<PropertySpec> properties;
  for (const char* name : {"USize", "UClamp"})
    properties.push_back({b.add_name(name), PropertyInt{static_cast<std::int32_t>(width)}});
  for (const char* name : {"VSize", "VClamp"})
    properties.push_back({b.add_name(name), PropertyInt{static_cast<std::int32_t>(height)}});
  properties.push_back({b.add_name("UBits"), PropertyByte{texture_size_bits(width)}});
  properties.push_back({b.add_name("VBits"), PropertyByte{texture_size_bits(height)}});
  properties.push_back({b.add_name("Format"), PropertyByte{format.raw}});
  Bytes out = encode_property_list(properties, b.add_name("None"));

  // The levels join the buffer that already holds the properties, so positions in `out` count from
  // the body's start, which `base` places in the file.
  append_texture_mips(out, mips, base);
  return out;
}

}  // namespace bs::testkit
