#pragma once
// Baking the high-detail rifle's sheets. Before a sheet is baked, every triangle of the parts on
// it gets what the rifle's material needs beyond position and normal: a flag for thin triangles
// with bent normals, the crease of each edge with the distance of each corner from it, and the
// frame between its texture and detail coordinates. After the bake the slopes that the
// picture-painted surfaces left are folded into the normal sheet. The reflex sight's two sheets
// come from its pictures instead.
//
// Every call owns its shading context and slope buffer and only reads the rifle data, so the
// sheet-packing threads may bake several sheets of one rifle at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "neuwaffen/hd_rifle_data.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/rifle_materials.h"
#include "textur/sheet.h"

namespace bs {

// A rifle bake holds, beside the baker's own memory, a slope pair of two f32 per texel.
inline constexpr std::uint64_t kRifleBakeBytesPerTexel = kBakerBytesPerTexel + sizeof(TexelSlope);

// The sheets D, N and S of rifle sheet `sheet` and the texels its triangles covered; sheets 6 and
// above do not exist and are refused with a text.
std::expected<BakedSheets, std::string> build_rifle_sheet(const RifleData& rifle, std::size_t sheet);

// The reflex sight's colour and normal sheets (FN2000_SAM_Reflex_D, FN2000_SAM_Reflex_N), or none
// when the sight is not baked on sheet 5 or has no glass.
std::vector<Sheet> build_reflex_sight_sheets(const RifleData& rifle);

// The slots whose parts are baked on `sheet`, ascending.
std::vector<std::size_t> rifle_parts_on_sheet(const RifleData& rifle, std::size_t sheet);

// The shading context of one sheet, with a zeroed slope buffer of size × size pairs.
RifleShadeContext make_rifle_shade_context(const RifleData& rifle, std::size_t sheet);

// Per triangle: 1 for a thin triangle (height under 0.11 of its longest edge) of kind 0, 1, 14 or
// 17 with a corner normal more than about 8° off its face, else 0.
std::vector<std::uint8_t> rifle_sliver_flags(std::span<const PartTriangle> triangles);

// Per triangle and corner, a vertex number shared by corners at the same position (to 1/2000 of a
// model unit), counted from 0 in order of first appearance.
using WeldedTriangle = std::array<std::uint32_t, 3>;
std::vector<WeldedTriangle> weld_part_vertices(std::span<const PartTriangle> triangles);

// The unit normal of each triangle's corner order ((B − A) × (C − A)), or (0, 0, 1) when the
// triangle has no area.
std::vector<Vec3> triangle_face_normals(std::span<const PartTriangle> triangles);

// Per triangle, the crease of each edge against its one neighbour there and the distance of each
// corner from its opposite edge.
std::vector<EdgeRecord> rifle_edge_records(std::span<const PartTriangle> triangles);

// How far from a creased edge the bevel reaches, in model units, for `scale` texels per unit:
// 2.6 texels, but never under 0.07.
float rifle_bevel_width(float scale);

// The median of floor((R + G + B) / 3) over the picture's pixels, the upper middle for an even
// count; 0 for an empty picture.
float image_set_median(const RgbImage& colour);

// The frame of a triangle from its detail and texture coordinates.
DetailFrame rifle_detail_frame(const RifleTriangleDetail& detail, const PartTriangle& triangle);

// Tilts the normal sheet by every non-zero slope pair, texel by texel; alpha stays.
void merge_slopes(RgbaImage& normal_sheet, std::span<const TexelSlope> slopes);

}  // namespace bs
