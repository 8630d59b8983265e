#pragma once
// A writer of the high-detail rifle data (BSGEWDA1) for tests: every field is a plain value
// written as it stands, so that tests can also write what the reader must refuse (counts that
// do not match their lists, sides of 0, stray bytes).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

// One corner of a part triangle, quantised as the data stores it.
struct KitRifleCorner {
  std::array<float, 3> position{};
  std::array<std::int8_t, 3> normal{0, 0, 127};  // value / 127
  std::array<std::uint16_t, 2> uv{};             // value / 2048
  std::array<std::uint16_t, 2> detail_uv{};      // value / 65535
};

struct KitRifleTriangle {
  std::array<KitRifleCorner, 3> corners;
  std::uint16_t group = 0;
  std::uint8_t kind = 0;
  std::uint8_t image_set = 255;
};

struct KitRiflePart {
  std::uint8_t sheet = 0;
  std::uint8_t skip_bake = 0;
  std::vector<KitRifleTriangle> triangles;
  std::optional<std::uint32_t> stated_count;  // written in place of the list's size when given
};

// One corner of a glass or glow triangle, stored as plain floats.
struct KitExtraCorner {
  std::array<float, 3> position{};
  std::array<float, 3> normal{0, 0, 1};
  std::array<float, 2> uv{};
};

struct KitExtraList {
  std::vector<std::array<KitExtraCorner, 3>> triangles;
  std::optional<std::uint32_t> stated_count;
};

// A picture as stored: u16 sides, then the pixel bytes as given (whatever their number).
struct KitPicture {
  std::uint16_t width = 1;
  std::uint16_t height = 1;
  Bytes pixels;
};

struct KitSheetEntry {
  std::uint32_t size = 256;
  float scale = 1;
};

struct KitRifleData {
  std::string magic = "BSGEWDA1";
  std::uint8_t finish = 0;
  std::array<KitSheetEntry, 6> sheets;
  std::array<KitRiflePart, 12> parts;
  KitExtraList glass;
  KitExtraList glow;
  std::uint8_t image_set_count = 5;  // written as given; the sets below follow it
  std::vector<std::array<KitPicture, 3>> image_sets;
  KitPicture reflex_colour;
  KitPicture reflex_normal;
  Bytes trailing;  // after the last picture
};

Bytes rifle_data_bytes(const KitRifleData& data);

// A picture of the given sides whose bytes count up from `seed`.
KitPicture kit_picture(std::uint16_t width, std::uint16_t height, std::uint32_t bytes_per_pixel, std::uint8_t seed);

// `count` small triangles side by side along x from `x0`, each on its own corners.
std::vector<KitRifleTriangle> kit_rifle_triangles(std::size_t count, float x0);
KitExtraList kit_extra_triangles(std::size_t count, float x0);

// Valid data: sheets of 256 to 2048 texels, each part two triangles on sheet (slot % 6) with the
// reflex sight on sheet 5, mixed kinds and image sets, two glass and two glow triangles, five
// image sets of 1 x 1 to 4 x 4 pixels and a 2 x 2 and a 3 x 1 reflex picture.
KitRifleData kit_rifle_data();

}  // namespace bs::testkit
