#pragma once
// What steps 4 to 8 of the outfit fitting hand on within one side ("L", then "R"): the target's
// arm as step 4 measured it, whether the side was adjusted, step 6's scale deviation and step 7's
// finger clusters with the positions they were found at.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "dasam/finger_clusters.h"
#include "vektor/vec3.h"

namespace bs {

using PairYZ = std::array<float, 2>;

// The six points of a side's bone line: upper arm, forearm, hand, Finger2, Finger21 and the
// finger tip extrapolated beyond Finger21.
using BoneLine = std::array<Vec3, 6>;

// The arm of one side as measured by step 4.
struct ArmFrame {
  BoneLine line{};
  float s = 1.0f;  // +1 for an arm along +x
  float a0 = 0;    // where the arm starts along it
  float elbow = 0;
  float wrist = 0;
  float row_start = 0;
  float z_f = 0;  // points below this height are not the arm's
  std::uint64_t n = 0;
  std::vector<PairYZ> target_filled;  // the target's filled band profile
};

struct HandSide {
  std::optional<ArmFrame> frame;  // set when step 4 measured both arms
  bool adjusted = false;
  double q = 0.0;  // step 6's scale deviation
  std::vector<Vec3> snapshot;
  std::optional<FingerClusters> clusters;  // set when step 7 reached its cluster loop
};

}  // namespace bs
