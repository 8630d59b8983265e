/*
 * Checks the least-squares sphere fit on a few hand-picked points and the eye step on small scenes
 * whose bindings can be worked out by hand. A scene writes the target's head and eye bone straight
 * into a FitModel; a test then adds donor points, runs the step once and reads bindings, eyeball
 * marks and report lines back from that same model. Donor points have to be in place before the
 * run, since the step looks for its eyeballs there. The last test takes the synthetic donor
 * through the step runner instead.
 */
#include "dasam/eyes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dasam/fit_testing.h"
#include "testkit/synthetic_sam.h"

namespace bs {
namespace {

using fit_testing::at;

TEST(FitSphereTest, NeedsFourPointsOffOnePlane) {
  const std::vector<std::array<float, 3>> three{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FALSE(fit_sphere(three));
  // All five points lie on one circle in the plane z = 2, so infinitely many spheres pass through
  // them. In the normal equations the z column is twice the constant column, which leaves a pivot
  // near zero.
  const std::vector<std::array<float, 3>> coplanar{{1, 0, 2}, {0, 1, 2}, {-1, 0, 2}, {0, -1, 2}, {0.6f, 0.8f, 2}};
  EXPECT_FALSE(fit_sphere(coplanar));

  std::vector<std::array<float, 3>> on_sphere;
  for (const auto& d : std::vector<std::array<float, 3>>{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1},
                                                          {0, 0, -1}, {0.6f, 0.8f, 0}, {0, 0.6f, -0.8f}}) {
    // Moving the centre to (1, 2, 3) makes the linear terms matter: k is 1 - (1 + 4 + 9) = -13,
    // and the radius has to come back as sqrt(-13 + 14) = 1.
    on_sphere.push_back({1 + d[0], 2 + d[1], 3 + d[2]});
  }
  const auto sphere = fit_sphere(on_sphere);
  ASSERT_TRUE(sphere);
  EXPECT_NEAR(sphere->centre[0], 1.0f, 1e-5f);
  EXPECT_NEAR(sphere->centre[1], 2.0f, 1e-5f);
  EXPECT_NEAR(sphere->centre[2], 3.0f, 1e-5f);
  EXPECT_NEAR(sphere->radius, 1.0f, 1e-5f);
  EXPECT_LT(sphere->largest_residual, 1e-5f);
}

// A hand-made head: bone 0 "B Head", bone 1 "BF L Eye" at the origin (its parent the head).
// The target's eye is rigid on bone 1 on a front cap of the unit sphere (seen from the bone, a
// cone of about 37 degrees; a wide variant reaches the equator), and one vertex at 1.5 is bound
// partly to it. Donor points are added by hand.
struct EyeScene {
  FitModel model;

  explicit EyeScene(bool wide_cap = false, bool partly_bound = true, std::size_t rigid_count = 5) {
    model.bones = {MeshBone{.name = "B Head", .parent = 0}, MeshBone{.name = "BF L Eye", .parent = 0}};
    model.bone_positions = {{0, 0, 5}, {0, 0, 0}};
    std::vector<SkinVertex> rigid{at(0, -1, 0), at(0.6f, -0.8f, 0), at(-0.6f, -0.8f, 0), at(0, -0.8f, 0.6f),
                                  at(0, -0.8f, -0.6f)};
    if (wide_cap) rigid = {at(0, -1, 0), at(1, 0, 0), at(-1, 0, 0), at(0, 0, 1), at(0, 0, -1)};
    // A count of 3 keeps the pole and the two side points, which the case table further down
    // expects to be too few for a match.
    rigid.resize(rigid_count);
    for (SkinVertex v : rigid) {
      v.bones = {1, 0, 0, 0};
      v.weights = {255, 0, 0, 0};
      model.target_vertices.push_back(v);
    }
    if (partly_bound) {
      // The one vertex that shares the eye bone with the head. Its distance of 1.5 from the bone
      // is the mixing distance the first test expects in the report.
      SkinVertex mixed = at(0, 0, 1.5f);
      mixed.bones = {1, 0, 0, 0};
      mixed.weights = {128, 127, 0, 0};
      model.target_vertices.push_back(mixed);
    }
    RenderSection section;
    section.min_vertex = 0;
    // The last vertex is inclusive: five rigid vertices and the mixed one give 5. The scene needs
    // at least one target vertex, or the subtraction would wrap.
    section.max_vertex = static_cast<std::uint16_t>(model.target_vertices.size() - 1);
    model.sections = {SectionEntry{section, "Haut", {0, 1}}};
    model.section_vertices.resize(1);
    for (std::uint16_t v = 0; v < model.target_vertices.size(); ++v) model.section_vertices[0].push_back(v);
  }

  // Points and bindings grow together, so the returned index is good for both. `bones` and
  // `weights` are the donor's own bytes and decide which points form an eyeball; `binding` names
  // target bones and is what the step rewrites.
  std::uint32_t add(SkinVertex p, std::array<std::uint8_t, 4> bones, std::array<std::uint8_t, 4> weights,
                    InfluenceList binding) {
    model.points.push_back(fit_testing::with_bytes(p, bones, weights));
    model.binding.push_back(std::move(binding));
    return static_cast<std::uint32_t>(model.points.size() - 1);
  }

  // A donor eyeball of the unit sphere around the origin, bound wholly to donor bone 7: the
  // front pole, a ring at y -0.9, the equator (or a ring at y -0.5) and, unless `front_only`,
  // the back pole; triangles join the rings. Returns its first point.
  std::uint32_t add_eyeball(bool front_only = false) {
    // The starting binding differs from each of the three zone bindings, so an eyeball point the
    // step failed to rebind would show up in the checks.
    const InfluenceList inherited{{0, 200}, {1, 55}};
    const auto first = static_cast<std::uint32_t>(model.points.size());
    auto add_rigid = [&](SkinVertex p) { return add(p, {7, 0, 0, 0}, {255, 0, 0, 0}, inherited); };
    const std::uint32_t pole = add_rigid(at(0, -1, 0));
    // The ring has radius sqrt(0.19), about 0.44, and stands acos(0.9), about 26 degrees, off the
    // front axis: inside the 37-degree cone.
    const float r1 = std::sqrt(1.0f - 0.81f);
    const std::uint32_t ring1 = add_rigid(at(r1, -0.9f, 0));
    add_rigid(at(0, -0.9f, r1));
    add_rigid(at(-r1, -0.9f, 0));
    add_rigid(at(0, -0.9f, -r1));
    // At y -0.5 the second ring stands 60 degrees off the axis, inside the wide variant's
    // 90-degree cone; at y 0 it stands at 90 degrees, well outside the narrow one.
    const float y2 = front_only ? -0.5f : 0.0f;
    const float r2 = std::sqrt(1.0f - y2 * y2);
    const std::uint32_t ring2 = add_rigid(at(r2, y2, 0));
    add_rigid(at(0, y2, r2));
    add_rigid(at(-r2, y2, 0));
    add_rigid(at(0, y2, -r2));
    if (!front_only) add_rigid(at(0, 1, 0));
    // Relies on the four points of each ring having been added one after another. The modulo
    // closes the ring: for k = 3, a is the ring's fourth point and b its first again. The back
    // pole is in no triangle.
    for (std::uint16_t k = 0; k < 4; ++k) {
      const auto a = static_cast<std::uint16_t>(ring1 + k);
      const auto b = static_cast<std::uint16_t>(ring1 + (k + 1) % 4);
      model.triangles.push_back({{static_cast<std::uint16_t>(pole), a, b}, 0});
      model.triangles.push_back({{a, static_cast<std::uint16_t>(ring2 + k), b}, 0});
    }
    return first;
  }

  // Eight corners of a cube of half edge `half` around `centre`, bound wholly to donor bone 7.
  void add_cube(std::array<float, 3> centre, float half, std::size_t count = 8) {
    // The bits of k pick the signs: k = 5 gives +x, -y, +z. A count of 7 drops the corner with
    // three plus signs.
    for (std::size_t k = 0; k < count; ++k) {
      add(at(centre[0] + (k & 1 ? half : -half), centre[1] + (k & 2 ? half : -half), centre[2] + (k & 4 ? half : -half)),
          {7, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});
    }
  }

  std::vector<std::string> run() {
    FitInputs inputs;
    // The context works on the scene's own model, so the changes can be read from `model` after
    // the call.
    FitContext context{inputs, model, {}};
    EXPECT_TRUE(fit_eyes(context));
    return model.report;
  }
};

TEST(FitEyesTest, CapRingAndRestFollowTheTargetsEyeAndFarSkinLosesTheEyeBone) {
  EyeScene scene;
  const std::uint32_t eyeball = scene.add_eyeball();
  // Skin points of a mixed donor binding: two beyond the mixing distance (1.5), one within it.
  const std::uint32_t far_shared = scene.add(at(0, 0, 3), {3, 4, 0, 0}, {200, 55, 0, 0}, {{0, 200}, {1, 100}});
  // The eye bone is the only influence here, so taking it away empties the list and the parent has
  // to be put in as the fallback.
  const std::uint32_t far_eye_only = scene.add(at(3, 0, 0), {3, 4, 0, 0}, {200, 55, 0, 0}, {{1, 255}});
  // At 1.4 the point lies within the mixing distance of 1.5 and has to keep its share of the eye
  // bone.
  const std::uint32_t near = scene.add(at(0, 0, 1.4f), {3, 4, 0, 0}, {200, 55, 0, 0}, {{0, 155}, {1, 100}});

  EXPECT_EQ(scene.run(), std::vector<std::string>{
                             "  Augapfel (10 Punkte) an Knochen 1 (BF L Eye): Iriskappe 5 Punkte im 37-Grad-Kegel, "
                             "Mischring 4, Rest am Kopf 0; 2 Hautpunkte jenseits 1.50 umgehaengt"});
  const FitModel& m = scene.model;
  for (std::uint32_t k = 0; k < 5; ++k) EXPECT_EQ(m.binding[eyeball + k], (InfluenceList{{1, 255}})) << k;
  for (std::uint32_t k = 5; k < 9; ++k) EXPECT_EQ(m.binding[eyeball + k], (InfluenceList{{1, 128}, {0, 127}})) << k;
  EXPECT_EQ(m.binding[eyeball + 9], (InfluenceList{{0, 255}}));
  for (std::uint32_t k = 0; k < 10; ++k) EXPECT_EQ(m.eyeball_marks[eyeball + k], 1);
  EXPECT_EQ(m.eyeball_marks[far_shared], 0);

  EXPECT_EQ(m.binding[far_shared], (InfluenceList{{0, 255}}));  // 200 + 100, limited
  EXPECT_EQ(m.binding[far_eye_only], (InfluenceList{{0, 255}}));  // the parent takes it all
  EXPECT_EQ(m.binding[near], (InfluenceList{{0, 155}, {1, 100}}));
}

// With no partly bound vertex the mixing distance stays 0, so even a point at 1.1 is beyond it.
// Its 100 moves to the head: 155 + 100 = 255.
TEST(FitEyesTest, WithoutAPartlyBoundTargetVertexEverySkinPointLosesTheEyeBone) {
  EyeScene scene(false, false);
  scene.add_eyeball();
  const std::uint32_t near = scene.add(at(0, 0, 1.1f), {3, 0, 0, 0}, {100, 0, 0, 0}, {{0, 155}, {1, 100}});
  const std::vector<std::string> report = scene.run();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("; 1 Hautpunkte jenseits 0.00 umgehaengt"), std::string::npos) << report[0];
  EXPECT_EQ(scene.model.binding[near], (InfluenceList{{0, 255}}));
}

// The wide target cap opens the cone to 90 degrees. The donor's farthest ring stands at 60
// degrees, so all 9 points fall into the cap and none is left to share.
TEST(FitEyesTest, AnEyeballWhollyInsideTheConeHasNoRing) {
  EyeScene scene(true);
  scene.add_eyeball(true);
  const std::vector<std::string> report = scene.run();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("Iriskappe 9 Punkte im 90-Grad-Kegel, Mischring 0, Rest am Kopf 0"), std::string::npos)
      << report[0];
}

// Most limits are tried at the last value that passes and just past it: 8 and 7 points, an extent
// of 2 * 4.0 = 8.0 and 2 * 4.005 = 8.01, a mean 2.0 and 2.01 from the eye bone at the origin.
TEST(FitEyesTest, OnlyCompactWhollyBoundGroupsNearAnEyeBoneWithARigidEyeQualify) {
  struct Case {
    const char* name;
    std::array<float, 3> centre;
    float half;
    std::size_t count;
    bool shared = false;
    std::size_t rigid_target = 5;
    bool matched;
  };
  for (const Case& c : {
           Case{"eight points", {0, 0, 0}, 0.5f, 8, false, 5, true},
           Case{"seven points", {0, 0, 0}, 0.5f, 7, false, 5, false},
           Case{"extent 8.0", {0, 0, 0}, 4.0f, 8, false, 5, true},
           Case{"extent 8.01", {0, 0, 0}, 4.005f, 8, false, 5, false},
           Case{"mean 2.0 away", {2.0f, 0, 0}, 0.5f, 8, false, 5, true},
           Case{"mean 2.01 away", {2.01f, 0, 0}, 0.5f, 8, false, 5, false},
           Case{"bone also in a mixed binding", {0, 0, 0}, 0.5f, 8, true, 5, false},
           Case{"three rigid target vertices", {0, 0, 0}, 0.5f, 8, false, 3, false},
       }) {
    EyeScene scene(false, true, c.rigid_target);
    scene.add_cube(c.centre, c.half, c.count);
    // One far point that uses donor bone 7 for only part of its weight is enough to rule out the
    // whole group, though the cube itself is unchanged.
    if (c.shared) scene.add(at(0, 0, 9), {7, 3, 0, 0}, {100, 155, 0, 0}, {{0, 255}});
    const std::vector<std::string> report = scene.run();
    EXPECT_EQ(report.size(), c.matched ? 1u : 0u) << c.name;
    // Read in unmatched cases too, so the step has to give the marks an entry per point even when
    // it finds no eyeball.
    EXPECT_EQ(scene.model.eyeball_marks[0], c.matched ? 1 : 0) << c.name;
    if (!c.matched) {
      EXPECT_EQ(scene.model.binding[0], (InfluenceList{{0, 255}})) << c.name;
    }
  }
}

TEST(FitEyesTest, TheSyntheticSamsEyeballsAreMatchedToTheirEyeBones) {
  fit_testing::SamFit fit;
  fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.6))).value();
  FitInputs inputs = fit.inputs();
  FitModel model = start_fit_model(fit.donor);
  FitContext context{inputs, model, {}};
  ASSERT_TRUE(run_fit_steps(context, chosen_fit_steps({1, 9, 12})));
  // One line per eyeball and no more: steps 1 and 9 must not write to the report here.
  ASSERT_EQ(model.report.size(), 2u);
  std::vector<std::string> eyes;
  for (const std::string& line : model.report) {
    EXPECT_TRUE(line.starts_with("  Augapfel (")) << line;
    eyes.push_back(line.substr(line.find("Knochen ")));
  }
  EXPECT_NE(eyes[0].find("(BF L Eye)"), std::string::npos) << eyes[0];
  EXPECT_NE(eyes[1].find("(BF R Eye)"), std::string::npos) << eyes[1];
  std::size_t marked = 0;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (!model.eyeball_marks[i]) continue;
    ++marked;
    const InfluenceList& list = model.binding[i];
    ASSERT_FALSE(list.empty());
    // The zones allow just two shapes: a single bone at 255 for the cap and the rest, or the
    // ring's 128 and 127, which also add up to 255.
    EXPECT_TRUE(list.front().weight == 255 || (list.size() == 2 && list[0].weight == 128 && list[1].weight == 127))
        << influence_list_debug(list);
  }
  // Two eyeballs of the smallest size that qualifies, 8 points, would make 16.
  EXPECT_GT(marked, 16u);
}

}  // namespace
}  // namespace bs
