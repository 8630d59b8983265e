// The high-detail weapons' materials through the sheet baker at 1024 × 1024: the pistol material
// in its five finishes and the knife material in its three, on a grid of islands that uses every
// kind of the material across the weapon's length, with side and flat facings. Texels per
// second (shaded texels over the whole bake) size the install's bake time; the plain baker's
// speed with a trivial shader stands beside it in SheetBake.
//
//   build/bench/bench/bs_bench --benchmark_filter=WeaponShading
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "neuwaffen/knife_material.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/pistol_material.h"

namespace {

using namespace bs;

constexpr std::uint32_t kSize = 1024;
constexpr int kGrid = 32;

struct Span {
  float lo, hi;
  float at(float t) const { return lo + (hi - lo) * t; }
};

// 2 × 32 × 32 triangles, each island 78 % of its grid cell, kinds taken in turn; model positions
// spread over the weapon's extent and normals turning between the sides and the flats.
std::vector<PartTriangle> weapon_islands(const std::vector<PartKind>& kinds, Span x, Span y, Span z) {
  std::vector<PartTriangle> triangles;
  const float cell = 1.0f / kGrid;
  for (int row = 0; row < kGrid; ++row)
    for (int column = 0; column < kGrid; ++column) {
      const float u0 = column * cell, v0 = row * cell, u1 = u0 + 0.78f * cell, v1 = v0 + 0.78f * cell;
      const std::size_t island = static_cast<std::size_t>(row * kGrid + column);
      const Vec3 normal = island % 3 == 0 ? Vec3{0, 0, 1} : island % 3 == 1 ? Vec3{0, 1, 0} : Vec3{0.3f, -0.9f, 0.3f};
      const auto corner = [&](float u, float v) {
        return std::pair{TexCoord{u, v}, Vec3{x.at(u), y.at(v), z.at(0.5f * (u + v))}};
      };
      const std::array quads = {std::array{corner(u0, v0), corner(u1, v0), corner(u1, v1)},
                                std::array{corner(u0, v0), corner(u1, v1), corner(u0, v1)}};
      for (const auto& quad : quads) {
        PartTriangle t;
        for (std::size_t k = 0; k < 3; ++k) {
          t.uv[k] = quad[k].first;
          t.position[k] = quad[k].second;
          t.normal[k] = normal;
        }
        t.group = static_cast<std::uint32_t>(island);
        t.kind = kinds[island % kinds.size()];
        triangles.push_back(t);
      }
    }
  return triangles;
}

void bake_with(benchmark::State& state, const std::vector<PartTriangle>& triangles, float model_length,
               const TexelShader& shader) {
  const std::vector<std::span<const PartTriangle>> lists = {triangles};
  std::uint64_t covered = 0;
  for (auto _ : state) {
    BakedSheets sheets = bake_mesh_sheets(lists, kSize, static_cast<float>(kSize) / model_length, shader);
    covered = sheets.covered;
    benchmark::DoNotOptimize(sheets);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["texels/s"] = benchmark::Counter(double(kSize) * kSize * iterations, benchmark::Counter::kIsRate);
  state.counters["shaded/s"] = benchmark::Counter(static_cast<double>(covered) * iterations, benchmark::Counter::kIsRate);
  state.counters["shaded"] = static_cast<double>(covered);
}

void WeaponShadingPistol(benchmark::State& state) {
  std::vector<PartKind> kinds;
  for (PartKind kind = 0; kind < kPartKindCount; ++kind) kinds.push_back(kind);
  static const std::vector<PartTriangle> pistol = weapon_islands(kinds, {-9, 30}, {-1.6f, 1.6f}, {-8.4f, 6.1f});
  bake_with(state, pistol, 39, pistol_texel_shader(static_cast<Finish>(state.range(0))));
}
BENCHMARK(WeaponShadingPistol)->ArgName("finish")->DenseRange(0, 4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void WeaponShadingKnife(benchmark::State& state) {
  static const std::vector<PartTriangle> knife = weapon_islands({0, 12, 12, 17, 19, 20}, {-0.6f, 24}, {-2, 2.2f}, {-0.2f, 0.2f});
  bake_with(state, knife, 24.6f, knife_texel_shader(static_cast<std::uint8_t>(state.range(0))));
}
BENCHMARK(WeaponShadingKnife)->ArgName("finish")->DenseRange(0, 2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
