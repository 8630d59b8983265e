// The static mesh package rebuild: 17 part builders on a 30 MB package of 500 meshes, beside 17
// plain passes of what every entry cannot do without (parse the package, copy its bytes). The
// counter rebuild_over_plain has the goal of about 2 at most. And the corner merge of the
// triangle-list mesh builder on a million triangles, in nanoseconds per corner.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "staticmesh/gentle_rebuild.h"
#include "staticmesh/triangle_mesh.h"
#include "testkit/mesh_package.h"
#include "upkg/package.h"
#include "waffen/mesh_package_rebuild.h"

namespace {

constexpr std::size_t kMeshes = 500;
constexpr std::size_t kEntries = 17;

// About 60 kB: 1,500 vertices on a line of strips and 2,800 triangles in one section.
bs::testkit::KitStaticMesh strip_mesh(std::size_t seed) {
  bs::testkit::KitStaticMesh mesh = bs::testkit::kit_sectioned_mesh(1, 2'800, 1'500);
  for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
    mesh.vertices[i].y = static_cast<float>((i + seed) % 3);
    mesh.vertices[i].normal = 0x008080FF;
  }
  mesh.box_max[1] = 2;
  mesh.rest.payload.assign(64, 0x11);
  return mesh;
}

const std::vector<std::uint8_t>& big_package() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<bs::testkit::KitObject> objects;
    for (std::size_t k = 0; k < kMeshes; ++k) {
      objects.push_back(bs::testkit::mesh_object("Mesh" + std::to_string(k), strip_mesh(k)));
    }
    return bs::testkit::package_with_objects(objects, bs::testkit::PackageLayout::Scx);
  }();
  return bytes;
}

// Spread over the package, each entry appends 24 vertices and 8 triangles to its mesh.
std::vector<bs::PartBuilder> entries() {
  std::vector<bs::PartBuilder> list;
  for (std::size_t e = 0; e < kEntries; ++e) {
    bs::push_part_builder(list, "Mesh" + std::to_string(e * (kMeshes / kEntries)),
                          [](bs::StaticMeshRecord& mesh) -> std::expected<void, std::string> {
                            auto vertices = mesh.vertices;
                            auto indices = mesh.indices;
                            const auto first = static_cast<std::uint16_t>(vertices.size());
                            for (std::uint16_t i = 0; i < 24; ++i) vertices.push_back(mesh.vertices[i]);
                            for (std::uint16_t t = 0; t < 8; ++t) {
                              const auto a = static_cast<std::uint16_t>(first + 3 * t);
                              indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1),
                                                             static_cast<std::uint16_t>(a + 2)});
                            }
                            auto ok = bs::apply_gentle_rebuild(mesh, std::move(vertices), std::move(indices));
                            if (!ok) return std::unexpected(bs::debug_mesh_error(ok.error()));
                            return {};
                          });
  }
  return list;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MeshPackageRebuild17Entries(benchmark::State& state) {
  const std::vector<std::uint8_t>& package = big_package();
  double plain_seconds = 0, rebuild_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (std::size_t e = 0; e < kEntries; ++e) {
      auto parsed = bs::parse_package(package);
      std::vector<std::uint8_t> copy(package);
      benchmark::DoNotOptimize(parsed);
      benchmark::DoNotOptimize(copy.data());
    }
    plain_seconds += seconds_since(start);

    auto list = entries();
    start = std::chrono::steady_clock::now();
    auto rebuilt = bs::rebuild_static_mesh_package(package, std::move(list), {});
    const double elapsed = seconds_since(start);
    if (!rebuilt) state.SkipWithError(rebuilt.error().c_str());
    benchmark::DoNotOptimize(rebuilt);
    rebuild_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["package_MB"] = static_cast<double>(package.size()) / 1e6;
  state.counters["plain_ms"] = plain_seconds * 1e3 / runs;
  state.counters["rebuild_over_plain"] = rebuild_seconds / plain_seconds;
}
BENCHMARK(BM_MeshPackageRebuild17Entries)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A million triangles over a grid of 255 x 255 points walked eight times, as welded parts bring
// the same corners again and again; 65,025 vertices come out.
std::vector<bs::MeshTriangle> grid_triangles() {
  constexpr std::size_t kSide = 255;
  std::vector<bs::MeshTriangle> triangles;
  triangles.reserve(1'000'000);
  const auto at = [](std::size_t i, std::size_t j) {
    const float x = static_cast<float>(i) * 0.01f, y = static_cast<float>(j) * 0.01f;
    return bs::MeshCorner{x * 0.5f, y * 0.5f, x, y, 0.1f * x * y, 0, 0, 1};
  };
  while (triangles.size() < 1'000'000) {
    for (std::size_t i = 0; i + 1 < kSide && triangles.size() < 1'000'000; ++i) {
      for (std::size_t j = 0; j + 1 < kSide && triangles.size() < 1'000'000; ++j) {
        triangles.push_back({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
        triangles.push_back({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
      }
    }
  }
  return triangles;
}

void BM_DedupeVertices1MTriangles(benchmark::State& state) {
  static const std::vector<bs::MeshTriangle> triangles = grid_triangles();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto mesh = bs::dedupe_vertices(triangles);
    seconds += seconds_since(start);
    if (!mesh) state.SkipWithError(mesh.error().c_str());
    benchmark::DoNotOptimize(mesh);
  }
  const double corners = 3.0 * static_cast<double>(triangles.size()) * static_cast<double>(state.iterations());
  state.counters["ns_per_corner"] = seconds * 1e9 / corners;
}
BENCHMARK(BM_DedupeVertices1MTriangles)->Unit(benchmark::kMillisecond);

}  // namespace
