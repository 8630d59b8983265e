/*
 * Turns a list of texture descriptions into a package, one export for each. The levels are made
 * once per description and then written into bodies by two runs of the same build step, the second
 * using the export offsets read back from the first. Both runs must therefore give bodies of equal
 * length.
 */
#include "testkit/weapon_textures.h"

#include <stdexcept>

#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/texture_writer.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// P8 levels: the encoder does not write P8, so each level holds colour numbers of its own.
std::vector<TextureMip> palette_levels(const KitWeaponTexture& t) {
  // min_side must be at least 1: sides never shrink below 1, so with 0 the loop would not end.
  std::vector<TextureMip> mips;
  std::uint32_t w = t.width;
  std::uint32_t h = t.height;
  for (;;) {
    TextureMip mip{Bytes(std::size_t{w} * h), w, h, 0};
    // The product is cut to a byte, so the numbers run 0, 7 up to 252 and go on with 3.
    for (std::size_t i = 0; i < mip.data.size(); ++i) mip.data[i] = static_cast<std::uint8_t>(i * 7);
    mips.push_back(std::move(mip));
    // Tested after the push, so the level that reaches the limit is kept: 16 by 4 with min_side 1
    // gives 16x4, 8x2 and 4x1.
    if (w <= t.min_side || h <= t.min_side) break;
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
  }
  return mips;
}

std::vector<TextureMip> levels_of(const KitWeaponTexture& t) {
  // Comes before the format test, so P8 textures can lack levels too.
  if (t.no_mips) return {};
  if (t.format.tag == TextureFormatTag::P8) return palette_levels(t);
  return encoded_mips(kit_texture_picture(t.width, t.height), t.format, t.min_side);
}

Bytes body_of(PackageBuilder& b, const KitWeaponTexture& t, const std::vector<TextureMip>& mips, std::uint32_t base) {
  // A raw body overrides everything else, `trailing` included.
  if (t.raw_body) return *t.raw_body;
  Bytes body = texture_body_sized(b, t.format, t.width, t.height, mips, base);
  body.resize(body.size() + t.trailing, 0xEE);
  return body;
}

}  // namespace

RgbaImage kit_texture_picture(std::uint32_t width, std::uint32_t height) {
  return picture(width, height, [](std::uint32_t x, std::uint32_t y) {
    // The first two channels step by 16 every 16 pixels and repeat after 256, the third changes
    // from pixel to pixel: (40, 20) gives 32, 16, 150.
    return Colour{static_cast<std::uint8_t>(16 * (x / 16 % 16)), static_cast<std::uint8_t>(16 * (y / 16 % 16)),
                  static_cast<std::uint8_t>(90 + (x + y) % 64), 255};
  });
}

Bytes weapon_texture_package(const std::vector<KitWeaponTexture>& textures) {
  std::vector<std::vector<TextureMip>> levels;
  // Raw bodies get an empty entry to keep the indices in step with `textures`.
  for (const KitWeaponTexture& t : textures) levels.push_back(t.raw_body ? std::vector<TextureMip>{} : levels_of(t));

  // Laid out once to learn where each body stands (a body's length does not depend on its
  // position), then again with the jump marks for those positions.
  auto build = [&](const std::vector<std::uint32_t>& bases) {
    PackageBuilder b;
    for (std::size_t i = 0; i < textures.size(); ++i)
      b.add_export(textures[i].class_name, textures[i].name, body_of(b, textures[i], levels[i], bases[i]));
    return b.build();
  };
  const Bytes first = build(std::vector<std::uint32_t>(textures.size(), 0));
  auto parsed = parse_package(first);
  if (!parsed) throw std::runtime_error("weapon texture package does not parse");
  std::vector<std::uint32_t> bases;
  // Relies on the exports being parsed in the order they were added, as build pairs bases[i] with
  // textures[i].
  for (const ExportEntry& e : parsed->exports) bases.push_back(static_cast<std::uint32_t>(e.serial_offset));
  return build(bases);
}

}  // namespace bs::testkit
