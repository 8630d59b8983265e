/*
 * Splits the work in two: a part_builder_ function picks the path from the pistol source and flags
 * when it is called, and the closure it returns edits the mesh record handed to it later. The
 * closures hold their own copies or shares of names, triangle lists and the bevel, so the caller's
 * arguments may be gone by then. Detailed game parts go through a mesh step and then the shared
 * bevel, stopping at the first error. The slide, frame and magazine of another pistol model
 * replace the geometry and skip the bevel.
 */
#include "einbau/weapon_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "bausatz/error_texts.h"
#include "geometrie/edge_bevel.h"
#include "geometrie/weapon_details.h"
#include "staticmesh/geometry_replace.h"
#include "staticmesh/triangle_mesh.h"
#include "waffen/pistol_suppressor.h"
#include "waffen/rifle_muzzle.h"
#include "waffen/sight_bracket.h"

namespace bs {

namespace {

using BuildResult = std::expected<void, std::string>;

constexpr float kBevelWidth = 0.045f;
constexpr std::uint32_t kBevelSegments = 2;
constexpr float kBevelCreaseAngle = 18.0f;
constexpr std::uint64_t kFn2000Ribs = 18;

// A mesh step's outcome as a builder reports it: a MeshError in its debug form.
template <typename T>
BuildResult as_text(const std::expected<T, MeshError>& outcome) {
  // The step's success value is dropped, so steps with different result types all end as the same
  // BuildResult.
  if (!outcome) return std::unexpected(debug_mesh_error(outcome.error()));
  return {};
}

// The mesh step, and on success the shared bevel under `mesh_name`.
template <typename Step>
BuildResult then_bevel(StaticMeshRecord& mesh, Step step, const SharedBevel& bevel, std::string_view mesh_name) {
  // A failed step returns here, so the bevel never runs after an error. Past this point `bevel`
  // must not be null.
  if (auto done = as_text(step(mesh)); !done) return done;
  return (*bevel)(mesh_name, mesh);
}

// Takes the lower corner first, then the upper one, as the constants below do.
BevelBox box(float x0, float y0, float z0, float x1, float y1, float z1) { return BevelBox{{x0, y0, z0, x1, y1, z1}}; }

// A slab only 0.05 high in z. Slide and frame both list it, so the points on either side of the
// seam stay where they are and the two parts keep meeting there.
const BevelBox kSlideSeam = box(-8.2f, -1.35f, 3.375f, 15.0f, 1.35f, 3.425f);
const BevelBox kLaserSeat = box(7.5f, -1.15f, -3.0f, 12.6f, 1.15f, 1.1f);
const BevelBox kScopeFoot = box(-13.0f, -3.3f, -2.0f, 15.3f, 3.3f, -1.8f);

// The source's triangles in place of the mesh's geometry.
PartBuild replace_with(SharedTriangles triangles) {
  // The closure owns a share of the list. The list must not be null, so this is for sources other
  // than Game, whose lists are empty pointers.
  return [triangles = std::move(triangles)](StaticMeshRecord& mesh) -> BuildResult {
    return triangles_to_static_mesh(mesh, *triangles);
  };
}

}  // namespace

// `mesh` must not be null, because the addresses of its members are taken at once. The laser list
// stays null here; part_builder_fn57_frame reads it for the FiveSeven only.
PistolParts service_pistol_parts(std::shared_ptr<const ServicePistolMesh> mesh) {
  // Aliasing pointers: each list keeps the whole model alive.
  return {PistolSource::ServicePistol, SharedTriangles(mesh, &mesh->slide), SharedTriangles(mesh, &mesh->frame),
          SharedTriangles(mesh, &mesh->magazine), nullptr};
}

PistolParts fiveseven_parts(std::shared_ptr<const FiveSevenMesh> mesh) {
  return {PistolSource::FiveSeven, SharedTriangles(mesh, &mesh->slide), SharedTriangles(mesh, &mesh->frame),
          SharedTriangles(mesh, &mesh->magazine), SharedTriangles(mesh, &mesh->laser)};
}

// Names match exactly, case included. An unknown name is no error: the bevel then runs without
// exclusions.
std::vector<BevelBox> bevel_exclusion_boxes(std::string_view mesh_name) {
  if (mesh_name == "FN2000_SAM_Scope_MK2") return {kScopeFoot};
  if (mesh_name == "FN57_SAM_Slide") return {kSlideSeam};
  if (mesh_name == "FN57_SAM_OCPMK2") return {kLaserSeat};
  if (mesh_name == "FN57_SAM_Frame") return {kSlideSeam, kLaserSeat};
  return {};
}

// The closure captures nothing and looks the boxes up by name on each call, which lets one bevel
// object serve all meshes of a list.
SharedBevel part_builder_bevel() {
  return std::make_shared<const PartBevel>([](std::string_view mesh_name, StaticMeshRecord& mesh) -> BuildResult {
    const std::vector<BevelBox> boxes = bevel_exclusion_boxes(mesh_name);
    return as_text(bevel_edges(mesh, kBevelWidth, kBevelSegments, kBevelCreaseAngle, boxes));
  });
}

PartBuild part_builder_fn2000_frame(std::uint64_t rifle_sides, bool sides_only, SharedBevel bevel) {
  return [rifle_sides, sides_only, bevel = std::move(bevel)](StaticMeshRecord& mesh) -> BuildResult {
    // One return covers two outcomes: the error of a failed muzzle step, or its success when only
    // the sides were asked for.
    if (auto muzzle = as_text(rebuild_rifle_muzzle(mesh, rifle_sides)); !muzzle || sides_only) return muzzle;
    // The lambda binds the rib count, since then_bevel calls its step with the mesh alone.
    return then_bevel(mesh, [](StaticMeshRecord& m) { return add_fn2000_frame_ribs(m, kFn2000Ribs); }, bevel,
                      "FN2000_SAM_Frame");
  };
}

PartBuild part_builder_fn57_frame(const PistolParts& parts, std::uint64_t pistol_sides, bool sides_only, bool laser,
                                  SharedBevel bevel) {
  // Cases for another model return a closure without the bevel, so such a builder does not keep
  // the bevel alive. Game leaves the switch for the code below, the one path that uses
  // `pistol_sides` and `sides_only`.
  switch (parts.source) {
    case PistolSource::ServicePistol:
      return replace_with(parts.frame);
    case PistolSource::FiveSeven:
      if (!laser) return replace_with(parts.frame);
      // Copies both pointers, so the closure stays valid after `parts` is gone.
      return [frame = parts.frame, module = parts.laser](StaticMeshRecord& mesh) -> BuildResult {
        return triangle_lists_to_static_mesh(*frame, *module, mesh);
      };
    case PistolSource::Game:
      break;
  }
  return [pistol_sides, sides_only, bevel = std::move(bevel)](StaticMeshRecord& mesh) -> BuildResult {
    if (auto suppressor = as_text(rebuild_pistol_suppressor(mesh, pistol_sides)); !suppressor || sides_only) {
      return suppressor;
    }
    return then_bevel(mesh, add_fn57_frame_details, bevel, "FN57_SAM_Frame");
  };
}

PartBuild part_builder_reflex_sight(std::uint64_t segments) {
  return [segments](StaticMeshRecord& mesh) -> BuildResult { return as_text(rebuild_sight_bracket(mesh, segments)); };
}

PartBuild part_builder_fn57_slide(const PistolParts& parts, SharedBevel bevel) {
  if (parts.source != PistolSource::Game) return replace_with(parts.slide);
  return [bevel = std::move(bevel)](StaticMeshRecord& mesh) -> BuildResult {
    return then_bevel(mesh, add_fn57_slide_details, bevel, "FN57_SAM_Slide");
  };
}

PartBuild part_builder_fn57_mag(const PistolParts& parts, SharedBevel bevel) {
  if (parts.source != PistolSource::Game) return replace_with(parts.magazine);
  return part_builder_named("FN57_SAM_Mag", std::move(bevel));
}

PartBuild part_builder_ocp_mk2(const PistolParts& parts, bool laser, SharedBevel bevel) {
  switch (parts.source) {
    case PistolSource::ServicePistol:
      // The order matters: kLaserSeat has fixed coordinates, so after a shift of up to 1 along z
      // the box would cover other points of the sight. The offset is worked out when the closure
      // runs, from the frame list it holds.
      return [frame = parts.frame, bevel = std::move(bevel)](StaticMeshRecord& mesh) -> BuildResult {
        if (auto bevelled = (*bevel)("FN57_SAM_OCPMK2", mesh); !bevelled) return bevelled;
        return as_text(build_ocp_mk2_mesh(mesh, ocp_mk2_offset(*frame)));
      };
    case PistolSource::FiveSeven:
      // The FiveSeven brings its own laser module on the frame; without it the game's stays.
      if (laser) return part_builder_collapse();
      // A callable that succeeds without touching the mesh, so the caller can run it like any
      // other builder.
      return [](StaticMeshRecord&) -> BuildResult { return {}; };
    case PistolSource::Game:
      break;
  }
  return part_builder_named("FN57_SAM_OCPMK2", std::move(bevel));
}

PartBuild part_builder_fn57_glow() {
  return [](StaticMeshRecord& mesh) -> BuildResult {
    for (StaticMeshVertex& v : mesh.vertices) {
      // Sets two fixed heights instead of adding a distance: 1.2 and 1.4 become 1.71, 1.41 and 1.6
      // become 1.74, and 1.61 stays. Both targets lie outside the band, so a second run changes
      // nothing.
      if (v.y >= 1.2f && v.y <= 1.6f) v.y = v.y <= 1.4f ? 1.71f : 1.74f;
    }
    return {};
  };
}

// The name is stored as an owned string because the closure outlives the call. It also selects the
// exclusion boxes.
PartBuild part_builder_named(std::string mesh_name, SharedBevel bevel) {
  return [mesh_name = std::move(mesh_name), bevel = std::move(bevel)](StaticMeshRecord& mesh) -> BuildResult {
    return (*bevel)(mesh_name, mesh);
  };
}

PartBuild part_builder_collapse() {
  return [](StaticMeshRecord& mesh) -> BuildResult {
    // With all corners in one point every triangle has zero area and draws nothing, while the
    // indices remain valid.
    for (StaticMeshVertex& v : mesh.vertices) {
      v.x = kHidingPoint.x;
      v.y = kHidingPoint.y;
      v.z = kHidingPoint.z;
    }
    return {};
  };
}

float ocp_mk2_offset(std::span<const MeshTriangle> frame) {
  float lowest = std::numeric_limits<float>::infinity();
  bool found = false;
  for (const MeshTriangle& triangle : frame) {
    for (const MeshCorner& c : triangle.corners) {
      // Written as plain comparisons so that a NaN coordinate never qualifies.
      if (c.x >= 8.0f && c.x <= 12.5f && std::fabs(c.y) <= 1.2f && c.z < 2.6f) {
        lowest = std::min(lowest, c.z);
        found = true;
      }
    }
  }
  // A lowest z of 0.2 gives -1.3, one of 2.5 gives 1.0. The search limits the result upwards only;
  // build_ocp_mk2_mesh clamps it.
  return found ? lowest - 1.5f : 0.0f;
}

std::expected<void, MeshError> build_ocp_mk2_mesh(StaticMeshRecord& mesh, float offset) {
  // An offset of -1.3 therefore moves the sight by -1 only.
  const float dz = std::clamp(offset, -1.0f, 1.0f);
  // Maps 0 to 0.0015, 0.5 to 0.25 and 1 to 0.4985, which leaves the same margin of 0.0015 to both
  // 0 and 0.5. Values outside 0..1 land on the nearer end.
  const auto squeeze = [](float t) { return 0.0015f + 0.497f * std::clamp(t, 0.0f, 1.0f); };
  std::vector<Vec3> positions;
  std::vector<std::array<float, 2>> uvs;
  positions.reserve(mesh.vertices.size());
  uvs.reserve(mesh.vertices.size());
  // Both lists get one entry per vertex in the mesh's order, so the existing indices still point
  // at the right vertices.
  for (const StaticMeshVertex& v : mesh.vertices) {
    positions.push_back({v.x, v.y, v.z + dz});
    uvs.push_back({squeeze(v.u), squeeze(v.v)});
  }
  return replace_static_mesh_positions(mesh, positions, std::span<const std::array<float, 2>>(uvs));
}

}  // namespace bs
