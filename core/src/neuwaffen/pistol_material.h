#pragma once
// The procedural material of the high-detail pistol: grey metal levels with fine grain, grooves
// and serrations, painted dots and inserts, a ring of dimples and the calibre marking "5.7X28"
// stamped twice around the barrel, one rule per surface kind; and the finish tint on top of it
// that the pistol's sheet job bakes with. Pure functions of their arguments.

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/part_triangle.h"
#include "neuwaffen/shading.h"
#include "vektor/vec3.h"

namespace bs {

// Colour, relief and specular of one texel of kind `kind` at model position `p` with unit normal
// `n`; `ts` is the size of one texel in model units. Kinds above 20 have no rule and keep the
// starting values: colour (36, 35.027027, 36), height 0, specular 90.
ShadedTexel shade_pistol_texel(PartKind kind, Vec3 p, Vec3 n, float ts);

// The pistol material in a finish (0 standard, 1 grey, 2 sand, 3 arctic, 4 woodland): the frame
// (kind 0) is tinted in every finish but the standard one against grey 30, the slide (kind 1) only
// in the camouflage finishes 3 and 4, against grey 38; height and specular stay.
ShadedTexel pistol_shade_texel(Finish finish, PartKind kind, Vec3 p, Vec3 n, float ts);

// The baker's shader of the pistol's sheet jobs: `pistol_shade_texel` in `finish`.
TexelShader pistol_texel_shader(Finish finish);

}  // namespace bs
