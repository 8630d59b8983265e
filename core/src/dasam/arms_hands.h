#pragma once
// Steps 4 to 8 of the outfit fitting, run per side ("L", then "R"): the donor's arm is laid onto
// its bone line where the target's arm lies (`lay_arms`), the hand is turned about the arm axis
// until its finger row lies like the target's (`twist_hands`), brought to the skeleton's hand
// length (`scale_hands`), each finger tube is turned along its finger bones (`turn_fingers`) and
// the finger row is pulled onto the skeleton's knuckle row (`shift_finger_row`). Steps 6 to 8
// run only for a side that step 4 or 5 adjusted. The steps move donor points and turn their
// packed vectors; texture coordinates, bones and weights stay.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dasam/finger_clusters.h"
#include "dasam/fit_model.h"
#include "dasam/hand_side.h"

namespace bs {

// The index of the first bone named "B {side} {name}", compared byte for byte.
std::optional<std::size_t> find_side_bone_index(std::span<const MeshBone> bones, std::string_view side,
                                                std::string_view name);
// Its world position.
std::optional<Vec3> find_side_bone(std::span<const MeshBone> bones, std::span<const std::array<float, 3>> positions,
                                   std::string_view side, std::string_view name);

// A side's hand as a list of finger segments: the palm from the hand bone to the knuckle centre,
// then per finger (0 to 3) whose two bones exist its base and tip segment.
struct HandModel {
  Vec3 hand;
  std::uint8_t hand_bone = 0;
  Vec3 knuckle_centre;
  std::vector<FingerSegment> segments;
  std::vector<std::size_t> found_fingers;
};
// Nothing when the hand bone or every finger is missing.
std::optional<HandModel> find_hand_model(std::span<const MeshBone> bones,
                                         std::span<const std::array<float, 3>> positions, std::string_view side);

// The (y, z) of the bone line at the distance c along x.
PairYZ line_point(const BoneLine& line, float c);

// Per band of 6 along the arm the centre of its points' y and z ranges less the line point,
// for bands of at least 6 points.
std::vector<std::optional<PairYZ>> arm_band_profile(std::span<const Vec3> points, const BoneLine& line, float s,
                                                    float a0, std::uint64_t n, float z_f);
// Bands without a value interpolated from their valued neighbours; nothing without any value.
std::optional<std::vector<PairYZ>> fill_band_gaps(const std::vector<std::optional<PairYZ>>& profile);

// The axis angle and third moment of the (y, z) spread of the points with s * x >= start and
// z >= z_f; nothing for fewer than 12 points.
struct PrincipalAxis {
  float theta = 0;
  float m3 = 0;
};
std::optional<PrincipalAxis> principal_axis_2d(std::span<const Vec3> points, float s, float start, float z_f);

// The target's arm axis (y, z) at the along-arm coordinate h.
PairYZ arm_axis_at(const ArmFrame& frame, float h);

FitStepResult lay_arms(FitContext& context);
FitStepResult twist_hands(FitContext& context);
FitStepResult scale_hands(FitContext& context);
FitStepResult turn_fingers(FitContext& context);
FitStepResult shift_finger_row(FitContext& context);

}  // namespace bs
