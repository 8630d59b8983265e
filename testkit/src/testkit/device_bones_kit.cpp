/*
 * Builds the target first and then the donor into one FitModel. The section is made between the
 * two, when the target's vertices are complete. Donor points go in through add_point, which keeps
 * the per-point arrays equally long, and their indices are collected in runs that strip turns into
 * triangles. Device points come before the body points, an order that device_scene_body_start
 * depends on.
 */
#include "testkit/device_bones_kit.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace bs::testkit {

namespace {

// The cluster's centre lies 20 units off the body's plane y = 0, so a cube with a side near 2
// stays well clear of the body.
constexpr std::array<float, 3> kCentre{0.0f, 20.0f, 100.0f};

// Puts the whole weight on one bone by default. A caller that passes less must fill a second slot
// to bring the sum back to 255.
SkinVertex vertex(float x, float y, float z, std::uint8_t bone, std::uint8_t weight = 255) {
  SkinVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  v.bones = {bone, 0, 0, 0};
  v.weights = {weight, 0, 0, 0};
  return v;
}

// n positions on a cube grid around the centre, spacing 0.5 or tighter so that the cube's side
// stays near 2.
std::vector<std::array<float, 3>> cube(std::size_t n, float dx) {
  // Finds the smallest k with k * k * k >= n. For 27 points k is 3 and h is 0.5, giving offsets
  // -0.5, 0 and 0.5; for 1000 points k is 10 and h is 0.2, a side of 1.8. When n is not a cube
  // number, the last layers stay short or empty.
  std::size_t k = 1;
  while (k * k * k < n) ++k;
  const float h = std::min(0.5f, 2.0f / static_cast<float>(k));
  const float half = static_cast<float>(k - 1) / 2.0f;
  std::vector<std::array<float, 3>> out;
  for (std::size_t i = 0; i < n; ++i) {
    const float a = (static_cast<float>(i % k) - half) * h;
    const float b = (static_cast<float>((i / k) % k) - half) * h;
    const float c = (static_cast<float>(i / (k * k)) - half) * h;
    out.push_back({kCentre[0] + dx + a, kCentre[1] + b, kCentre[2] + c});
  }
  return out;
}

// side x side points in the plane y = 0, x -20..20, z 60..140.
void body_grid(std::size_t side, auto&& add) {
  // `side` must be at least 2, or the divisions below are by zero. A side of 11 gives steps of 4
  // along x and 8 along z.
  const float steps = static_cast<float>(side - 1);
  for (std::size_t i = 0; i < side; ++i) {
    for (std::size_t j = 0; j < side; ++j) {
      add(-20.0f + 40.0f * static_cast<float>(i) / steps, 0.0f, 60.0f + 80.0f * static_cast<float>(j) / steps);
    }
  }
}

// One entry goes into each per-point array, so a point's index is good for all of them.
void add_point(FitModel& model, SkinVertex p, InfluenceList binding, double spread) {
  model.points.push_back(p);
  model.binding.push_back(std::move(binding));
  model.point_spread.push_back(spread);
  model.eyeball_marks.push_back(0);
  model.nearest_distance.push_back(0.0f);
  model.nearest_triangle.push_back(0);
}

// Triangles over consecutive points of a run: (a, a+1, a+2), (a+1, a+2, a+3), ...
void strip(FitModel& model, const std::vector<std::uint16_t>& run, std::uint16_t kind) {
  // The run holds indices and not a range because device points and their twins alternate in the
  // model. A run of n points gives n - 2 triangles, and one shorter than 3 gives none.
  for (std::size_t i = 0; i + 2 < run.size(); ++i) model.triangles.push_back({{run[i], run[i + 1], run[i + 2]}, kind});
}

}  // namespace

std::size_t device_scene_body_start(const DeviceSceneOptions& options) {
  return options.donor == DonorDevice::light_twins ? 2 * options.device_points : options.device_points;
}

FitModel device_scene(const DeviceSceneOptions& options) {
  FitModel model;
  // The order of the names must match the kScene bone numbers, which are indices into this list.
  for (const std::string& name : {std::string("B Pelvis"), std::string("B Spine"), std::string(options.device_name),
                                  std::string("BF NVGoggles"), std::string("BF L Eye")}) {
    MeshBone bone;
    bone.name = name;
    model.bones.push_back(bone);
  }

  for (const auto& p : cube(27, 0.0f)) {
    model.target_vertices.push_back(vertex(p[0], p[1], p[2], kSceneDevice));
    model.target_binding.push_back({{kSceneDevice, 255}});
  }
  body_grid(11, [&](float x, float y, float z) {
    model.target_vertices.push_back(vertex(x, y, z, kSceneSpine));
    model.target_binding.push_back({{kSceneSpine, 255}});
  });
  SectionEntry section;
  section.material = "Body";
  section.section.min_vertex = 0;
  // The last vertex is included: 27 cluster and 121 body vertices make 148, so this is 147.
  section.section.max_vertex = model.target_vertices.size() - 1;
  section.palette = {0, 1, 2, 3, 4};
  model.sections.push_back(section);
  model.section_vertices.emplace_back();
  for (std::size_t v = 0; v < model.target_vertices.size(); ++v) model.section_vertices[0].push_back(static_cast<std::uint16_t>(v));

  std::vector<std::uint16_t> solid;
  std::vector<std::uint16_t> light;
  for (const auto& p : cube(options.device_points, options.donor_offset)) {
    if (options.donor == DonorDevice::light_twins) {
      // The twin is added before its device point, so twins take the even indices and device
      // points the odd ones. Separate runs keep the two out of each other's triangles.
      light.push_back(static_cast<std::uint16_t>(model.points.size()));
      add_point(model, vertex(p[0], p[1], p[2], kDonorGlobal), {{kSceneDevice, 255}}, 40.0);
    }
    solid.push_back(static_cast<std::uint16_t>(model.points.size()));
    if (options.donor == DonorDevice::none) {
      SkinVertex v = vertex(p[0], p[1], p[2], kDonorGlobal, 128);
      v.bones[1] = kDonorOther;
      v.weights[1] = 127;
      add_point(model, v, {{kSceneDevice, 255}}, 40.0);
    } else {
      add_point(model, vertex(p[0], p[1], p[2], kDonorPart), {{kSceneDevice, 255}}, 1.0);
    }
  }
  std::vector<std::uint16_t> body;
  // Smaller sides are raised to 2, since body_grid divides by side - 1.
  body_grid(std::max<std::size_t>(options.donor_body_side, 2), [&](float x, float y, float z) {
    body.push_back(static_cast<std::uint16_t>(model.points.size()));
    add_point(model, vertex(x, y, z, kDonorGlobal), {{kSceneSpine, 255}}, 40.0);
  });
  strip(model, solid, 0);
  strip(model, light, kSceneLightKind);
  strip(model, body, 0);
  model.mouth_centre = {0.0f, 0.0f, -1000.0f};
  return model;
}

}  // namespace bs::testkit
