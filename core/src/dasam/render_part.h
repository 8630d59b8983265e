#pragma once
// Steps 41 and 42 of the outfit fitting: the bound (and possibly rounded) donor skin becomes
// the target mesh's new render part. Step 41 walks the target's sections in order and writes,
// for each, the output vertices of its donor triangles with bone bytes local to the section's
// palette (light texture coordinates mapped onto the target's light spot), weaves its
// triangles into the shared strip list and records its counts; a section without triangles
// keeps a one-vertex placeholder. Step 42 writes the vertex stream and index list into a copy
// of the target's bytes, patches the section records and palette entries, puts the first
// wedge's point on output vertex 0 and fills the result.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "dasam/fit_model.h"

namespace bs {

// Up to four (palette position, weight) entries as four bone bytes and four weight bytes
// summing to 255: each weight scaled by 255 / total and rounded down, the first taking what
// the others leave.
struct QuantisedBinding {
  std::array<std::uint8_t, 4> bones{};
  std::array<std::uint8_t, 4> weights{};

  friend bool operator==(const QuantisedBinding&, const QuantisedBinding&) = default;
};
QuantisedBinding quantise_section_binding(std::span<const Influence> entries);

// A texture coordinate moved from the donor's light rectangle onto the target's (one axis),
// rounded half away from zero and clamped to 0..65535.
std::uint16_t map_light_coordinate(std::uint16_t coordinate, float donor_lo, float donor_hi, float target_lo,
                                   float target_hi);

// Step 41 (MAGER): fails with "Band mit {} Indizes sprengt den u16-Index".
FitStepResult sections_and_strips(FitContext& context);

// Step 42: fails with "{} Punkte sprengen den u16-Index".
FitStepResult write_render_part(FitContext& context);

}  // namespace bs
