#include "neuwaffen/mesh_sheet_baker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace bs {
namespace {

using Texel = std::array<std::uint8_t, 4>;
using Lists = std::vector<std::vector<PartTriangle>>;

constexpr Texel kBackgroundD{36, 35, 36, 255};
constexpr Texel kFlatN{128, 128, 255, 255};
constexpr Texel kBackgroundS{90, 90, 90, 255};
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

Texel at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::size_t i = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], image.pixels[i + 3]};
}

Texel grey(std::uint8_t level) { return {level, level, level, 255}; }

// A triangle given in texel units of a sheet of `size`; its model positions are the same texel
// coordinates at z = 7 and its normals point up with length 2.
PartTriangle triangle(std::array<TexCoord, 3> texels, float size, std::uint32_t group = 1, PartKind kind = 0) {
  PartTriangle t;
  for (std::size_t k = 0; k < 3; ++k) {
    t.uv[k] = {texels[k].u / size, texels[k].v / size};
    t.position[k] = {texels[k].u, texels[k].v, 7};
    t.normal[k] = {0, 0, 2};
  }
  t.group = group;
  t.kind = kind;
  return t;
}

// Two triangles covering the rectangle from (x0, y0) to (x1, y1) in texels; they share the
// diagonal from (x0, y0) to (x1, y1).
std::vector<PartTriangle> rectangle(float x0, float y0, float x1, float y1, float size, std::uint32_t group = 1) {
  return {triangle({{{x0, y0}, {x1, y0}, {x1, y1}}}, size, group),
          triangle({{{x0, y0}, {x1, y1}, {x0, y1}}}, size, group)};
}

// A triangle much smaller than a texel around the centre of texel (x, y): it covers that centre
// and no other, not even within its tolerance band.
PartTriangle dot(float x, float y, float size, std::uint32_t group = 1) {
  return triangle({{{x + 0.4f, y + 0.4f}, {x + 0.7f, y + 0.45f}, {x + 0.5f, y + 0.7f}}}, size, group);
}

BakedSheets bake(const Lists& lists, std::uint32_t size, const TexelShader& shader, float scale = 1) {
  const std::vector<std::span<const PartTriangle>> spans(lists.begin(), lists.end());
  return bake_mesh_sheets(spans, size, scale, shader);
}

TexelShader constant(ShadedTexel shaded) {
  return [shaded](std::size_t, std::size_t, std::array<float, 3>, std::uint64_t, PartKind, Vec3, Vec3, float) {
    return shaded;
  };
}

// Grey by triangle index: 10 for the first triangle of a list, 20 for the second, ...
ShadedTexel by_triangle(std::size_t, std::size_t triangle_index, std::array<float, 3>, std::uint64_t, PartKind, Vec3,
                        Vec3, float) {
  const float level = 10.0f * static_cast<float>(triangle_index + 1);
  return {level, level, level, 0, level};
}

TEST(BakeMeshSheets, EmptyInputsGiveEmptyOrBackgroundSheets) {
  int calls = 0;
  const TexelShader counting = [&](auto...) {
    ++calls;
    return ShadedTexel{};
  };
  const BakedSheets none = bake({rectangle(0, 0, 8, 8, 8)}, 0, counting);
  EXPECT_EQ(none.D, RgbaImage{});
  EXPECT_EQ(none.N, RgbaImage{});
  EXPECT_EQ(none.S, RgbaImage{});
  EXPECT_EQ(none.covered, 0u);

  for (const Lists& lists : {Lists{}, Lists{{}, {}}}) {
    const BakedSheets sheets = bake(lists, 8, counting);
    ASSERT_EQ(sheets.D.width, 8u);
    ASSERT_EQ(sheets.D.pixels.size(), 8u * 8 * 4);
    EXPECT_EQ(sheets.covered, 0u);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(at(sheets.D, x, y), kBackgroundD);
        EXPECT_EQ(at(sheets.N, x, y), kFlatN);
        EXPECT_EQ(at(sheets.S, x, y), kBackgroundS);
      }
  }
  EXPECT_EQ(calls, 0);
}

TEST(BakeMeshSheets, LaterTriangleWinsTexelCentresOnASharedEdge) {
  // The diagonal of the square passes through the centres of the texels with x = y.
  const BakedSheets sheets = bake({rectangle(0, 0, 8, 8, 8)}, 8, by_triangle);
  EXPECT_EQ(sheets.covered, 64u);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(at(sheets.D, x, y), grey(x > y ? 10 : 20)) << x << "," << y;
      EXPECT_EQ(at(sheets.S, x, y), grey(x > y ? 10 : 20)) << x << "," << y;
      EXPECT_EQ(at(sheets.N, x, y), kFlatN);
    }
}

TEST(BakeMeshSheets, SkippedTrianglesStillCountForTheIndices) {
  const float nan = kNan, inf = std::numeric_limits<float>::infinity();
  const PartTriangle good = triangle({{{1, 1}, {4, 4}, {1, 7}}}, 8);
  std::vector<PartTriangle> list = {
      triangle({{{1, 1}, {4, 4}, {7, 7}}}, 8),  // no area
      triangle({{{1, 1}, {1, 1}, {1, 1}}}, 8),  // one point
      good, good, good,
  };
  list[2].uv[0].u = nan;
  list[3].uv[1].v = inf;
  list[4].uv[2].u = 1e38f;  // finite, but not in texels
  const std::vector<PartTriangle> square = rectangle(0, 0, 8, 8, 8);
  list.insert(list.end(), square.begin(), square.end());

  std::set<std::pair<std::size_t, std::size_t>> shaded;
  const TexelShader record = [&](std::size_t l, std::size_t t, auto...) {
    shaded.insert({l, t});
    return ShadedTexel{};
  };
  // The empty first list counts for the list index as well.
  const BakedSheets sheets = bake({{}, list}, 8, record);
  EXPECT_EQ(shaded, (std::set<std::pair<std::size_t, std::size_t>>{{1, 5}, {1, 6}}));
  EXPECT_EQ(sheets.covered, 64u);
}

TEST(BakeMeshSheets, HugeTextureCoordinatesPaintOnlyWhatFallsOnTheSheet) {
  // Corners far outside the sheet on every side: every texel lies inside.
  PartTriangle around = triangle({{{0, 0}, {0, 0}, {0, 0}}}, 8);
  around.uv = {{{-1e15f, -1e15f}, {1e15f, -1e15f}, {-1e15f, 1e15f}}};
  EXPECT_EQ(bake({{around}}, 8, by_triangle).covered, 64u);

  // Wholly beyond the right edge.
  PartTriangle beyond = around;
  beyond.uv = {{{1e15f, 0}, {2e15f, 0}, {1e15f, 1}}};
  EXPECT_EQ(bake({{beyond}}, 8, by_triangle).covered, 0u);
}

TEST(BakeMeshSheets, ShaderGetsTheInterpolatedTexel) {
  struct Call {
    std::size_t list, triangle;
    std::array<float, 3> barycentric;
    PartKind kind;
    Vec3 position, normal;
    float texel_size;
  };
  std::map<std::uint64_t, Call> calls;
  // Colour from the model position: R = 10·x, G = 10·y, B = z.
  const TexelShader shader = [&](std::size_t l, std::size_t t, std::array<float, 3> b, std::uint64_t texel,
                                 PartKind kind, Vec3 p, Vec3 n, float texel_size) {
    calls[texel] = {l, t, b, kind, p, n, texel_size};
    return ShadedTexel{10 * p.x, 10 * p.y, p.z, 0, 0};
  };
  const std::vector<PartTriangle> big = {triangle({{{0, 0}, {16, 0}, {0, 16}}}, 16, 3, 17)};
  const BakedSheets sheets = bake({big}, 16, shader, 4);

  // Texel (2, 5): centre (2.5, 5.5), the model position at the same place.
  const Call& call = calls.at(5 * 16 + 2);
  EXPECT_EQ(call.list, 0u);
  EXPECT_EQ(call.triangle, 0u);
  EXPECT_EQ(call.kind, 17);
  EXPECT_FLOAT_EQ(call.barycentric[1], 2.5f / 16);
  EXPECT_FLOAT_EQ(call.barycentric[2], 5.5f / 16);
  EXPECT_FLOAT_EQ(call.barycentric[0] + call.barycentric[1] + call.barycentric[2], 1.0f);
  EXPECT_FLOAT_EQ(call.position.x, 2.5f);
  EXPECT_FLOAT_EQ(call.position.y, 5.5f);
  EXPECT_FLOAT_EQ(call.position.z, 7.0f);
  EXPECT_EQ(call.normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(call.texel_size, 0.25f);
  EXPECT_EQ(at(sheets.D, 2, 5), (Texel{25, 55, 7, 255}));
  EXPECT_EQ(at(sheets.D, 7, 3), (Texel{75, 35, 7, 255}));
}

TEST(BakeMeshSheets, SliverPaintsItsToleranceBandOnlyWhereNothingIsPainted) {
  // Thinner than a texel and just below the centres of row 4: no centre lies inside it, the
  // centres of row 4 lie within its tolerance band.
  const std::vector<PartTriangle> sliver = {triangle({{{0, 4.52f}, {8, 4.52f}, {8, 4.62f}}}, 8)};
  float largest_least_weight = -1;
  const TexelShader record = [&](std::size_t l, std::size_t t, std::array<float, 3> b, auto...) {
    largest_least_weight = std::max(largest_least_weight, std::min({b[0], b[1], b[2]}));
    return by_triangle(l, t, b, 0, 0, {}, {}, 0);
  };
  const BakedSheets alone = bake({sliver}, 8, record);
  EXPECT_EQ(alone.covered, 8u);
  EXPECT_LT(largest_least_weight, 0.0f);
  for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(at(alone.D, x, 4), grey(10));

  // Over a painted square it changes nothing.
  const BakedSheets over = bake({rectangle(0, 0, 8, 8, 8), sliver}, 8, constant({50, 50, 50, 0, 50}));
  const BakedSheets square = bake({rectangle(0, 0, 8, 8, 8)}, 8, constant({50, 50, 50, 0, 50}));
  EXPECT_EQ(over.D, square.D);
}

struct SlopeCase {
  const char* name;
  bool vertical_split;    // halves left and right, else top and bottom
  bool same_group;
  Texel at_border;        // the two texel lines either side of the split
};

class BakeSlopes : public testing::TestWithParam<SlopeCase> {};

TEST_P(BakeSlopes, HeightsShapeNormalsOnlyWithinOneGroup) {
  const SlopeCase& c = GetParam();
  const std::uint32_t second_group = c.same_group ? 1 : 2;
  const Lists halves = c.vertical_split
                           ? Lists{rectangle(0, 0, 4, 8, 8), rectangle(4, 0, 8, 8, 8, second_group)}
                           : Lists{rectangle(0, 0, 8, 4, 8), rectangle(0, 4, 8, 8, 8, second_group)};
  // The second half stands one model unit higher; at two texels per unit that is a slope of 1.
  const TexelShader step = [](std::size_t list, auto...) {
    return ShadedTexel{0, 0, 0, static_cast<float>(list), 0};
  };
  const BakedSheets sheets = bake(halves, 8, step, 2);
  for (std::uint32_t y = 0; y < 8; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint32_t across = c.vertical_split ? x : y;
      EXPECT_EQ(at(sheets.N, x, y), across == 3 || across == 4 ? c.at_border : kFlatN) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BakeSlopes,
    testing::Values(SlopeCase{"RisingToTheRight", true, true, {37, 128, 218, 255}},
                    SlopeCase{"RisingDownwards", false, true, {128, 37, 218, 255}},
                    SlopeCase{"GroupsApartLeftRight", true, false, kFlatN},
                    SlopeCase{"GroupsApartTopBottom", false, false, kFlatN}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BakeMeshSheets, IslandsGrowTenTexels) {
  // A one-texel island with a steep height field still gets a flat normal.
  const TexelShader steep = [](std::size_t, std::size_t, std::array<float, 3>, std::uint64_t texel, auto...) {
    return ShadedTexel{200, 100, 50, static_cast<float>(texel), 77};
  };
  const BakedSheets sheets = bake({{dot(1, 1, 16)}}, 16, steep, 8);
  EXPECT_EQ(sheets.covered, 1u);
  const Texel painted{200, 100, 50, 255};
  for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {11, 1}, {1, 11}, {11, 11}}) {
    EXPECT_EQ(at(sheets.D, x, y), painted) << x << "," << y;
    EXPECT_EQ(at(sheets.N, x, y), kFlatN) << x << "," << y;
    EXPECT_EQ(at(sheets.S, x, y), grey(77)) << x << "," << y;
  }
  for (const auto& [x, y] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{12, 1}, {1, 12}, {12, 11}, {15, 15}}) {
    EXPECT_EQ(at(sheets.D, x, y), kBackgroundD) << x << "," << y;
    EXPECT_EQ(at(sheets.S, x, y), kBackgroundS) << x << "," << y;
  }
}

TEST(BakeMeshSheets, GrownTexelsTakeTheMeanOfTheirNeighbours) {
  // Islands of grey 10 and 20 with one texel between them.
  const BakedSheets sheets = bake({{dot(2, 4, 8), dot(4, 4, 8)}}, 8, by_triangle);
  EXPECT_EQ(sheets.covered, 2u);
  EXPECT_EQ(at(sheets.D, 3, 4), grey(15));
  EXPECT_EQ(at(sheets.S, 3, 4), grey(15));
  EXPECT_EQ(at(sheets.D, 1, 4), grey(10));
  EXPECT_EQ(at(sheets.D, 5, 4), grey(20));
}

TEST(BakeMeshSheets, UnownedTrianglesAreShadedButLeftUncovered) {
  int calls = 0;
  const TexelShader counting = [&](auto...) {
    ++calls;
    return ShadedTexel{200, 200, 200, 0, 200};
  };
  const BakedSheets sheets = bake({rectangle(0, 0, 4, 4, 4, kNoGroup)}, 4, counting);
  EXPECT_GE(calls, 16);
  EXPECT_EQ(sheets.covered, 0u);
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(at(sheets.D, x, y), kBackgroundD);
}

TEST(BakeMeshSheets, ChannelsAreRoundedHalfAwayAndClamped) {
  const std::vector<std::pair<float, std::uint8_t>> cases = {
      {-3, 0}, {300, 255}, {0.49f, 0}, {1.5f, 2}, {127.5f, 128}, {254.5f, 255}, {kNan, 0}};
  for (const auto& [value, expected] : cases) {
    const BakedSheets sheets = bake({rectangle(0, 0, 4, 4, 4)}, 4, constant({value, value, value, 0, value}));
    EXPECT_EQ(at(sheets.D, 2, 1), grey(expected)) << value;
    EXPECT_EQ(at(sheets.S, 2, 1), grey(expected)) << value;
  }
}

}  // namespace
}  // namespace bs
