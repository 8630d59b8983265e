#pragma once
// Writers of Double Agent mesh data for tests: a StaticMesh body whose sections stand in the
// tail block the way Double Agent keeps them, the mesh parts of the embedded bundle, and the
// Double Agent weapon parts that a weapon pass takes, as bundle entries or as an object package.

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"

#include "testkit/files.h"
#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

struct KitDaSection {
  std::uint16_t first_index = 0;
  std::uint16_t triangles = 0;
  std::optional<std::uint16_t> triangles_again;  // the repeated count; the same when empty
  std::int64_t material = 0;                      // a compact object reference
};

// The tail block: four unused bytes, the compact section count (the number of sections unless
// `count` says otherwise), then one record per section.
Bytes da_section_table(const std::vector<KitDaSection>& sections, std::optional<std::int64_t> count = std::nullopt);

// A StaticMesh body: the head of `mesh` (property list to wireframe) and `tail` as its tail block.
Bytes da_static_mesh_body(const KitStaticMesh& mesh, const Bytes& tail);

// `triangles` triangles over a line of vertices, index k being k % 7 (so at least 7 vertices).
KitStaticMesh da_triangle_mesh(std::size_t triangles);

struct KitBundleVertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
  std::uint32_t tangent = 0, binormal = 0, normal = 0;
};

struct KitBundleSection {
  std::uint32_t triangles = 0;
  std::string name;  // any bytes; its length is written as one byte
};

struct KitBundlePart {
  std::vector<KitBundleVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<KitBundleSection> sections;
};

Bytes bundle_part_bytes(const KitBundlePart& part);

// The Double Agent parts a weapon pass reads, one per part name.
inline constexpr std::array<std::string_view, 15> kDaWeaponPartNames = {
    "FN2000_SAM_Frame", "FN2000_SAM_Stock",    "FN2000_SAM_Mag",     "FN2000_SAM_ReflexSight", "FN2000_SAM_Launcher",
    "FN2000_SAM_FCS",   "FN2000_SAM_Grip",     "FN2000_SAM_Sniper",  "FN2000_SAM_Shotgun",     "FN2000_SAM_Scope_MK2",
    "FN57_SAM_Frame",   "FN57_SAM_Slide",      "FN57_SAM_Mag",       "FN57_SAM_Glow",          "Knife_SAM_01"};

// A small part for the name: a box (12 triangles) drawn with a Double Agent material that the
// game has a place for; the reflex sight has a second box of glass, and the rifle frame is a
// wide body (x -10..20, 3 from the axis) drawn as the launcher with a thin barrel (x 20..30, 0.5
// from the axis y 0, z 0) in front drawn as the frame. Texture coordinates are whole 2048ths,
// so the part reads the same from the bundle and from the object package.
KitBundlePart da_weapon_part(std::string_view name);

// A box of 12 triangles with one section of that material.
KitBundlePart da_box_part(std::array<float, 3> low, std::array<float, 3> high, std::string material);

// Adds `more`'s vertices, triangles and sections behind `part`'s.
void append_part(KitBundlePart& part, const KitBundlePart& more);

struct NamedPart {
  std::string name;
  KitBundlePart part;
};

// Every weapon part by its name.
std::vector<NamedPart> da_weapon_parts();

// The bundle entries "teil/<name>" of the parts.
AssetSet da_part_bundle(const std::vector<NamedPart>& parts);

// A Double Agent object package (tagged, SCX layout) with one StaticMesh export per part and an
// import of every material its sections name.
Bytes da_part_package(const std::vector<NamedPart>& parts);

}  // namespace bs::testkit
