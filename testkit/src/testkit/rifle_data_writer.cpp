#include "testkit/rifle_data_writer.h"

#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

namespace {

void put_picture(Bytes& out, const KitPicture& picture) {
  put_u16(out, picture.width);
  put_u16(out, picture.height);
  out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}

void put_part(Bytes& out, const KitRiflePart& part) {
  out.push_back(part.sheet);
  out.push_back(part.skip_bake);
  put_u32(out, part.stated_count.value_or(static_cast<std::uint32_t>(part.triangles.size())));
  for (const KitRifleTriangle& t : part.triangles) {
    for (const KitRifleCorner& c : t.corners) {
      for (float p : c.position) put_f32(out, p);
      for (std::int8_t n : c.normal) out.push_back(static_cast<std::uint8_t>(n));
      for (std::uint16_t uv : c.uv) put_u16(out, uv);
      for (std::uint16_t uv : c.detail_uv) put_u16(out, uv);
    }
    put_u16(out, t.group);
    out.push_back(t.kind);
    out.push_back(t.image_set);
  }
}

void put_extra(Bytes& out, const KitExtraList& list) {
  put_u32(out, list.stated_count.value_or(static_cast<std::uint32_t>(list.triangles.size())));
  for (const auto& triangle : list.triangles) {
    for (const KitExtraCorner& c : triangle) {
      for (float p : c.position) put_f32(out, p);
      for (float n : c.normal) put_f32(out, n);
      for (float uv : c.uv) put_f32(out, uv);
    }
  }
}

}  // namespace

Bytes rifle_data_bytes(const KitRifleData& data) {
  Bytes out(data.magic.begin(), data.magic.end());
  out.push_back(data.finish);
  for (const KitSheetEntry& sheet : data.sheets) {
    put_u32(out, sheet.size);
    put_f32(out, sheet.scale);
  }
  for (const KitRiflePart& part : data.parts) put_part(out, part);
  put_extra(out, data.glass);
  put_extra(out, data.glow);
  out.push_back(data.image_set_count);
  for (const auto& set : data.image_sets)
    for (const KitPicture& picture : set) put_picture(out, picture);
  put_picture(out, data.reflex_colour);
  put_picture(out, data.reflex_normal);
  out.insert(out.end(), data.trailing.begin(), data.trailing.end());
  return out;
}

KitPicture kit_picture(std::uint16_t width, std::uint16_t height, std::uint32_t bytes_per_pixel, std::uint8_t seed) {
  KitPicture picture{width, height, Bytes(std::size_t{width} * height * bytes_per_pixel)};
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(seed + i);
  return picture;
}

std::vector<KitRifleTriangle> kit_rifle_triangles(std::size_t count, float x0) {
  std::vector<KitRifleTriangle> triangles(count);
  for (std::size_t t = 0; t < count; ++t) {
    const float x = x0 + 0.25f * static_cast<float>(t);
    const auto step = static_cast<std::uint16_t>(t % 1000);
    KitRifleTriangle& triangle = triangles[t];
    triangle.corners[0] = {{x, 0, 0}, {0, -127, 0}, {step, 0}, {0, 0}};
    triangle.corners[1] = {{x, 1, 0}, {0, 0, 127}, {step, 2048}, {65535, 0}};
    triangle.corners[2] = {{x, 0, 1}, {-128, 0, 0}, {static_cast<std::uint16_t>(step + 1), 0}, {0, 65535}};
    triangle.group = static_cast<std::uint16_t>(t);
    triangle.kind = static_cast<std::uint8_t>(t % 21);
    triangle.image_set = t % 2 == 0 ? 255 : static_cast<std::uint8_t>(t % 5);
  }
  return triangles;
}

KitExtraList kit_extra_triangles(std::size_t count, float x0) {
  KitExtraList list;
  for (std::size_t t = 0; t < count; ++t) {
    const float x = x0 + 0.125f * static_cast<float>(t);
    list.triangles.push_back({KitExtraCorner{{x, 2, 2}, {0, 0.5f, 0.5f}, {0.25f, 0.5f}},
                              KitExtraCorner{{x, 3, 2}, {0, 1, 0}, {0.75f, 0.5f}},
                              KitExtraCorner{{x, 2, 3}, {0, 0, 1}, {0.5f, 1.5f}}});
  }
  return list;
}

KitRifleData kit_rifle_data() {
  KitRifleData data;
  data.finish = 2;
  const std::uint32_t sizes[6] = {256, 512, 1024, 2048, 256, 512};
  for (std::size_t s = 0; s < 6; ++s) data.sheets[s] = {sizes[s], 8.0f + static_cast<float>(s)};
  for (std::size_t slot = 0; slot < 12; ++slot) {
    KitRiflePart& part = data.parts[slot];
    part.sheet = static_cast<std::uint8_t>(slot == 11 ? 5 : slot % 6);
    part.skip_bake = slot == 4 ? 7 : 0;
    part.triangles = kit_rifle_triangles(2, static_cast<float>(slot));
  }
  data.glass = kit_extra_triangles(2, 11);
  data.glow = kit_extra_triangles(2, 0.5f);
  for (std::uint8_t set = 0; set < 5; ++set) {
    const auto side = static_cast<std::uint16_t>(set % 4 + 1);
    data.image_sets.push_back({kit_picture(side, side, 3, set), kit_picture(side, side, 3, 40 + set),
                               kit_picture(side, side, 3, 80 + set)});
  }
  data.reflex_colour = kit_picture(2, 2, 4, 120);
  data.reflex_normal = kit_picture(3, 1, 4, 160);
  return data;
}

}  // namespace bs::testkit
