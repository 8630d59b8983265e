#pragma once
// The part builders of a weapon pass: one per game weapon mesh that the pass changes, made for
// the pass's list and run once by the package rebuild. They give the rifle's muzzle and the
// pistol's suppressor more sides, add details and bevel the edges of the game's parts, put the
// slide, frame and magazine of another pistol model in place of the game's, move the laser
// sight under the new frame and hide parts that are no longer wanted.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/part_builder.h"
#include "geometrie/bevel_surface.h"
#include "neuwaffen/fiveseven_geometry.h"
#include "neuwaffen/service_pistol.h"
#include "staticmesh/mesh_triangle.h"
#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// Where a pass takes the pistol's parts from.
enum class PistolSource : std::uint8_t { Game = 0, ServicePistol = 1, FiveSeven = 2 };

using SharedTriangles = std::shared_ptr<const std::vector<MeshTriangle>>;

// The pistol's parts of another model. Each list shares ownership of the one model object it
// belongs to, so that object lives as long as the last builder holding one of its lists. For
// the game's own parts every list is empty.
struct PistolParts {
  PistolSource source = PistolSource::Game;
  SharedTriangles slide;
  SharedTriangles frame;
  SharedTriangles magazine;
  SharedTriangles laser;  // the FiveSeven's laser module
};

PistolParts service_pistol_parts(std::shared_ptr<const ServicePistolMesh> mesh);
PistolParts fiveseven_parts(std::shared_ptr<const FiveSevenMesh> mesh);

// Where the vertices of a part that is no longer wanted go; its counts stay.
inline constexpr Vec3 kHidingPoint{12.2f, 0.0f, -0.5f};

// The boxes whose points the bevel keeps in place on the named mesh (the slide's top seam and
// the laser sight's seat on the pistol), none for other names.
std::vector<BevelBox> bevel_exclusion_boxes(std::string_view mesh_name);

// The one bevel that every bevelling entry of a list holds: it bevels the named mesh with width
// 0.045, 2 segments and a crease angle of 18 degrees, sparing that mesh's exclusion boxes.
using PartBevel = std::function<std::expected<void, std::string>(std::string_view mesh_name, StaticMeshRecord& mesh)>;
using SharedBevel = std::shared_ptr<const PartBevel>;
SharedBevel part_builder_bevel();

// `FN2000_SAM_Frame`: the muzzle with `rifle_sides` sides; unless `sides_only`, then the frame's
// 18 ribs and the bevel.
PartBuild part_builder_fn2000_frame(std::uint64_t rifle_sides, bool sides_only, SharedBevel bevel);

// `FN57_SAM_Frame`: for the game's parts the suppressor with `pistol_sides` sides, unless
// `sides_only` followed by the frame details and the bevel; else the source's frame (with the
// FiveSeven's laser module behind it when `laser` is set), not bevelled.
PartBuild part_builder_fn57_frame(const PistolParts& parts, std::uint64_t pistol_sides, bool sides_only, bool laser,
                                  SharedBevel bevel);

// `FN2000_SAM_ReflexSight`: the sight's bracket with `segments` segments.
PartBuild part_builder_reflex_sight(std::uint64_t segments);

// `FN57_SAM_Slide`: the game's slide with its details and bevelled, or the source's slide.
PartBuild part_builder_fn57_slide(const PistolParts& parts, SharedBevel bevel);

// `FN57_SAM_Mag`: the game's magazine bevelled, or the source's magazine.
PartBuild part_builder_fn57_mag(const PistolParts& parts, SharedBevel bevel);

// `FN57_SAM_OCPMK2`, the laser sight: bevelled for the game's pistol; bevelled and lowered under
// the service pistol's frame; hidden for the FiveSeven with its own laser module, else left as
// it is.
PartBuild part_builder_ocp_mk2(const PistolParts& parts, bool laser, SharedBevel bevel);

// `FN57_SAM_Glow`: the glowing dots lifted to the FiveSeven's sights. Cannot fail.
PartBuild part_builder_fn57_glow();

// A mesh that is only bevelled, under its own name.
PartBuild part_builder_named(std::string mesh_name, SharedBevel bevel);

// Every vertex to the hiding point; everything else stays. Cannot fail.
PartBuild part_builder_collapse();

// How far the laser sight goes down under the service pistol's frame: the lowest z of the
// frame's corners in the box 8 <= x <= 12.5, |y| <= 1.2, z < 2.6, minus 1.5; 0 when no corner
// lies there.
float ocp_mk2_offset(std::span<const MeshTriangle> frame);

// Moves every vertex by `offset` (clamped to -1..1) along z and squeezes its texture
// coordinates (each clamped to 0..1) into 0.0015 + 0.497 t.
std::expected<void, MeshError> build_ocp_mk2_mesh(StaticMeshRecord& mesh, float offset);

}  // namespace bs
