#pragma once
// The procedural material of the high-detail knife: a blade with a polished cutting edge whose
// width follows the blade outline, a darker unsharpened zone near the guard and steel that
// depends on the finish; a grip with ribs and a groove line. Pure functions of their arguments.

#include <utility>
#include <vector>

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/part_triangle.h"
#include "neuwaffen/shading.h"
#include "vektor/vec3.h"

namespace bs {

// Colour, relief and specular of one knife texel of kind `kind` at model position `p` with unit
// normal `n`; `ts` is the size of one texel in model units. Finishes follow the knife finish
// row's choices: 0 original, 1 stonewash, every other value black. The knife uses kinds 0 (grip),
// 12 (blade), 17, 19 (two dark rings) and 20; every other kind is painted as 20.
ShadedTexel shade_knife_texel(std::uint8_t finish, PartKind kind, Vec3 p, Vec3 n, float ts);

// `count` points of the upper half of a superellipse of half height a, half width b and exponent
// e, from left to right; an odd count keeps its middle point at (0, a).
struct ProfilePoint {
  float x = 0;
  float y = 0;
};
std::vector<ProfilePoint> superellipse_profile(float a, float b, float e, std::size_t count);

// The y of the first two points of the unit superellipse of exponent 2.6 in 11 points, the grip's
// cross-section: about 0.2231794 and 0.5087739.
std::pair<float, float> knife_superellipse_extent();

// The grip's ten ribs along x: 1 within 0.055 of a rib's centre, falling to 0 at 0.11.
float knife_ridge_weight(float x);

// The inner line of the edge bevel on the blade's flat at x, joined by straight segments between
// 50 stations; 0 from x = 11.9 on, the value at 8.8 below it.
float knife_blade_profile_at(float x);

// The baker's shader of the knife's sheet job: `shade_knife_texel` in `finish`.
TexelShader knife_texel_shader(std::uint8_t finish);

}  // namespace bs
