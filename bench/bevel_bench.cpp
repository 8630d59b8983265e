// The edge bevel on meshes from 1,000 to 20,000 triangles. Two families: a row of boxes whose
// sides are cut into 4 x 4 squares (every box brings sharp edges, corners and locked points, as
// a weapon part does), and one box cut ever finer (a few large faces made of many triangles).
// Google Benchmark fits the growth over the triangle counts; the goal is n log n or better.
#include <benchmark/benchmark.h>

#include "geometrie/edge_bevel.h"
#include "testkit/solid_meshes.h"

namespace {

bs::StaticMeshRecord read_kit(const bs::testkit::KitStaticMesh& kit) {
  return bs::read_static_mesh(bs::testkit::static_mesh_body(kit, 0), bs::testkit::kit_body_names()).value();
}

bs::StaticMeshRecord box_row(std::size_t boxes) {
  std::vector<bs::testkit::KitPolygon> faces;
  for (std::size_t i = 0; i < boxes; ++i) {
    const float x = static_cast<float>(i) * 3;
    const auto box = bs::testkit::kit_box_faces({x, 0, 0}, {x + 2, 1, 1}, 4);
    faces.insert(faces.end(), box.begin(), box.end());
  }
  return read_kit(bs::testkit::kit_solid_mesh(faces));
}

void run_bevel(benchmark::State& state, const bs::StaticMeshRecord& mesh) {
  for (auto _ : state) {
    bs::StaticMeshRecord copy = mesh;  // the bevel changes its mesh; copying is a small part
    auto report = bs::bevel_edges(copy, 0.045f, 2, 18.0f, {});
    if (!report) state.SkipWithError("the bevel failed");
    benchmark::DoNotOptimize(report);
  }
  const auto triangles = static_cast<benchmark::IterationCount>(mesh.indices.size() / 3);
  state.SetComplexityN(triangles);
  state.counters["triangles"] = static_cast<double>(triangles);
  state.counters["vertices"] = static_cast<double>(mesh.vertices.size());
}

// 192 triangles per box: 5, 26 and 104 boxes give 960, 4,992 and 19,968 triangles.
void BM_BevelBoxRow(benchmark::State& state) { run_bevel(state, box_row(static_cast<std::size_t>(state.range(0)))); }
BENCHMARK(BM_BevelBoxRow)->Arg(5)->Arg(26)->Arg(104)->Unit(benchmark::kMillisecond)->Complexity();

// 12 · cuts² triangles: 9, 20 and 41 cuts give 972, 4,800 and 20,172.
void BM_BevelOneFineBox(benchmark::State& state) {
  const auto cuts = static_cast<std::size_t>(state.range(0));
  run_bevel(state, read_kit(bs::testkit::kit_solid_mesh(bs::testkit::kit_box_faces({0, 0, 0}, {2, 1, 1}, cuts))));
}
BENCHMARK(BM_BevelOneFineBox)->Arg(9)->Arg(20)->Arg(41)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
