#pragma once
// Sam heads with goggles for the goggles tests: SkeletalMesh bodies whose render sections carry
// materials named like the game's ("ESam_Head", "ESam_Plastic", "ESam_Glow", imported as the
// game's ESam.ukx imports them from ESam_TEX), written into an ESam.ukx package (SCX layout)
// with several models.
//
// The standard goggles head (`goggles_head`), in the mesh frame (z up, the face towards -y):
// - head: a 4 x 4 quad patch (32 triangles) at y 5, z 0..60, texture u 0.5..1, v 0.5..1;
// - housing ("ESam_Plastic"): the goggles, a 6 x 5 quad patch (60 triangles) at y 0, x 0..12,
//   z 64..88 (its top row lies above z 78.5, the rows below flood down to 64), texture u 0..0.25,
//   v 0..0.25; and a belt of the same material, a 2 x 2 patch (8 triangles) at y 0, z 20..30,
//   texture u 0..0.37, v 0.5..0.75, that stays on the model;
// - lenses ("ESam_Glow"): a row of quads at y -1, z 84..88 (12 triangles by default).
// On the housing sheet the used cells (widened by one) end at column 24, so the free island is
// columns 25..63 over all 64 rows: u 25/64..1, v 0..1.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs::testkit {

// One render section: its material (an imported object's name) and its triangles over its own
// vertices (section-local numbers).
struct HeadSection {
  std::string material;
  std::vector<KitSkinVertex> vertices;
  std::vector<std::array<std::uint16_t, 3>> triangles;
};

struct KitHeadModel {
  std::string name;
  std::vector<HeadSection> sections;
};

// A quad patch of `columns` x `rows` quads (two triangles each) spanning x0..x1 and z0..z1 at
// depth y, with texture u0..u1 across and v0..v1 up the patch.
struct PatchPlacement {
  float x0 = 0, x1 = 1, y = 0, z0 = 0, z1 = 1;
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
};
HeadSection quad_patch(std::string material, int columns, int rows, const PatchPlacement& place);

// Appends patch `more`'s vertices and triangles to `section` (the material stays).
void add_patch(HeadSection& section, const HeadSection& more);

// The standard goggles head with its names and sizes chosen: fewer than 10 lens triangles (or
// `housing_rows` below 5) make a model whose goggles cannot be swapped; without the belt the
// housing material holds goggles triangles only.
struct GogglesHeadOptions {
  std::string name = "SamA";
  std::string head_material = "ESam_Head";
  std::string housing_material = "ESam_Plastic";
  std::string lens_material = "ESam_Glow";
  int lens_triangles = 12;  // rounded down to an even number
  int housing_rows = 5;     // six quads each, down from z 88
  bool belt = true;
};
KitHeadModel goggles_head(const GogglesHeadOptions& options = {});

// The island of the standard head's housing sheet, as UV fractions.
inline constexpr std::array<float, 4> kGogglesHeadIsland = {25.0f / 64.0f, 1.0f, 0.0f, 1.0f};  // u0, u1, v0, v1

// The model as a SkeletalMesh: section k uses material k (the references given), one wedge and
// one point per vertex, the sections' strips in one index list.
KitSkeletalMesh head_skeletal_mesh(const KitHeadModel& model, const std::vector<std::int64_t>& materials);

// An ESam.ukx (SCX layout) holding each model as a SkeletalMesh export, in order; materials are
// imports of class Shader, one per distinct name.
Bytes head_models_package(const std::vector<KitHeadModel>& models);

// The same for standard goggles heads: e.g. {{.name = "SamA"}, {.name = "SamB", .lens_triangles = 8}}
// gives one swappable model and one that is not.
Bytes goggles_esam_ukx(const std::vector<GogglesHeadOptions>& models);

}  // namespace bs::testkit
