#pragma once
// The high-detail knife as the program carries it (BSMESSR1): the triangles of its one part and
// the size and scale of its three sheets; the reader, the builder of the knife's mesh and the
// renderer of its sheets. The format follows the pistol's, with one triangle list and its own
// numbering of surface kinds.
//
// Every fault of the data gives the one text kKnifeDataDamaged.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "neuwaffen/part_triangle.h"
#include "neuwaffen/sheet_packing.h"
#include "reader/byte_reader.h"
#include "staticmesh/static_mesh.h"

namespace bs {

inline constexpr std::string_view kKnifeDataDamaged = "the high-detail knife data is damaged";

// The game mesh the knife's part replaces.
inline constexpr std::string_view kKnifeMeshName = "Knife_SAM_01";

struct KnifeData {
  std::vector<PartTriangle> triangles;  // kinds already mapped from the stored index
  float scale = 0;
  std::uint32_t sheet_size = 0;
};

// Reads a whole BSMESSR1 block; it must end exactly after the last triangle. The stored kind
// index 0..4 becomes the part kind 12, 17, 19, 0 or 20.
std::expected<KnifeData, std::string> read_knife_data(std::span<const std::uint8_t> data);

// The next n bytes of the block, the reader moved past them; fails when fewer than n remain.
std::expected<std::span<const std::uint8_t>, std::string> take_knife_bytes(ByteReader& reader, std::uint64_t n);

// Reads `data` and gives `mesh` the knife's geometry; the mesh's name is not looked at.
std::expected<void, std::string> build_knife_mesh(std::span<const std::uint8_t> data, StaticMeshRecord& mesh);

// The sheets D, N and S baked from the knife's triangles with the knife material in `finish`
// (0 original, 1 stonewash, 2 black).
SheetImages knife_sheet_job(const KnifeData& knife, std::uint8_t finish);

}  // namespace bs
