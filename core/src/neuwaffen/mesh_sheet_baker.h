#pragma once
// Paints the three sheets of a high-detail weapon from its part triangles: every triangle is
// rasterised in texture space, a material (the texel shader) is asked for colour, relief and
// specular at every texel centre it covers, the normal map is derived from the relief, and the
// painted islands are grown by ten texels so that filtering and mip levels never pull in the
// background. Runs on its caller's thread and shares nothing but the shader.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "bild/rgba_image.h"
#include "neuwaffen/part_triangle.h"
#include "vektor/vec3.h"

namespace bs {

// What a material returns for one texel. Colour and specular are in 0..255 units (clamped on
// output), the height in model units, positive outward.
struct ShadedTexel {
  float r = 0;
  float g = 0;
  float b = 0;
  float height = 0;
  float specular = 0;
};

// Called once per shaded texel with: the index of the triangle's list, the triangle's index in
// its list, the barycentric weights of the texel centre, the texel index y·size + x, the kind,
// the interpolated model position, the interpolated unit normal and the size of one texel in
// model units. Bakes run on several threads at once, so a shader must be safe to call from
// several threads.
using TexelShader = std::function<ShadedTexel(std::size_t list_index, std::size_t triangle_index,
                                              std::array<float, 3> barycentric, std::uint64_t texel_index,
                                              PartKind kind, Vec3 position, Vec3 normal, float texel_size)>;

struct BakedSheets {
  RgbaImage D;  // diffuse colour
  RgbaImage N;  // tangent-space normal map
  RgbaImage S;  // specular level as grey
  std::uint64_t covered = 0;  // texels the triangles covered, before the islands were grown
};

// Memory of one bake, per texel of the sheet: the working record (colour, height, specular,
// owner, normal: 36 bytes), the covered flags and their copy for the growing passes (2 bytes)
// and the three result pictures (12 bytes), all alive at once while the pictures are written.
// The sheet packing plans its memory budget with it.
inline constexpr std::uint64_t kBakerBytesPerTexel = 36 + 2 + 12;

// The sheets D, N and S of `size` × `size` texels (an empty size gives empty pictures) painted
// from `lists` in order, later triangles over earlier ones; `scale` is texels per model unit.
// Triangles with texture coordinates that are not finite numbers paint nothing but still count
// for the triangle index. Exhausted memory throws std::bad_alloc.
BakedSheets bake_mesh_sheets(std::span<const std::span<const PartTriangle>> lists, std::uint32_t size, float scale,
                             const TexelShader& shader);

}  // namespace bs
