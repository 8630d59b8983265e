#pragma once
// Sam's own goggles in ESam.ukx: which triangles of a skeletal mesh's render sections are the
// swappable goggles (by material words and by height, flooded over shared edges, with a hole
// protection that keeps triangles closing the head's surface), whether a mesh carries such
// goggles, and per model the goggles' material, their footprint on its sheet and the largest
// free rectangle of that sheet (the island) where new goggles' pixels can go. Reads bytes and
// returns new records; nothing is changed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bausatz/env_lookup.h"
#include "bild/uv_raster.h"

namespace bs {

// One model with swappable goggles. The island's bounds are UV fractions (grid cells divided by
// 64): columns [u0, u1) and rows [v0, v1); all 0 when the model has no island.
struct GogglesIsland {
  std::string model;     // the SkeletalMesh export's object name
  std::string material;  // the goggles sheet's material name (may be empty)
  std::vector<UvTriangle> goggles_uv;  // the old goggles' footprint on that sheet
  bool has_island = false;
  float u0 = 0;
  float u1 = 0;
  float v0 = 0;
  float v1 = 0;
};

// Every model of ESam.ukx with swappable goggles, in export order, or the first failure's text.
// With BRILLEPROBE set in `env`, each classification writes its hole-protection line to
// `diagnostics`.
std::expected<std::vector<GogglesIsland>, std::string> place_goggles_island(std::span<const std::uint8_t> esam_ukx,
                                                                             const EnvLookup& env,
                                                                             const DiagnosticSink& diagnostics);

}  // namespace bs
