// The weapon materials through the sheet baker: the same part in the same finish bakes to the same
// sheets, one bake after another and several bakes at once on their own threads.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "neuwaffen/knife_material.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/pistol_material.h"

namespace bs {
namespace {

// A strip of quads across the sheet, one pair of triangles per kind, laid over a stretch of the
// weapon from x = 0 to 24 with a slanted normal, so grain, marks and edges all show up.
std::vector<PartTriangle> sample_part(std::vector<PartKind> kinds) {
  std::vector<PartTriangle> triangles;
  const float width = 1.0f / static_cast<float>(kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const float u0 = width * static_cast<float>(i), u1 = u0 + 0.9f * width;
    const auto corner = [&](float u, float v) {
      return std::pair{TexCoord{u, v}, Vec3{24 * u, 2.4f * v - 1.1f, 4.566f + 1.6f * (v - 0.5f)}};
    };
    for (const auto& quad : {std::array{corner(u0, 0.05f), corner(u1, 0.05f), corner(u1, 0.95f)},
                             std::array{corner(u0, 0.05f), corner(u1, 0.95f), corner(u0, 0.95f)}}) {
      PartTriangle t;
      for (std::size_t k = 0; k < 3; ++k) {
        t.uv[k] = quad[k].first;
        t.position[k] = quad[k].second;
        t.normal[k] = {0.1f, 0.7f + 0.2f * static_cast<float>(k), 0.6f};
      }
      t.group = static_cast<std::uint32_t>(i);
      t.kind = kinds[i];
      triangles.push_back(t);
    }
  }
  return triangles;
}

BakedSheets bake64(const std::vector<PartTriangle>& part, const TexelShader& shader) {
  const std::vector<std::span<const PartTriangle>> lists = {part};
  return bake_mesh_sheets(lists, 64, 64.0f / 24, shader);
}

void expect_same_sheets(const BakedSheets& a, const BakedSheets& b, const std::string& what) {
  EXPECT_EQ(a.covered, b.covered) << what;
  EXPECT_EQ(a.D, b.D) << what;
  EXPECT_EQ(a.N, b.N) << what;
  EXPECT_EQ(a.S, b.S) << what;
}

TEST(WeaponMaterialBake, EveryFinishBakesTheSameSheetsOnEveryThread) {
  std::vector<PartKind> pistol_kinds;
  for (PartKind kind = 0; kind < kPartKindCount; ++kind) pistol_kinds.push_back(kind);
  const std::vector<PartTriangle> pistol = sample_part(pistol_kinds);
  const std::vector<PartTriangle> knife = sample_part({0, 12, 17, 19, 20});
  struct Bake {
    std::string name;
    const std::vector<PartTriangle>* part;
    TexelShader shader;
  };
  std::vector<Bake> bakes;
  for (Finish f = 0; f <= 4; ++f) bakes.push_back({"pistol " + std::to_string(f), &pistol, pistol_texel_shader(f)});
  for (std::uint8_t f = 0; f <= 2; ++f) bakes.push_back({"knife " + std::to_string(f), &knife, knife_texel_shader(f)});

  std::vector<BakedSheets> first;
  for (const Bake& bake : bakes) first.push_back(bake64(*bake.part, bake.shader));
  // All bakes at once, twice over, each on its own thread.
  std::vector<BakedSheets> threaded(2 * bakes.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < threaded.size(); ++i)
      threads.emplace_back([&, i] { threaded[i] = bake64(*bakes[i % bakes.size()].part, bakes[i % bakes.size()].shader); });
  }
  for (std::size_t i = 0; i < bakes.size(); ++i) {
    EXPECT_GT(first[i].covered, 64u * 64u / 2) << bakes[i].name;
    expect_same_sheets(first[i], bake64(*bakes[i].part, bakes[i].shader), bakes[i].name + " again");
    expect_same_sheets(first[i], threaded[i], bakes[i].name + " on a thread");
    expect_same_sheets(first[i], threaded[i + bakes.size()], bakes[i].name + " on a second thread");
  }
  // The finishes show: the pistol's frame is tinted, the knife's blade changes its steel.
  EXPECT_NE(first[0].D, first[2].D);
  EXPECT_EQ(first[0].S, first[2].S);
  EXPECT_NE(first[5].D, first[7].D);
  EXPECT_NE(first[5].S, first[6].S);
}

}  // namespace
}  // namespace bs
