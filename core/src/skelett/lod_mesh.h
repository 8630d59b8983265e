#pragma once
// The level-of-detail part of a SkeletalMesh body: property list, bounds, material references,
// collapse map, faces, wedges, material table and points. Only this part is parsed; the skin
// vertex stream, the render sections and the bones behind it are found by pattern searches
// (skin_stream.h, render_sections.h, bones.h) anchored on what is read here.
//
// The fields between the wedge count and the first wedge are not understood; the wedges' end
// is found by searching forward for the material table, whose shape is recognisable.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// Three wedge indices, then an index into the mesh's material list.
struct MeshFace {
  std::array<std::uint16_t, 3> wedges{};
  std::uint16_t material = 0;

  friend bool operator==(const MeshFace&, const MeshFace&) = default;
};

// In the file: u16 point, f32 u, f32 v (10 bytes).
struct MeshWedge {
  float u = 0;
  float v = 0;
  std::uint16_t point = 0;

  friend bool operator==(const MeshWedge&, const MeshWedge&) = default;
};

struct MaterialTableEntry {
  std::uint32_t value = 0;
  std::uint32_t index = 0;  // entry k holds k

  friend bool operator==(const MaterialTableEntry&, const MaterialTableEntry&) = default;
};

// The parsed part of a body. Its lists have the lengths T, S, N, F, F, W, T and N in the order
// below; every face names wedges below W and a material below T; wedges_pos + 10 W equals
// material_table_pos.
struct LodMeshRecord {
  std::vector<std::int64_t> materials;  // package object references
  std::vector<std::int64_t> substitute_materials;
  std::vector<std::uint16_t> collapse_map;
  std::vector<std::uint16_t> face_levels;
  std::vector<MeshFace> faces;
  std::vector<MeshWedge> wedges;
  std::vector<std::uint8_t> before_wedges;  // the raw bytes between the wedge count's word and the first wedge
  std::vector<MaterialTableEntry> material_table;
  std::vector<std::array<float, 3>> points;
  std::array<float, 3> box_min{};
  std::array<float, 3> box_max{};
  std::array<float, 4> sphere{};

  // Byte positions in the body, for the searches and patches behind the parsed part.
  std::uint64_t materials_pos = 0;       // the material count
  std::uint64_t collapse_pos = 0;        // the collapse map count
  std::uint64_t face_levels_pos = 0;     // the face level count
  std::uint64_t faces_pos = 0;           // the face count
  std::uint64_t wedges_pos = 0;          // the first wedge
  std::uint64_t wedge_count_pos = 0;     // the wedge count
  std::uint64_t material_table_pos = 0;  // the material table count
  std::uint64_t points_pos = 0;          // the second point count
  std::uint64_t end_pos = 0;             // the first byte behind the points

  friend bool operator==(const LodMeshRecord&, const LodMeshRecord&) = default;
};

// Reads the parsed part of a body; the package's names are needed for the property list only.
// The first failure ends the read: the byte reader's Ende for a field that does not fit, else a
// format message (such as "unglaubwuerdige Punktzahl 0").
std::expected<LodMeshRecord, MeshError> read_lod_mesh(std::span<const std::uint8_t> body,
                                                      std::span<const std::string> names);

// The first position from `start` on where a material table of `materials` entries (entry k
// holding k), seven words and a point array of `points` points could stand: the position of the
// table's count, or nothing.
std::optional<std::uint64_t> find_material_table(std::span<const std::uint8_t> body, std::uint64_t start,
                                                 std::int64_t materials, std::uint64_t points);

}  // namespace bs
