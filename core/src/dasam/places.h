#pragma once
// Places: donor points whose positions are bit-identical (x, y and z compared as their 32-bit
// patterns, so -0.0 and +0.0 differ) are one place. The steps from the weight steps on treat a
// place as one unit; each numbers the places itself from the points' current positions.

#include <cstdint>
#include <span>
#include <vector>

#include "skelett/skin_vertex.h"
#include "vektor/vec3.h"

namespace bs {

struct Places {
  std::vector<std::uint32_t> of_point;     // the place of every point
  std::vector<Vec3> positions;             // per place
  std::vector<std::uint32_t> first_point;  // per place, its lowest point number
};

// Numbers the places 0, 1, 2, ... in the order in which their positions are first met when the
// points are walked in index order.
Places number_places(std::span<const SkinVertex> points);

}  // namespace bs
