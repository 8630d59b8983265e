#pragma once
// For the tests of the head and neck steps: a working model with the synthetic Sam's skeleton
// (its bone names and where they stand), donor points added by hand with their binding, own
// bone and weight bytes, distance to the target and spread, and a runner that collects the
// diagnostic lines.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dasam/fit_testing.h"
#include "testkit/synthetic_sam.h"

namespace bs::fit_testing {

struct HeadModel {
  FitModel model;
  std::vector<std::string> diagnostics;

  HeadModel() {
    for (const testkit::SamBone& bone : testkit::synthetic_sam_bones()) {
      model.bones.push_back(MeshBone{.name = bone.name});
      model.bone_positions.push_back(bone.position);
    }
    model.mouth_centre = {0, -1000, 0};  // out of the way unless a test moves it
  }

  // The number of the first bone named `name`.
  std::uint8_t bone(const std::string& name) const {
    for (std::size_t b = 0; b < model.bones.size(); ++b) {
      if (model.bones[b].name == name) return static_cast<std::uint8_t>(b);
    }
    ADD_FAILURE() << "no bone " << name;
    return 0;
  }

  // Renames a bone so that the steps no longer find it.
  void lose(const std::string& name) { model.bones[bone(name)].name = "gone"; }

  // An influence on the named bone.
  Influence on(const std::string& name, std::uint16_t weight) const { return {bone(name), weight}; }

  struct Point {
    SkinVertex at;
    InfluenceList binding;
    std::array<std::uint8_t, 4> own_bones{};
    std::array<std::uint8_t, 4> own_weights{};
    float distance = 0.0f;
    double spread = 0.0;
    bool eyeball = false;
  };

  std::uint32_t add(const Point& p) {
    model.points.push_back(with_bytes(p.at, p.own_bones, p.own_weights));
    model.binding.push_back(p.binding);
    model.nearest_distance.push_back(p.distance);
    model.nearest_triangle.push_back(0);
    model.point_spread.push_back(p.spread);
    model.eyeball_marks.push_back(p.eyeball ? 1 : 0);
    return static_cast<std::uint32_t>(model.points.size() - 1);
  }

  void triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) { model.triangles.push_back({{a, b, c}, 0}); }

  FitStepResult run(FitStepFunction step, std::map<std::string, std::string> env = {}) {
    return run_fit_step(model, step, std::move(env), diagnostics);
  }

  // Runs the step and expects it to change no binding and push no line.
  void expect_unchanged(FitStepFunction step, std::map<std::string, std::string> env = {}) {
    const std::vector<InfluenceList> before = model.binding;
    ASSERT_TRUE(run(step, std::move(env)));
    EXPECT_EQ(model.binding, before);
    EXPECT_TRUE(model.report.empty());
  }
};

}  // namespace bs::fit_testing
