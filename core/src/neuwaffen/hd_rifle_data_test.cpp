/*
 * Tests the reader on blocks that the test kit writes from an editable KitRifleData. One test
 * checks decoded values, a table makes one change at a time around the limits, and two more cover
 * truncated blocks and counts that claim more than the data holds. The last calls the picture and
 * byte readers directly on a handful of bytes. Refusals are compared with the one damage text, so
 * these tests show that a block is refused but not which check refused it.
 */
#include "neuwaffen/hd_rifle_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "testkit/allocation_probe.h"
#include "testkit/rifle_data_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitRifleData;

// A std::string copy of the string_view, so that it compares directly with the result of error_of.
const std::string kDamaged(kRifleDataDamaged);

// The error text, or "accepted" when the read succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? "accepted" : result.error();
}

Bytes valid_bytes() { return testkit::rifle_data_bytes(testkit::kit_rifle_data()); }

// Starts from fresh kit data on each call, so changes never add up from one case to the next.
Bytes changed(const std::function<void(KitRifleData&)>& change) {
  KitRifleData data = testkit::kit_rifle_data();
  change(data);
  return testkit::rifle_data_bytes(data);
}

// Triangle 1 of part 3 gets hand-picked values and is compared with literals, so the conversions
// are pinned by numbers rather than by a second copy of the reader.
TEST(ReadHdRifleData, DecodesEveryFieldOfTheKitData) {
  testkit::KitRifleData kit = testkit::kit_rifle_data();
  // The two bytes differ, so reading them in the wrong order would give 0xEFBE and fail.
  kit.parts[3].triangles[1].group = 0xBEEF;
  // The last corner of the part's last triangle: a wrong corner width or offset anywhere before it
  // shows up here. The normal and uv values include the ends of their stored ranges.
  kit.parts[3].triangles[1].corners[2] = {{1.5f, -2.25f, 3.0f}, {-128, 127, -1}, {65535, 4096}, {65535, 32768}};
  const auto rifle = read_hd_rifle_data(testkit::rifle_data_bytes(kit));
  ASSERT_TRUE(rifle) << rifle.error();

  EXPECT_EQ(rifle->finish, 2);
  for (std::size_t s = 0; s < kRifleSheetCount; ++s) {
    EXPECT_EQ(rifle->sheets[s].name, kRifleSheetNames[s]);
    EXPECT_EQ(rifle->sheets[s].size, kit.sheets[s].size);
    EXPECT_EQ(rifle->sheets[s].scale, kit.sheets[s].scale);
  }
  for (std::size_t slot = 0; slot < kRifleSlotCount; ++slot) {
    EXPECT_EQ(rifle->parts[slot].sheet, kit.parts[slot].sheet);
    EXPECT_EQ(rifle->parts[slot].triangles.size(), 2u);
    EXPECT_EQ(rifle->parts[slot].details.size(), 2u);
  }
  // Any non-zero byte means skip_bake.
  EXPECT_TRUE(rifle->parts[4].skip_bake);
  EXPECT_FALSE(rifle->parts[5].skip_bake);

  const PartTriangle& t = rifle->parts[3].triangles[1];
  const RifleTriangleDetail& d = rifle->parts[3].details[1];
  EXPECT_EQ(t.group, 0xBEEFu);
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(d.image_set, 1);
  // These values are exact in binary floating point, so plain equality is right.
  EXPECT_EQ(t.position[2], (Vec3{1.5f, -2.25f, 3.0f}));
  // The normal is kept as decoded: -128 / 127 lies below -1 and is not renormalised.
  EXPECT_EQ(t.normal[2], (Vec3{-128.0f / 127.0f, 1.0f, -1.0f / 127.0f}));
  // 65535 / 2048 is just under 32, and 4096 / 2048 is exactly 2.
  EXPECT_EQ(t.uv[2], (TexCoord{65535.0f / 2048.0f, 2.0f}));
  EXPECT_EQ(d.detail_uv[2], (TexCoord{1.0f, 32768.0f / 65535.0f}));
  // Triangle 0 has no image set while triangle 1 above has set 1, so both accepted forms are
  // decoded.
  EXPECT_EQ(rifle->parts[3].details[0].image_set, kNoImageSet);

  ASSERT_EQ(rifle->glass.size(), 2u);
  ASSERT_EQ(rifle->glow.size(), 2u);
  const PartTriangle& glass = rifle->glass[1];
  EXPECT_EQ(glass.position[1], (Vec3{11.125f, 3, 2}));
  EXPECT_EQ(glass.normal[0], (Vec3{0, 0.5f, 0.5f}));
  EXPECT_EQ(glass.uv[2], (TexCoord{0.5f, 1.5f}));
  // Group and kind are not stored for glass; the reader fills in 0 and 10.
  EXPECT_EQ(glass.group, 0u);
  EXPECT_EQ(glass.kind, 10);

  for (std::size_t set = 0; set < kRifleImageSetCount; ++set) {
    const RgbImage& normal = rifle->image_sets[set].normal;
    // The widths run 1, 2, 3, 4, 1 over the five sets, so neighbouring sets cannot be swapped
    // unnoticed.
    EXPECT_EQ(normal.width, set % 4 + 1);
    EXPECT_EQ(normal.pixels, kit.image_sets[set][1].pixels);
    EXPECT_EQ(rifle->image_sets[set].specular.pixels, kit.image_sets[set][2].pixels);
  }
  // Compares the whole picture, three pixels wide and one high; the initialiser lists the pixels
  // before the sides.
  EXPECT_EQ(rifle->reflex_normal, (RgbaImage{kit.reflex_normal.pixels, 3, 1}));
  EXPECT_EQ(rifle->reflex_colour.width, 2u);
}

// Most limits are tried on both sides, such as finish 4 and 5 or kind 20 and 21, so a comparison
// that is off by one fails a case. Cases with stated_count change only the number written and not
// the triangles, which separates the fixed limit from the check against the remaining bytes.
TEST(ReadHdRifleData, AcceptsOrRefusesOneChangeFromValidData) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    std::function<void(KitRifleData&)> change;
    bool accepted;
  };
  const Case cases[] = {
      {"unchanged", [](KitRifleData&) {}, true},
      {"wrong magic", [](KitRifleData& d) { d.magic = "BSGEWDA2"; }, false},
      {"finish 4", [](KitRifleData& d) { d.finish = 4; }, true},
      {"finish 5", [](KitRifleData& d) { d.finish = 5; }, false},
      {"sheet size 4096", [](KitRifleData& d) { d.sheets[2].size = 4096; }, true},
      {"sheet size 8192", [](KitRifleData& d) { d.sheets[2].size = 8192; }, false},
      {"sheet size 384", [](KitRifleData& d) { d.sheets[2].size = 384; }, false},
      {"sheet size 128", [](KitRifleData& d) { d.sheets[0].size = 128; }, false},
      {"smallest subnormal scale", [](KitRifleData& d) { d.sheets[5].scale = std::numeric_limits<float>::denorm_min(); }, true},
      {"scale 0", [](KitRifleData& d) { d.sheets[5].scale = 0; }, false},
      {"scale -1", [](KitRifleData& d) { d.sheets[5].scale = -1; }, false},
      {"scale NaN", [](KitRifleData& d) { d.sheets[5].scale = kNan; }, false},
      {"scale infinite", [](KitRifleData& d) { d.sheets[5].scale = kInf; }, false},
      {"part sheet 6", [](KitRifleData& d) { d.parts[7].sheet = 6; }, false},
      {"part with 0 triangles", [](KitRifleData& d) { d.parts[7].triangles.clear(); }, true},
      {"count 1,048,577", [](KitRifleData& d) { d.parts[7].stated_count = 1'048'577; }, false},
      {"count 1,048,576 over two triangles", [](KitRifleData& d) { d.parts[7].stated_count = 1'048'576; }, false},
      {"count 0xFFFFFFFF", [](KitRifleData& d) { d.parts[0].stated_count = 0xFFFFFFFF; }, false},
      {"kind 20", [](KitRifleData& d) { d.parts[1].triangles[0].kind = 20; }, true},
      {"kind 21", [](KitRifleData& d) { d.parts[1].triangles[0].kind = 21; }, false},
      {"position infinite", [](KitRifleData& d) { d.parts[11].triangles[1].corners[2].position[1] = kInf; }, false},
      {"position NaN", [](KitRifleData& d) { d.parts[0].triangles[0].corners[0].position[0] = kNan; }, false},
      {"image set 4", [](KitRifleData& d) { d.parts[2].triangles[0].image_set = 4; }, true},
      {"image set 5", [](KitRifleData& d) { d.parts[2].triangles[0].image_set = 5; }, false},
      {"image set 254", [](KitRifleData& d) { d.parts[2].triangles[0].image_set = 254; }, false},
      {"image set 255", [](KitRifleData& d) { d.parts[2].triangles[1].image_set = 255; }, true},
      {"glass count 65,536 over two triangles", [](KitRifleData& d) { d.glass.stated_count = 65'536; }, false},
      {"glass count 65,537", [](KitRifleData& d) { d.glass.stated_count = 65'537; }, false},
      {"glow count 65,537", [](KitRifleData& d) { d.glow.stated_count = 65'537; }, false},
      {"no glass or glow", [](KitRifleData& d) { d.glass = {}; d.glow = {}; }, true},
      {"glass position infinite", [](KitRifleData& d) { d.glass.triangles[0][1].position[2] = -kInf; }, false},
      {"glow position NaN", [](KitRifleData& d) { d.glow.triangles[1][0].position[0] = kNan; }, false},
      {"glow normal and uv NaN", [](KitRifleData& d) { d.glow.triangles[1][0].normal[0] = kNan; d.glow.triangles[1][0].uv[1] = kInf; }, true},
      {"image set count 4", [](KitRifleData& d) { d.image_set_count = 4; }, false},
      {"image set count 6", [](KitRifleData& d) { d.image_set_count = 6; }, false},
      {"picture side 0", [](KitRifleData& d) { d.image_sets[3][1] = testkit::kit_picture(0, 4, 3, 0); }, false},
      {"picture side 4096", [](KitRifleData& d) { d.image_sets[3][1] = testkit::kit_picture(4096, 1, 3, 0); }, true},
      {"picture side 4097", [](KitRifleData& d) { d.image_sets[3][1] = testkit::kit_picture(1, 4097, 3, 0); }, false},
      {"reflex side 0", [](KitRifleData& d) { d.reflex_normal = testkit::kit_picture(3, 0, 4, 0); }, false},
      {"reflex picture short by a byte", [](KitRifleData& d) { d.reflex_normal.pixels.pop_back(); }, false},
      {"RGB picture read as RGBA", [](KitRifleData& d) { d.reflex_colour = testkit::kit_picture(2, 2, 3, 0); }, false},
      {"a trailing byte", [](KitRifleData& d) { d.trailing = {0}; }, false},
  };
  for (const Case& c : cases) {
    // Adds the label to a failure message, since the cases share the same two expectations.
    SCOPED_TRACE(c.label);
    const auto rifle = read_hd_rifle_data(changed(c.change));
    if (c.accepted) {
      EXPECT_TRUE(rifle) << rifle.error();
    } else {
      EXPECT_EQ(error_of(rifle), kDamaged);
    }
  }
}

// Cuts the block at each length from 0 to one byte short of the whole. Lengths 0 to 7 end inside
// the magic, length 8 lacks the finish byte, and later ones end somewhere in the sections.
TEST(ReadHdRifleData, EveryShortenedCopyIsDamaged) {
  const Bytes whole = valid_bytes();
  // The uncut block must be accepted first; otherwise the refusals below would prove nothing about
  // the cut.
  ASSERT_TRUE(read_hd_rifle_data(whole));
  // Each prefix in an allocation of its own size, so that ASan sees any read past it.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const auto prefix = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(whole.begin(), size, prefix.get());
    EXPECT_EQ(error_of(read_hd_rifle_data({prefix.get(), size})), kDamaged) << size << " bytes";
  }
}

// The claims stand for 1,048,576 * 73 = 76,546,048 bytes of triangles, 65,536 * 96 = 6,291,456
// bytes of glow and 4096 * 4096 * 4 = 67,108,864 bytes of pixels. Reserving memory before
// comparing with the remaining bytes would make the largest allocation jump.
TEST(ReadHdRifleData, ReservesNothingForCountsTheBytesCannotHold) {
  // Each claims far more than the data holds while staying inside its limit.
  const Bytes claims[] = {
      changed([](KitRifleData& d) { d.parts[0].stated_count = 1'048'576; }),
      changed([](KitRifleData& d) { d.glow.stated_count = 65'536; }),
      changed([](KitRifleData& d) { d.reflex_colour = {4096, 4096, {1, 2, 3, 4}}; }),
  };
  for (const Bytes& bytes : claims) {
    // Declared outside the lambda so that the result can still be examined after the measurement.
    std::expected<RifleData, std::string> got;
    const auto largest = testkit::largest_allocation_during([&] { got = read_hd_rifle_data(bytes); });
    EXPECT_EQ(error_of(got), kDamaged);
    // The size is checked only when the probe reports one; the refusal above is checked either
    // way.
    if (largest) {
      // 64 KiB is about a hundredth of the smallest of the three claims.
      EXPECT_LT(*largest, 64u * 1024u);
    }
  }
}

TEST(ReadRifleImage, ReadsSidesAndPixelsAndStopsAtShortData) {
  // Width 2 and height 1 as little-endian u16, then seven bytes: one more than three bytes per
  // pixel need and one fewer than four do.
  const Bytes bytes = {2, 0, 1, 0, 10, 20, 30, 40, 50, 60, 70};
  ByteReader rgb(bytes);
  const auto picture = read_rifle_image(rgb, 3);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2u);
  EXPECT_EQ(picture->height, 1u);
  EXPECT_EQ(Bytes(picture->pixels.begin(), picture->pixels.end()), (Bytes{10, 20, 30, 40, 50, 60}));
  // Four header bytes and six pixel bytes are consumed, leaving one of the eleven.
  EXPECT_EQ(rgb.pos, 10u);
  EXPECT_EQ(error_of(read_rifle_bytes(rgb, 2)), kDamaged);
  // A refused read must not move the reader.
  EXPECT_EQ(rgb.pos, 10u);

  ByteReader rgba(bytes);
  EXPECT_EQ(error_of(read_rifle_image(rgba, 4)), kDamaged);  // 8 pixel bytes needed, 7 left
}

}  // namespace
}  // namespace bs
