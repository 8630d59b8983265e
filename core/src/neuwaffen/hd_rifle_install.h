#pragma once
// Putting the high-detail rifle into the weapons' package: the twelve FN2000 static meshes get
// the geometry of the rifle's parts and a new section list, so that each part is drawn with the
// material of the sheet it is painted on; the frame gets a second section for its glow strip and
// the reflex sight one for its glass.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "neuwaffen/hd_rifle_data.h"
#include "staticmesh/mesh_triangle.h"
#include "staticmesh/static_mesh.h"
#include "waffen/mesh_package_rebuild.h"

namespace bs {

inline constexpr std::string_view kRifleGlassMaterial = "FN2000_SAM_Reflex_Glass";
inline constexpr std::string_view kRifleGlowMaterial = "FN57_SAM_Glow_ON";

// The rifle's material names, in the order in which they are looked up among the imports: the
// six sheet names, then the glass and the glow.
inline constexpr std::array<std::string_view, 8> kRifleMaterials = {
    kRifleSheetNames[0], kRifleSheetNames[1], kRifleSheetNames[2], kRifleSheetNames[3],
    kRifleSheetNames[4], kRifleSheetNames[5], kRifleGlassMaterial, kRifleGlowMaterial};

// Material name to the object reference of its import (-(i + 1) for import i).
using RifleMaterialTable = std::map<std::string, std::int64_t, std::less<>>;

// Rebuilds the twelve rifle meshes of the package through the static mesh package rebuild. All
// eight materials must be imported by the package (exact names; the first import of a name
// counts): "import {} is missing" otherwise. A package that does not parse fails with the debug
// form of its error. Each builder keeps `rifle` alive until the rebuild releases it; a caller
// that holds the data inside a larger object can hand in an aliasing handle to keep that alive.
std::expected<RebuiltPackage, std::string> install_rifle(std::shared_ptr<const RifleData> rifle,
                                                         std::span<const std::uint8_t> package);

// Gives the mesh of one rifle slot the part's triangles in one section drawn with its sheet's
// material, followed, on the frame, by the glow strip and, on a reflex sight that is baked on
// sheet 5, by the glass, each in a second section.
std::expected<void, std::string> map_rifle_slots(const RifleData& rifle, std::string_view slot,
                                                 const RifleMaterialTable& materials, StaticMeshRecord& mesh);

// The mesh triangle whose corners are the part triangle's corners at `corners`, in that order;
// each index must be below 3.
MeshTriangle assemble_triangle_from_corners(const PartTriangle& triangle, std::array<std::size_t, 3> corners);

}  // namespace bs
