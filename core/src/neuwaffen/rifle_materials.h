#pragma once
// The material of the high-detail rifle's sheets. Each texel is shaded one of two ways: surfaces
// without a picture set (and the glass-like kinds 8 and 18) procedurally from their kind, position
// and normal, with markings, screws, pads, vents and rings at fixed places of the rifle model;
// surfaces with a picture set from that set's colour, normal and specular pictures, balanced
// against a procedural base level. Creased mesh edges get a rounded bevel and a brighter worn rim
// on both ways, and the picture way leaves its normal picture's slopes in the bake's slope buffer,
// which the sheet bake folds into the normal sheet afterwards. All arithmetic is in f32.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "neuwaffen/hd_rifle_data.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/part_triangle.h"
#include "neuwaffen/shading.h"
#include "vektor/vec3.h"

namespace bs {

// Per triangle, for corner k = 0, 1, 2 in turn: the crease amount of the edge opposite corner k
// (0 for a smooth or open edge, up to 1.2) and the distance of corner k from that edge's line.
struct EdgeRecord {
  std::array<float, 6> values{};  // c0, h0, c1, h1, c2, h2

  float crease(std::size_t corner) const { return values[2 * corner]; }
  float distance(std::size_t corner) const { return values[2 * corner + 1]; }

  friend bool operator==(const EdgeRecord&, const EdgeRecord&) = default;
};

// The 2 × 2 matrix K = [[k00, k01], [k10, k11]] that takes a step in texture coordinates to the
// step in detail coordinates, scaled to |det K| = 1; the identity where the two do not relate.
struct DetailFrame {
  float k00 = 1;
  float k10 = 0;
  float k01 = 0;
  float k11 = 1;

  friend bool operator==(const DetailFrame&, const DetailFrame&) = default;
};

// A slope pair (x, y) that the picture way leaves for its texel.
using TexelSlope = std::array<float, 2>;

// Everything one bake of a rifle sheet hands its shader, indexed by the baker's list index (the
// position in `parts`) and triangle index. Made for one bake and owned by it; only `slopes` is
// written, one pair per shader call.
struct RifleShadeContext {
  std::vector<const RiflePart*> parts;  // the parts baked on this sheet, in slot order
  std::vector<TexelSlope> slopes;       // size × size pairs, by texel index
  Finish finish = 0;
  std::vector<std::string_view> names;  // the slot name of each entry of `parts`
  std::vector<std::vector<EdgeRecord>> edges;
  float bevel_width = 0;  // model units
  std::vector<std::vector<std::uint8_t>> slivers;  // 1 for a thin triangle with bent normals
  const RifleData* rifle = nullptr;  // the picture sets are read through it
  std::array<float, kRifleImageSetCount> medians{};  // median grey of each set's colour picture
  std::vector<std::vector<DetailFrame>> frames;
};

// The baker's shader over a context: shades the texel and writes its slope pair.
ShadedTexel render_finish_texel(RifleShadeContext& context, std::size_t list_index, std::size_t triangle_index,
                                std::array<float, 3> barycentric, std::uint64_t texel_index, PartKind kind, Vec3 p,
                                Vec3 n, float ts);

// The procedural material of one texel of a part: `shade_rifle_texel` with the rings of kind 20
// and, on the scopes, the details of kind 17.
ShadedTexel shade_rifle_part_texel(Finish finish, std::string_view slot_name, PartKind kind, Vec3 p, Vec3 n, float ts);

// The procedural material by kind alone. Kinds 5, 11 and above 20 keep the starting values:
// colour (36, 35.027027, 36), height 0, specular 70.
ShadedTexel shade_rifle_texel(Finish finish, PartKind kind, Vec3 p, Vec3 n, float ts);

// The base level, height and specular under a picture-painted texel.
struct BasicTexel {
  float level = 0;
  float height = 0;
  float specular = 0;
};
BasicTexel shade_rifle_texel_basic(PartKind kind, Vec3 p);

// The picture at (u, v) in 0..1 across it, filtered with the Catmull-Rom cubic over the 4 × 4
// pixels around the sample point; R, G, B in 0..255 units, not clamped (the filter overshoots).
// Points off the picture take its edge; a coordinate that is not a number counts as off the
// low edge.
Colour sample_bicubic_rgb(const RgbImage& picture, float u, float v);

// How near a texel lies to the triangle's creased edges (1 on an edge, 0 at `width` from it and
// beyond) and how deep the rounded bevel cuts there, summed over the creased edges.
struct BevelProbe {
  float proximity = 0;
  float depth = 0;
};
BevelProbe edge_bevel(const EdgeRecord& record, float width, std::array<float, 3> barycentric);

// The brighter rim of worn edges: colour and specular raised by `wear` (0..1) with noise at `p`;
// the specular never above 235 afterwards.
void apply_edge_wear(ShadedTexel& texel, float wear, Vec3 p);

// The checkered grip field of kind 0: `diamonds` 1 on the raised diamonds and 0 in the grooves,
// `fade` growing from 0 to 1 over 0.3 inside the field's edges.
struct Checkering {
  float diamonds = 0;
  float fade = 0;
};
Checkering checkering_at(Vec3 p);

// Whether a kind 0 texel lies in the checkered grip field.
bool in_checkered_grip(Vec3 p, Vec3 n);

}  // namespace bs
