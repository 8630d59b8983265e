#pragma once
// What the outfit fitting works on: the call's inputs, the working model that its 42 steps
// share and change in place, and the values that one step hands to later ones. The model is a
// plain struct so that a step can be run on a model filled by hand, without mesh bytes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bausatz/env_lookup.h"
#include "dasam/hand_side.h"
#include "dasam/hautblock.h"
#include "dasam/influence.h"
#include "dasam/seam_places.h"
#include "skelett/bones.h"
#include "skelett/render_sections.h"
#include "skelett/skin_vertex.h"
#include "upkg/package.h"

namespace bs {

// A donor triangle whose kind equals `kind` belongs to the light material `material`.
struct LightMaterial {
  std::uint16_t kind = 0;
  std::string material;

  friend bool operator==(const LightMaterial&, const LightMaterial&) = default;
};

// The call's inputs, all borrowed for its duration.
struct FitInputs {
  std::span<const std::uint8_t> target_mesh;  // serial data of Sam's SkeletalMesh export
  const Package* target_package = nullptr;    // resolves bone and material names
  const ParsedHautblock* donor = nullptr;     // copied into the model, never changed
  std::span<const std::string> body_materials;
  std::span<const LightMaterial> light_materials;
  std::optional<std::span<const std::uint8_t>> reference_mesh;  // Sam's mesh before any outfit
  EnvLookup env;
  DiagnosticSink diagnostics;
};

// A triangle of the target's strips and the section it came from.
struct TargetTriangle {
  std::array<std::uint16_t, 3> corners{};
  std::uint64_t section = 0;

  friend bool operator==(const TargetTriangle&, const TargetTriangle&) = default;
};

// One render section of the target with its material's name and its bone palette (the low byte
// of each palette entry).
struct SectionEntry {
  RenderSection section;
  std::string material;
  std::vector<std::uint8_t> palette;

  friend bool operator==(const SectionEntry&, const SectionEntry&) = default;
};

// How one reference bone stands against the same-named target bone; read only when `differs`.
struct DifferingBone {
  bool differs = false;
  BoneTransform reference;
  BoneTransform target;

  friend bool operator==(const DifferingBone&, const DifferingBone&) = default;
};

// A donor point's binding before step 18 freed it from the jaw.
struct JawBackup {
  std::uint32_t point = 0;
  InfluenceList binding;

  friend bool operator==(const JawBackup&, const JawBackup&) = default;
};

// A palette entry that step 42 writes: the section record's position, the slot and the bone.
struct PalettePatch {
  std::uint64_t record_pos = 0;
  std::uint32_t slot = 0;
  std::uint8_t bone = 0;

  friend bool operator==(const PalettePatch&, const PalettePatch&) = default;
};

// A rectangle of raw 16-bit texture coordinates (not divided by 2048). An empty one has its
// lows at the largest float and its highs at the most negative, so that adding takes minima
// and maxima.
struct TextureRect {
  float lo_u = std::numeric_limits<float>::max();
  float hi_u = std::numeric_limits<float>::lowest();
  float lo_v = std::numeric_limits<float>::max();
  float hi_v = std::numeric_limits<float>::lowest();

  void add(std::uint16_t u, std::uint16_t v) {
    lo_u = std::min(lo_u, static_cast<float>(u));
    hi_u = std::max(hi_u, static_cast<float>(u));
    lo_v = std::min(lo_v, static_cast<float>(v));
    hi_v = std::max(hi_v, static_cast<float>(v));
  }
  friend bool operator==(const TextureRect&, const TextureRect&) = default;
};

// Where the donor's light triangles of one section lie in their texture, and where the target's
// light spot lies in its own.
struct LightSpot {
  TextureRect donor;
  TextureRect target;

  friend bool operator==(const LightSpot&, const LightSpot&) = default;
};

// The new render part as steps 41 and 42 build it: output vertices with palette-local bytes,
// the one strip index list of all sections, one section record per target section, and the
// counters that end in the result.
struct RenderPartOutput {
  std::vector<SkinVertex> vertices;
  std::vector<std::uint16_t> strip;
  std::vector<RenderSection> records;
  std::uint64_t thin = 0;
  std::uint64_t fallback = 0;
  std::uint64_t disabled_sections = 0;
  std::uint64_t counted = 0;       // output vertices carried over from the donor
  double coverage_sum = 0.0;
  float min_coverage = 1.0f;
  std::uint64_t midpoints_written = 0;    // distinct new points of the rounding written
  std::uint64_t midpoints_differing = 0;  // of them, written with differing bindings

  friend bool operator==(const RenderPartOutput&, const RenderPartOutput&) = default;
};

// What `fit_outfit_skin` gives back.
struct OutfitFitResult {
  std::vector<std::uint8_t> mesh;  // the target's serial bytes with the new render part
  std::vector<std::string> eye_section_names;
  std::vector<std::string> report;
  std::uint64_t triangles = 0;
  std::uint64_t points = 0;
  std::uint64_t strip_indices = 0;
  std::uint64_t thin = 0;      // counted output vertices covered below 0.5
  std::uint64_t fallback = 0;  // counted output vertices that kept no bone of their palette
  std::uint64_t disabled_sections = 0;
  float coverage = 0.0f;      // mean over the counted output vertices
  float min_coverage = 1.0f;  // smallest of them

  friend bool operator==(const OutfitFitResult&, const OutfitFitResult&) = default;
};

struct FitModel {
  // ---- The donor skin (a copy): points move and turn, texture coordinates stay, the bone and
  // weight bytes keep the donor's own binding in its own bone numbers.
  std::vector<SkinVertex> points;
  std::vector<HautTriangle> triangles;
  std::vector<std::array<std::uint8_t, 8>> extra;
  std::uint8_t rounding = 0;

  // ---- The donor binding from step 9 on: target bone numbers, weights on the byte scale, each
  // list in canonical order without zero weights; per point the nearest target triangle.
  std::vector<InfluenceList> binding;
  std::vector<float> nearest_distance;
  std::vector<std::uint32_t> nearest_triangle;

  // ---- The target surface.
  std::vector<SkinVertex> target_vertices;
  std::vector<std::uint16_t> target_indices;
  std::vector<TargetTriangle> target_triangles;
  std::vector<InfluenceList> target_binding;                // per target vertex
  std::vector<std::vector<std::uint16_t>> section_vertices;  // per section, ascending
  std::vector<SectionEntry> sections;

  // ---- Bones of the target and, with a reference mesh, of the reference.
  std::vector<MeshBone> bones;
  std::vector<std::array<float, 3>> bone_positions;
  std::vector<BoneTransform> bone_transforms;
  std::vector<MeshBone> reference_bones;
  std::vector<BoneTransform> reference_transforms;
  std::vector<DifferingBone> differing_bones;  // per reference bone (step 2, read by step 3)
  std::uint64_t differing_count = 0;
  float largest_difference = 0.0f;

  // ---- Values handed from step to step.
  bool hands_adjusted = false;                                      // steps 4, 5 -> 31
  HandSide hand_side;                                              // steps 4 to 8 of one side
  std::map<std::uint8_t, float> head_share_by_donor_bone;          // step 11 -> 20
  std::vector<std::uint8_t> eyeball_marks;                         // step 12 -> later steps
  std::map<std::uint8_t, double> donor_bone_spread;                // step 13 -> 14, 15, 19, 34
  std::vector<double> point_spread;                                // step 13 -> 14, 15, 19, 34
  std::array<float, 3> mouth_centre{};                             // step 13 -> 14, 16, 40
  std::vector<std::uint8_t> mouth_side_marks;                      // step 13 -> 14 (0, 1 head, 255 jaw)
  bool covered_face = false;                                       // step 14 -> 18, 24, 37
  std::vector<std::optional<InfluenceList>> template_lip_bindings;  // step 14 -> 30, 33, 34, 36
  std::vector<JawBackup> jaw_backups;                              // step 18 -> 24
  std::uint8_t skull_bone = 0;                                     // step 20 -> 21, 25
  bool skull_bone_found = false;
  std::vector<InfluenceList> head_chain_binding;      // step 20 -> 21, 25
  std::vector<InfluenceList> binding_before_24;       // step 24 -> 32
  std::vector<InfluenceList> binding_after_24;        // step 24 -> 31, 32 (31 edits it)
  std::vector<InfluenceList> binding_before_26;       // step 26 -> 31, 32 (31 edits it)
  std::vector<float> holster_offsets;                 // step 28 -> 40, 41
  std::vector<std::uint64_t> triangle_sections;       // steps 32, 33 -> 36 to 41
  std::vector<std::uint8_t> eye_triangle_marks;       // step 33 -> 39
  std::vector<std::string> eye_section_names;         // step 33 -> the caller
  std::vector<std::vector<std::uint8_t>> palette_copy;  // step 34 -> 41
  std::vector<PalettePatch> palette_patches;          // step 35 -> 42

  // ---- Output: report lines in the order pushed, and what steps 40 to 42 fill.
  std::vector<std::string> report;
  OutfitFitResult result;

  // ---- Device bones (steps 16 to 18): per donor point the point whose own bytes stand for it
  // (a light-only point reads a solid point at its position), made by step 16 and read by step
  // 18; the target bones that step 16 paired with a rigid donor bone, read by step 17.
  std::vector<std::uint32_t> solid_twins;
  std::vector<std::uint8_t> rigid_device_bones;
  // ---- Steps 26 -> 27: the places, the seam zone and its pairs around the rigid pieces.
  SeamPlaces seam_places;
  // ---- Steps 29 -> 30: donor bone -> target bone, held only when step 29 took the neck
  // region over.
  std::optional<std::map<std::uint8_t, std::uint8_t>> neck_region_mapping;
  // ---- Steps 38 to 42: the light spot, the rounding and the written render part.
  std::map<std::uint64_t, LightSpot> light_mapping;         // step 38 -> 39, 41 (by section)
  std::vector<std::vector<std::uint64_t>> output_sections;  // step 39 -> 40, per donor point
  std::vector<std::uint8_t> special_marks;                  // step 39 -> 40
  std::vector<std::uint8_t> region_classes;                 // step 40 (0 other, 1 head, 2 arm)
  std::vector<std::uint8_t> uniform_marks;                  // step 40
  bool rounded = false;                                     // step 40 -> 41, 42
  std::uint64_t donor_point_count = 0;                      // step 40 -> 41: points before rounding
  std::vector<std::pair<std::uint16_t, std::uint16_t>> new_point_parents;  // step 40 -> 41
  RenderPartOutput output;                                  // step 41 -> 42
};

// What a step sees: the inputs, the model, the side while the per-side steps run ("L" or "R"),
// and the diagnostic sink.
struct FitContext {
  const FitInputs& inputs;
  FitModel& model;
  std::string_view side;

  void push_report(std::string line) const { model.report.push_back(std::move(line)); }
  void diagnostic(std::string_view line) const {
    if (inputs.diagnostics) inputs.diagnostics(line);
  }
};

// What a step gives back: nothing, or the German error text that ends the fit.
using FitStepResult = std::expected<void, std::string>;

}  // namespace bs
