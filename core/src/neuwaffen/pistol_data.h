#pragma once
// The high-detail pistol as the program carries it (BSPISTO1): the triangles of its four parts,
// frame, slide, magazine and OCP, and the size and scale of its three sheets; the reader, the
// part builder that gives one game mesh its part, and the renderer of the pistol's sheets.
//
// The data is built into the program, so a fault in it is a broken build rather than a user's
// mistake: every fault gives the one text kPistolDataDamaged.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "neuwaffen/part_triangle.h"
#include "neuwaffen/shading.h"
#include "neuwaffen/sheet_packing.h"
#include "reader/byte_reader.h"
#include "staticmesh/static_mesh.h"

namespace bs {

inline constexpr std::string_view kPistolDataDamaged = "the high-detail pistol data is damaged";

// The game meshes the pistol's parts replace, in part order.
inline constexpr std::array<std::string_view, 4> kPistolMeshNames = {"FN57_SAM_Frame", "FN57_SAM_Slide",
                                                                     "FN57_SAM_Mag", "FN57_SAM_OCPMK2"};

// Read-only once read; shared by the pistol's part builders and its sheet job.
struct PistolData {
  std::array<std::vector<PartTriangle>, 4> parts;  // frame, slide, magazine, OCP
  float scale = 0;                // texels per model unit: above 0 and finite
  std::uint32_t sheet_size = 0;   // side of the square sheets: a power of two, 256..4096
};

// Reads a whole BSPISTO1 block; it must end exactly after the fourth part list.
std::expected<PistolData, std::string> read_pistol_data(std::span<const std::uint8_t> data);

// The next n bytes of the block, the reader moved past them; fails when fewer than n remain.
std::expected<std::span<const std::uint8_t>, std::string> take_pistol_bytes(ByteReader& reader, std::uint64_t n);

// The part list of a pistol mesh (exact name), or "{} gehoert nicht zur Pistole".
std::expected<std::span<const PartTriangle>, std::string> pistol_part_list(const PistolData& pistol,
                                                                          std::string_view mesh_name);

// Gives `mesh` the geometry of the named mesh's part; the group words and kinds stay behind.
std::expected<void, std::string> build_pistol_part_mesh(const PistolData& pistol, std::string_view mesh_name,
                                                        StaticMeshRecord& mesh);

// The sheets D, N and S baked from the four parts with the pistol material in `finish` (0..4).
SheetImages pistol_sheet_job(const PistolData& pistol, Finish finish);

}  // namespace bs
