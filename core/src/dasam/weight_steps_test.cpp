#include "dasam/weight_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/fit_testing.h"
#include "dasam/places.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::env_of;

TEST(PlacesTest, BitIdenticalPositionsShareAPlaceAndSignedZerosDoNot) {
  const std::vector<SkinVertex> points{at(0, 0, 0), at(1, 0, 0), at(0, 0, 0), at(-0.0f, 0, 0), at(1, 0, 0),
                                       at(0, -0.0f, 0)};
  const Places places = number_places(points);
  EXPECT_EQ(places.of_point, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 3}));
  EXPECT_EQ(places.first_point, (std::vector<std::uint32_t>{0, 1, 3, 5}));
  ASSERT_EQ(places.positions.size(), 4u);
  EXPECT_TRUE(std::signbit(places.positions[2].x));
}

// A model whose target surface is one unbound triangle, so that it allows no weight step at
// all, and donor points added by hand, each nearest to that triangle.
struct HandModel {
  FitModel model;
  std::vector<std::string> diagnostics;

  HandModel() {
    model.target_vertices = {at(0, 0, 0), at(1, 0, 0), at(0, 1, 0)};
    model.target_triangles = {{{0, 1, 2}, 0}};
    model.target_binding.resize(3);
  }

  void add(SkinVertex point, InfluenceList binding) {
    model.points.push_back(point);
    model.binding.push_back(std::move(binding));
    model.nearest_triangle.push_back(0);
  }

  void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) { model.triangles.push_back({{a, b, c}, 0}); }

  FitStepResult run(FitStepFunction step, std::map<std::string, std::string> env = {}) {
    return fit_testing::run_fit_step(model, step, std::move(env), diagnostics);
  }
};

TEST(SteepStepsTest, APlaceMovesByTheMeanOfItsCorrections) {
  // L and R bound to bone 2, M between them to bone 1; M2 shares M's place with another total;
  // Z lies at -0.0, a place of its own on no edge.
  auto fixture = [] {
    HandModel h;
    h.add(at(-1, 0, 0), {{2, 255}});
    h.add(at(0, 0, 0), {{1, 255}});
    h.add(at(1, 0, 0), {{2, 255}});
    h.add(at(0, 0, 0), {{1, 254}});
    h.add(at(-0.0f, 0, 0), {{2, 255}});
    h.triangle(0, 1, 2);
    return h;
  };
  const InfluenceList halves{{1, 128}, {2, 128}};
  const std::vector<InfluenceList> smoothed{halves, halves, halves, {{1, 127}, {2, 127}}, {{2, 255}}};
  const std::string line = "  Steile Gewichtsstufen auf CTs Strecke gebracht: 4 Punkte bei x -1.0..1.0, y 0.0..0.0, z 0.0..0.0";

  struct Case {
    const char* stufen;
    bool smooths;
  };
  for (const Case c : {Case{nullptr, true}, Case{"1", true}, Case{"0", false}, Case{"zwei", true}}) {
    HandModel h = fixture();
    const std::vector<InfluenceList> before = h.model.binding;
    std::map<std::string, std::string> env;
    if (c.stufen) env["STUFEN"] = c.stufen;
    ASSERT_TRUE(h.run(steep_steps, env));
    const char* name = c.stufen ? c.stufen : "unset";
    if (!c.smooths) {
      EXPECT_EQ(h.model.binding, before) << name;
      EXPECT_TRUE(h.model.report.empty()) << name;
      continue;
    }
    // M takes half of each neighbour's pull, not their sum, so that it ends halfway.
    EXPECT_EQ(h.model.binding, smoothed) << name;
    EXPECT_EQ(h.model.report, std::vector<std::string>{line}) << name;
  }
}

TEST(SteepStepsTest, EdgesAndStepsAtTheirBounds) {
  struct Case {
    const char* name;
    float apart;
    InfluenceList p;
    InfluenceList q;
    bool smooths;
  };
  const Case cases[] = {
      {"places 0.001 apart", 0.001f, {{1, 255}}, {{2, 255}}, false},
      {"places 0.0011 apart", 0.0011f, {{1, 255}}, {{2, 255}}, true},
      {"a step of 0.00008", 1.0f, {{1, 25000}}, {{1, 24998}, {2, 2}}, false},
      {"a step of 0.00012", 1.0f, {{1, 25000}}, {{1, 24997}, {2, 3}}, true},
  };
  for (const Case& c : cases) {
    HandModel h;
    h.add(at(0, 0, 0), c.p);
    h.add(at(c.apart, 0, 0), c.q);
    h.add(at(0, 0, 0), c.p);  // the first point's place again: the triangle has one edge
    h.triangle(0, 1, 2);
    ASSERT_TRUE(h.run(steep_steps));
    EXPECT_EQ(h.model.report.size(), c.smooths ? 1u : 0u) << c.name;
  }
}

// Target vertex 0 bound to bone 1 with one edge per weight to a vertex `apart` away that gives
// bone 2 that weight (of 255); the third corner of each triangle is unbound.
struct SteepTarget {
  std::vector<SkinVertex> vertices;
  std::vector<TargetTriangle> triangles;
  std::vector<InfluenceList> bindings;

  SteepTarget(const std::vector<std::uint8_t>& weights, float apart) {
    vertices = {at(0, 0, 0), at(9, 9, 9)};
    bindings = {{{1, 255}}, {}};
    for (const std::uint8_t w : weights) {
      triangles.push_back({{0, static_cast<std::uint16_t>(vertices.size()), 1}, 0});
      vertices.push_back(at(apart, 0, 0));
      bindings.push_back({{1, static_cast<std::uint16_t>(255 - w)}, {2, w}});
    }
  }
};

TEST(SteepStepsTest, TargetSteepnessTakesTheUpperQuartileOrTheLargest) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> weights;
    float apart;
    std::uint8_t quartile;  // the weight whose step is expected
    std::uint8_t largest;
  };
  const Case cases[] = {
      {"one value", {50}, 1.0f, 50, 50},
      {"two values: the larger", {50, 10}, 1.0f, 50, 50},
      {"four values: the largest", {50, 10, 80, 30}, 1.0f, 80, 80},
      {"eight values: the seventh smallest", {50, 10, 80, 30, 70, 20, 60, 40}, 1.0f, 70, 80},
      {"an edge exactly 0.001 long counts", {51}, 0.001f, 51, 51},
      {"a shorter edge does not", {51}, 0.00099f, 0, 0},
  };
  for (const Case& c : cases) {
    const SteepTarget t(c.weights, c.apart);
    const float length = c.apart >= 0.001f ? c.apart : 1.0f;
    const std::vector<float> quartile = target_steepness(t.triangles, t.vertices, t.bindings, false);
    const std::vector<float> largest = target_steepness(t.triangles, t.vertices, t.bindings, true);
    EXPECT_NEAR(quartile[0], static_cast<float>(c.quartile) / 255.0f / length, 1e-6f / length) << c.name;
    EXPECT_NEAR(largest[0], static_cast<float>(c.largest) / 255.0f / length, 1e-6f / length) << c.name;
    EXPECT_EQ(quartile[1], 0.0f) << c.name;  // the unbound corner has no edge value
  }
}

TEST(SteepStepsTest, SteilMaxOnlyAsExactlyThoseThreeLetters) {
  // Vertex 0 of the target has eight edge values (steps 10 to 80 of 255 per unit): the upper
  // quartile allows 70, the largest 80. The donor's one edge carries a step of 75 over 1.0.
  const SteepTarget t({10, 20, 30, 40, 50, 60, 70, 80}, 1.0f);
  struct Case {
    const char* steil;
    bool smooths;
  };
  for (const Case c : {Case{nullptr, true}, Case{"max", false}, Case{"MAX", true}, Case{"max ", true}}) {
    HandModel h;
    h.model.target_vertices = t.vertices;
    h.model.target_triangles = t.triangles;
    h.model.target_binding = t.bindings;
    h.add(at(0, 0, 0), {{1, 255}});
    h.add(at(1, 0, 0), {{1, 180}, {2, 75}});
    h.add(at(0, 0, 0), {{1, 255}});
    h.triangle(0, 1, 2);
    std::map<std::string, std::string> env;
    if (c.steil) env["STEIL"] = c.steil;
    ASSERT_TRUE(h.run(steep_steps, env));
    EXPECT_EQ(h.model.report.size(), c.smooths ? 1u : 0u) << (c.steil ? c.steil : "unset");
  }
}

TEST(HeadPairsTest, MediansOfTheHeadShareByDonorBone) {
  HandModel h;
  for (const char* name : {"B Pelvis", "B Neck", "B Head", "B Head"}) h.model.bones.push_back({.name = name});
  // Own binding: donor bone numbers in the slots, the inherited one in target bones.
  auto point = [&](std::array<std::uint8_t, 4> bones, std::array<std::uint8_t, 4> weights, InfluenceList inherited) {
    SkinVertex v;
    v.bones = bones;
    v.weights = weights;
    h.add(v, std::move(inherited));
  };
  point({7, 0, 0, 0}, {255, 0, 0, 0}, {{0, 204}, {1, 51}});    // 0.2
  point({7, 0, 0, 0}, {255, 0, 0, 0}, {{0, 153}, {3, 102}});   // 0.4, through the second "B Head"
  point({8, 12, 0, 0}, {255, 0, 0, 0}, {{2, 243}, {0, 12}});   // 0.95 -> 1.0; bone 12's weight is 0
  point({9, 0, 0, 0}, {255, 0, 0, 0}, {{0, 242}, {2, 13}});    // 0.05 -> 0.0
  point({10, 0, 0, 0}, {255, 0, 0, 0}, {});                    // nothing inherited: no entry
  point({11, 11, 0, 0}, {128, 127, 0, 0}, {{2, 255}});         // 1.0, counted twice
  point({11, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});            // 0.0
  point({11, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});            // 0.0

  ASSERT_TRUE(h.run(head_pairs));
  const std::map<std::uint8_t, float> expected{{7, 0.4f}, {8, 1.0f}, {9, 0.0f}, {11, 1.0f}};
  EXPECT_EQ(h.model.head_share_by_donor_bone, expected);
  EXPECT_TRUE(h.diagnostics.empty());
  EXPECT_TRUE(h.model.report.empty());

  ASSERT_TRUE(h.run(head_pairs, {{"PAARE", ""}}));
  EXPECT_EQ(h.diagnostics, (std::vector<std::string>{"KOPFNAH DA Nr  7 -> 0.40", "KOPFNAH DA Nr  8 -> 1.00",
                                                      "KOPFNAH DA Nr  9 -> 0.00", "KOPFNAH DA Nr 11 -> 1.00"}));
}

}  // namespace
}  // namespace bs
