/*
 * Fits the donor mesh's arm and hand to the skeleton and to the target model's hand, one side per
 * context. The steps build on each other in the order lay_arms, twist_hands, scale_hands,
 * turn_fingers, shift_finger_row, and they pass data through `model.hand_side`: the arm frame, the
 * `adjusted` flag, the scale `q`, the snapshot and the finger clusters. A step returns without a
 * change when what it needs was not left there. Positions along the arm are measured as h = s * x,
 * which grows outwards on both sides.
 */
#include "dasam/arms_hands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "dasam/target_surface.h"

namespace bs {

namespace {

// The arm is cut into slices this wide along h; donor and target are compared slice by slice.
constexpr float kBandWidth = 6.0f;
constexpr std::uint64_t kFewestBandPoints = 6;
// When the donor hand lies on average no further than this from the target's, lay_arms leaves the
// arm where it is.
constexpr float kLowestHandOffset = 3.0f;
constexpr float kLargestRowTurn = 0.3490658f;  // 20 degrees
constexpr float kDegrees = 57.29578f;
constexpr float kPi = std::numbers::pi_v<float>;
// The lowest finite float, the start value of a maximum search. If no point qualifies, largest_h
// returns it, the length in scale_hands becomes hugely negative, and that step stops.
constexpr float kLowest = -3.4028235e38f;

// Meant for w in 0 .. 1, so callers clamp first. It is flat at both ends, which keeps a blend from
// leaving a crease: 0.25 gives 0.15625 and 0.5 gives 0.5.
float smooth(float w) { return w * w * (3.0f - 2.0f * w); }

// Keeps the order of the points. shift_finger_row depends on this when it pairs entry i of the
// snapshot with point i.
std::vector<Vec3> positions_of(std::span<const SkinVertex> points) {
  std::vector<Vec3> out;
  out.reserve(points.size());
  for (const SkinVertex& p : points) out.push_back(position_of(p));
  return out;
}

// The target vertices that a target triangle uses, each once, in vertex order.
std::vector<Vec3> target_points(const FitModel& model) {
  std::vector<std::uint8_t> used(model.target_vertices.size(), 0);
  for (const TargetTriangle& triangle : model.target_triangles) {
    for (const std::uint16_t corner : triangle.corners) {
      // A corner index beyond the vertex list is ignored instead of written out of bounds.
      if (corner < used.size()) used[corner] = 1;
    }
  }
  std::vector<Vec3> out;
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (used[i]) out.push_back(position_of(model.target_vertices[i]));
  }
  return out;
}

// The negated test also sends NaN to 0. From 2^64 on a cast would be undefined, so such values
// become the largest count.
std::uint64_t saturating_count(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

// Linear between the values at floor(u) and the next band (the last one at the end).
PairYZ read_bands(std::span<const PairYZ> values, float u) {
  // Needs a non-empty list and u between 0 and its last index, which band_coordinate ensures. For
  // example u = 3.25 takes band 3 and adds a quarter of the way to band 4; at the last band both
  // indices are equal.
  const std::size_t i0 = static_cast<std::size_t>(std::floor(u));
  const std::size_t i1 = std::min(i0 + 1, values.size() - 1);
  const float f = u - static_cast<float>(i0);
  return {values[i0][0] + (values[i1][0] - values[i0][0]) * f, values[i0][1] + (values[i1][1] - values[i0][1]) * f};
}

// Subtracting 0.5 makes whole numbers fall on band centres: h = a0 + 9 gives 9 / 6 - 0.5 = 1, the
// centre of band 1. Outside the first and last centre the clamp holds the end value, so nothing is
// extrapolated.
float band_coordinate(const ArmFrame& frame, float h) {
  return std::clamp((h - frame.a0) / kBandWidth - 0.5f, 0.0f, static_cast<float>(frame.n - 1));
}

// The inverse of band_coordinate between the outer centres; band 1 gives a0 + 9.
float band_centre(const ArmFrame& frame, std::uint64_t i) {
  return frame.a0 + (static_cast<float>(i) + 0.5f) * kBandWidth;
}

float yz_length(PairYZ v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// One matrix for all three vectors is right for a pure turn only. lay_arms shears the points and
// therefore treats the normal separately.
void turn_point_vectors(SkinVertex& p, const std::array<float, 9>& m) {
  p.packed1 = turn_packed_vector(p.packed1, m);
  p.packed2 = turn_packed_vector(p.packed2, m);
  p.normal = turn_packed_vector(p.normal, m);
}

// The arm frame of a side from its five bones, or nothing when one is missing.
std::optional<ArmFrame> arm_frame(const FitModel& model, std::string_view side) {
  std::array<Vec3, 5> found{};
  constexpr std::array<std::string_view, 5> kNames{"UpperArm", "Forearm", "Hand", "Finger2", "Finger21"};
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    const auto bone = find_side_bone(model.bones, model.bone_positions, side, kNames[k]);
    if (!bone) return std::nullopt;
    found[k] = *bone;
  }
  ArmFrame frame;
  // The sixth point repeats the last finger segment once more beyond Finger21, so the line reaches
  // towards the fingertip, where no bone is looked up.
  frame.line = {found[0], found[1], found[2], found[3], found[4], found[4] * 2.0f - found[3]};
  frame.s = found[0].x >= 0.0f ? 1.0f : -1.0f;
  frame.a0 = std::abs(found[0].x);
  frame.elbow = std::abs(found[1].x);
  frame.wrist = std::abs(found[2].x);
  frame.row_start = std::abs(found[3].x);
  float lowest = frame.line[0].z;
  for (const Vec3 p : frame.line) lowest = std::min(lowest, p.z);
  // Points lower than 20 below the lowest point of the line are taken as not belonging to the arm.
  // The steps that select points by h apply the same floor.
  frame.z_f = lowest - 20.0f;
  // The bands run from the upper arm to 4 past the end of the line. Counts below 5 become 4, so n
  // is never 0, and n - 1 and the band lists stay valid later on.
  frame.n = saturating_count(std::ceil((std::abs(frame.line[5].x) + 4.0f - frame.a0) / kBandWidth));
  if (frame.n < 5) frame.n = 4;
  return frame;
}

float largest_h(std::span<const Vec3> points, float s, float z_f) {
  float top = kLowest;
  for (const Vec3 p : points) {
    if (p.z >= z_f) top = std::max(top, s * p.x);
  }
  return top;
}

// Three doubles for the finger turn, which is computed in double precision.
struct D3 {
  double x = 0, y = 0, z = 0;
};
D3 to_d3(Vec3 v) { return {v.x, v.y, v.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double f) { return {a.x * f, a.y * f, a.z * f}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(D3 a) { return std::sqrt(dot(a, a)); }

// The principal axis of the positions by power iteration on their covariance sums, and their mean.
struct ClusterAxis {
  D3 mean;
  D3 axis;
};
// Needs at least one position, since the mean divides by their number. The sums in `c` are not
// divided by the count, because only the direction matters and each round normalises it.
ClusterAxis cluster_axis(std::span<const Vec3> positions, double s) {
  D3 sum;
  for (const Vec3 p : positions) sum = sum + to_d3(p);
  const D3 mean = sum * (1.0 / static_cast<double>(positions.size()));
  std::array<double, 9> c{};
  for (const Vec3 p : positions) {
    const D3 e = to_d3(p) - mean;
    const std::array<double, 3> v{e.x, e.y, e.z};
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t k = 0; k < 3; ++k) c[r * 3 + k] += v[r] * v[k];
    }
  }
  // Starts along the outward arm direction and multiplies by the matrix 60 times, which pulls the
  // vector towards the direction of greatest spread. If all positions coincide the matrix is zero;
  // the lower bound on the length then avoids a division by zero and the axis ends as zero, which
  // turn_fingers skips.
  D3 axis{s, 0, 0};
  for (int i = 0; i < 60; ++i) {
    const D3 next{c[0] * axis.x + c[1] * axis.y + c[2] * axis.z, c[3] * axis.x + c[4] * axis.y + c[5] * axis.z,
                  c[6] * axis.x + c[7] * axis.y + c[8] * axis.z};
    axis = next * (1.0 / std::max(length(next), 1e-12));
  }
  return {mean, axis};
}

// The right-handed turn by `angle` about the unit axis k, row by row.
std::array<double, 9> turn_about(D3 k, double angle) {
  // `k` must have length 1. With k = (0, 0, 1) and 90 degrees the x direction turns into y; angle
  // 0 gives the identity.
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double t = 1.0 - c;
  return {c + t * k.x * k.x,       t * k.x * k.y - s * k.z, t * k.x * k.z + s * k.y,
          t * k.y * k.x + s * k.z, c + t * k.y * k.y,       t * k.y * k.z - s * k.x,
          t * k.z * k.x - s * k.y, t * k.z * k.y + s * k.x, c + t * k.z * k.z};
}

D3 apply(const std::array<double, 9>& m, D3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

}  // namespace

// Builds the full bone name, such as "B L Hand", and takes the first exact match.
std::optional<std::size_t> find_side_bone_index(std::span<const MeshBone> bones, std::string_view side,
                                                std::string_view name) {
  const std::string wanted = fmt::format("B {} {}", side, name);
  for (std::size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].name == wanted) return i;
  }
  return std::nullopt;
}

std::optional<Vec3> find_side_bone(std::span<const MeshBone> bones, std::span<const std::array<float, 3>> positions,
                                   std::string_view side, std::string_view name) {
  const auto index = find_side_bone_index(bones, side, name);
  // The position list may be shorter than the bone list; a bone without a position counts as
  // missing.
  if (!index || *index >= positions.size()) return std::nullopt;
  const auto& p = positions[*index];
  return Vec3{p[0], p[1], p[2]};
}

// Builds the segments in a fixed order: first hand to knuckle centre, then two for each finger
// found. With all four fingers present, finger j starts at index 2 * j + 1, which turn_fingers and
// shift_finger_row use to look up a finger's bone.
std::optional<HandModel> find_hand_model(std::span<const MeshBone> bones,
                                         std::span<const std::array<float, 3>> positions, std::string_view side) {
  const auto hand_index = find_side_bone_index(bones, side, "Hand");
  const auto hand = find_side_bone(bones, positions, side, "Hand");
  if (!hand_index || !hand) return std::nullopt;
  HandModel model;
  model.hand = *hand;
  model.hand_bone = static_cast<std::uint8_t>(*hand_index);
  std::vector<FingerSegment> fingers;
  Vec3 sum;
  for (std::size_t j = 0; j < 4; ++j) {
    const std::string base = fmt::format("Finger{}", j);
    const std::string second = fmt::format("Finger{}1", j);
    const auto a = find_side_bone(bones, positions, side, base);
    const auto b = find_side_bone(bones, positions, side, second);
    // A finger lacking either bone is left out entirely and leaves no gap, so the segments after
    // it move up by two. `found_fingers` records which fingers remain.
    if (!a || !b) continue;
    const auto a_bone = static_cast<std::uint8_t>(*find_side_bone_index(bones, side, base));
    const auto b_bone = static_cast<std::uint8_t>(*find_side_bone_index(bones, side, second));
    fingers.push_back({*a, a_bone, *b});
    // No third bone is read; the outer segment is given the length and direction of the inner one,
    // b + (b - a).
    fingers.push_back({*b, b_bone, *b * 2.0f - *a});
    model.found_fingers.push_back(j);
    sum = sum + *a;
  }
  if (model.found_fingers.empty()) return std::nullopt;
  model.knuckle_centre = sum / static_cast<float>(model.found_fingers.size());
  model.segments.push_back({model.hand, model.hand_bone, model.knuckle_centre});
  model.segments.insert(model.segments.end(), fingers.begin(), fingers.end());
  return model;
}

// Looks for the first segment that reaches distance c and leads outwards. Requiring `here >
// before` skips segments that run back or stand still, and so keeps the divisor above zero. A c
// before the line gives its first point through the clamp, a c past its end gives the last one.
PairYZ line_point(const BoneLine& line, float c) {
  for (std::size_t k = 1; k < line.size(); ++k) {
    const float before = std::abs(line[k - 1].x);
    const float here = std::abs(line[k].x);
    if (here >= c && here > before) {
      const float t = std::clamp((c - before) / (here - before), 0.0f, 1.0f);
      return {line[k - 1].y + (line[k].y - line[k - 1].y) * t, line[k - 1].z + (line[k].z - line[k - 1].z) * t};
    }
  }
  return {line.back().y, line.back().z};
}

// For each band, gives how far the middle of its points lies from the bone line. The middle is
// that of the extent in y and z, not the mean, so densely modelled spots do not pull it. Bands
// with fewer than six points stay empty for fill_band_gaps.
std::vector<std::optional<PairYZ>> arm_band_profile(std::span<const Vec3> points, const BoneLine& line, float s,
                                                    float a0, std::uint64_t n, float z_f) {
  struct Band {
    std::uint64_t count = 0;
    float y0 = 0, y1 = 0, z0 = 0, z1 = 0;
  };
  std::vector<Band> bands(n);
  for (const Vec3 p : points) {
    const float h = s * p.x;
    if (!(h >= a0 && p.z >= z_f) || n == 0) continue;
    // Points beyond the last band are counted in it. A point 13 past a0 lands in band 2, since 13
    // / 6 is cut to 2.
    Band& band = bands[std::min(saturating_count(std::trunc((h - a0) / kBandWidth)), n - 1)];
    // The first point sets the extents; starting from the zeros would stretch each band to include
    // 0.
    if (band.count == 0) {
      band.y0 = band.y1 = p.y;
      band.z0 = band.z1 = p.z;
    }
    band.y0 = std::min(band.y0, p.y);
    band.y1 = std::max(band.y1, p.y);
    band.z0 = std::min(band.z0, p.z);
    band.z1 = std::max(band.z1, p.z);
    ++band.count;
  }
  std::vector<std::optional<PairYZ>> profile(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const Band& band = bands[i];
    if (band.count < kFewestBandPoints) continue;
    const PairYZ on_line = line_point(line, a0 + (static_cast<float>(i) + 0.5f) * kBandWidth);
    profile[i] = PairYZ{(band.y0 + band.y1) * 0.5f - on_line[0], (band.z0 + band.z1) * 0.5f - on_line[1]};
  }
  return profile;
}

// Empty bands before the first valued one copy it, those after the last copy the last, and those
// between are interpolated: with values at bands 2 and 5, band 3 takes one third of the step.
// Without any value there is nothing to fill from and the result is empty.
std::optional<std::vector<PairYZ>> fill_band_gaps(const std::vector<std::optional<PairYZ>>& profile) {
  std::vector<std::size_t> valued;
  for (std::size_t i = 0; i < profile.size(); ++i) {
    if (profile[i]) valued.push_back(i);
  }
  if (valued.empty()) return std::nullopt;
  std::vector<PairYZ> filled(profile.size());
  std::size_t next = 0;  // the first valued band at or after i
  for (std::size_t i = 0; i < profile.size(); ++i) {
    while (next < valued.size() && valued[next] < i) ++next;
    if (profile[i]) {
      filled[i] = *profile[i];
    } else if (next == 0) {
      filled[i] = *profile[valued.front()];
    } else if (next == valued.size()) {
      filled[i] = *profile[valued.back()];
    } else {
      // Band i itself is empty here, so c < i < a holds and the divisor is at least 1.
      const std::size_t c = valued[next - 1];
      const std::size_t a = valued[next];
      const float f = (static_cast<float>(i) - static_cast<float>(c)) / (static_cast<float>(a) - static_cast<float>(c));
      const PairYZ& vc = *profile[c];
      const PairYZ& va = *profile[a];
      filled[i] = {vc[0] + f * (va[0] - vc[0]), vc[1] + f * (va[1] - vc[1])};
    }
  }
  return filled;
}

// Gives the angle from the y axis at which the cross-section of the outer hand is widest, for
// twist_hands to compare donor and target. Fewer than 12 points give no result.
std::optional<PrincipalAxis> principal_axis_2d(std::span<const Vec3> points, float s, float start, float z_f) {
  std::vector<PairYZ> taken;
  for (const Vec3 p : points) {
    if (s * p.x >= start && p.z >= z_f) taken.push_back({p.y, p.z});
  }
  if (taken.size() < 12) return std::nullopt;
  const float count = static_cast<float>(taken.size());
  float sy = 0, sz = 0;
  for (const PairYZ& p : taken) {
    sy += p[0];
    sz += p[1];
  }
  const float my = sy / count;
  const float mz = sz / count;
  float syy = 0, syz = 0, szz = 0;
  for (const PairYZ& p : taken) {
    const float dy = p[0] - my;
    const float dz = p[1] - mz;
    syy += dy * dy;
    syz += dy * dz;
    szz += dz * dz;
  }
  PrincipalAxis axis;
  axis.theta = 0.5f * std::atan2(2.0f * syz, syy - szz);
  const float c = std::cos(axis.theta);
  const float sn = std::sin(axis.theta);
  // The angle alone cannot tell an axis from its reverse. The mean cube of the distances along it
  // changes sign when the axis is reversed, so its sign shows towards which end the points trail
  // off.
  float cubes = 0;
  for (const PairYZ& p : taken) {
    const float along = (p[0] - my) * c + (p[1] - mz) * sn;
    cubes += along * along * along;
  }
  axis.m3 = cubes / count;
  return axis;
}

// The centre of the target's arm at h: the bone line plus the target's own offset from it. It
// needs `target_filled`, which lay_arms stores in the frame.
PairYZ arm_axis_at(const ArmFrame& frame, float h) {
  const PairYZ on_line = line_point(frame.line, h);
  const PairYZ profile = read_bands(frame.target_filled, band_coordinate(frame, h));
  return {on_line[0] + profile[0], on_line[1] + profile[1]};
}

// Moves the donor arm sideways by the smoothed difference between its band centres and the
// target's, fading in from the shoulder. Both profiles are measured against the same bone line and
// bands, so the line cancels out of the difference.
FitStepResult lay_arms(FitContext& context) {
  FitModel& model = context.model;
  // The flag covers both hands and is cleared for the left side alone, so the left has to run
  // before the right or the right's result is lost. `hand_side`, by contrast, is reset for each
  // side.
  if (context.side == "L") model.hands_adjusted = false;
  model.hand_side = {};
  auto frame = arm_frame(model, context.side);
  if (!frame) return {};
  const std::vector<Vec3> donor = positions_of(model.points);
  const auto donor_profile = arm_band_profile(donor, frame->line, frame->s, frame->a0, frame->n, frame->z_f);
  const auto target_profile =
      arm_band_profile(target_points(model), frame->line, frame->s, frame->a0, frame->n, frame->z_f);
  const auto donor_filled = fill_band_gaps(donor_profile);
  auto target_filled = fill_band_gaps(target_profile);
  if (!donor_filled || !target_filled) return {};
  frame->target_filled = std::move(*target_filled);
  const std::uint64_t n = frame->n;

  std::vector<PairYZ> diff(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    diff[i] = {(*donor_filled)[i][0] - frame->target_filled[i][0], (*donor_filled)[i][1] - frame->target_filled[i][1]};
  }
  std::vector<PairYZ> smoothed(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // At both ends the missing neighbour is replaced by the band itself, so the weights still add
    // up to 1.
    const PairYZ& before = diff[i == 0 ? 0 : i - 1];
    const PairYZ& after = diff[std::min(i + 1, n - 1)];
    for (std::size_t k = 0; k < 2; ++k) smoothed[i][k] = 0.25f * before[k] + 0.5f * diff[i][k] + 0.25f * after[k];
  }
  float offset_sum = 0;
  std::uint64_t offset_bands = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The hand's offset is averaged over bands measured in both meshes; filled-in values would
    // only repeat their neighbours. If no such band exists, m is 0 and the arm stays.
    if (band_centre(*frame, i) >= frame->wrist && donor_profile[i] && target_profile[i]) {
      offset_sum += yz_length(smoothed[i]);
      ++offset_bands;
    }
  }
  const float m = offset_bands == 0 ? 0.0f : offset_sum / static_cast<float>(offset_bands);
  // Stored before the early return below, because twist_hands needs the frame even when the arm is
  // not moved.
  model.hand_side.frame = *frame;
  if (m <= kLowestHandOffset) {
    context.push_report(fmt::format("  Arm {} liegt auf seiner Knochenlinie (Hand {:.2f} neben CTs Hand)", context.side, m));
    return {};
  }

  const ArmFrame& f = *model.hand_side.frame;
  const float ramp = 0.3f * (f.elbow - f.a0);
  // Zero up to a0, then rising to the full offset over the first 30 percent of the way to the
  // elbow, so the arm stays joined to the body.
  auto offset = [&](float h) -> PairYZ {
    if (h <= f.a0) return {0.0f, 0.0f};
    const float w = smooth(std::clamp((h - f.a0) / ramp, 0.0f, 1.0f));
    const PairYZ at = read_bands(smoothed, band_coordinate(f, h));
    return {w * at[0], w * at[1]};
  };
  std::uint64_t moved = 0;
  float largest = 0;
  for (SkinVertex& p : model.points) {
    const float h = f.s * p.x;
    if (!(h > f.a0 && p.z >= f.z_f)) continue;
    const PairYZ off = offset(h);
    if (yz_length(off) < 0.00001f) continue;
    const PairYZ ahead = offset(h + 0.25f);
    const PairYZ behind = offset(h - 0.25f);
    // The slope of the offset along x, from two samples half a unit apart: dividing by 0.5 gives
    // the factor 2, `s` turns h back into x, and the minus comes from subtracting the offset.
    const float a = -2.0f * f.s * (ahead[0] - behind[0]);
    const float b = -2.0f * f.s * (ahead[1] - behind[1]);
    p.y = p.y - off[0];
    p.z = p.z - off[1];
    const std::array<float, 9> shear{1, 0, 0, a, 1, 0, b, 0, 1};
    // The inverse transpose of `shear`. A normal put through the shear itself would no longer
    // stand upright on the slanted surface.
    const std::array<float, 9> normal_shear{1, -a, -b, 0, 1, 0, 0, 0, 1};
    p.packed1 = turn_packed_vector(p.packed1, shear);
    p.packed2 = turn_packed_vector(p.packed2, shear);
    p.normal = turn_packed_vector(p.normal, normal_shear);
    ++moved;
    largest = std::max(largest, yz_length(off));
  }
  context.push_report(fmt::format(
      "  Arm {} auf seine Knochenlinie gelegt: Hand lag {:.2f} neben CTs Hand, {} Punkte gewandert (bis {:.2f})",
      context.side, m, moved, largest));
  model.hand_side.adjusted = true;
  model.hands_adjusted = true;
  return {};
}

// Turns the hand about the arm axis until its row of fingers lies at the target's angle, with the
// turn spread over the forearm. It also runs when lay_arms found the arm already in place.
FitStepResult twist_hands(FitContext& context) {
  FitModel& model = context.model;
  if (!model.hand_side.frame) return {};
  const ArmFrame& f = *model.hand_side.frame;
  const auto donor = principal_axis_2d(positions_of(model.points), f.s, f.row_start, f.z_f);
  const auto target = principal_axis_2d(target_points(model), f.s, f.row_start, f.z_f);
  if (!donor || !target) return {};
  float d = target->theta - donor->theta;
  while (d > kPi / 2) d -= kPi;
  while (d <= -kPi / 2) d += kPi;
  // An axis angle is ambiguous by a half turn, and the loops above pick the small one. If the
  // cubes differ in sign, the hands point opposite ways along the axis, so the turn goes the other
  // way round: 30 degrees become -150.
  if ((target->m3 > 0.0f) != (donor->m3 > 0.0f)) d = d > 0.0f ? d - kPi : d + kPi;
  if (std::abs(d) <= kLargestRowTurn) {
    context.push_report(fmt::format("  Hand {} liegt wie CTs um die Armachse (Fingerreihe {:+.1f} gegen {:+.1f} Grad)",
                                    context.side, donor->theta * kDegrees, target->theta * kDegrees));
    return {};
  }
  std::uint64_t turned = 0;
  for (SkinVertex& p : model.points) {
    const float h = f.s * p.x;
    if (!(h > f.elbow && p.z >= f.z_f)) continue;
    // Nothing turns at the elbow, half the angle is reached midway and the full angle from the
    // wrist on, so the twist is shared along the forearm.
    const float t = std::clamp((h - f.elbow) / (f.wrist - f.elbow), 0.0f, 1.0f);
    const float alpha = d * t * t * (3.0f - 2.0f * t);
    if (std::abs(alpha) < 0.00001f) continue;
    // The turn leaves x alone, so h stays valid and each point circles the target's arm centre at
    // its own height along the arm.
    const PairYZ c = arm_axis_at(f, h);
    const float ca = std::cos(alpha);
    const float sa = std::sin(alpha);
    const float dy = p.y - c[0];
    const float dz = p.z - c[1];
    p.y = c[0] + ca * dy - sa * dz;
    p.z = c[1] + sa * dy + ca * dz;
    turn_point_vectors(p, {1, 0, 0, 0, ca, -sa, 0, sa, ca});
    ++turned;
  }
  context.push_report(fmt::format(
      "  Hand {} um die Armachse gedreht: Fingerreihe lag bei {:+.1f} Grad, CTs bei {:+.1f}; {:+.1f} Grad am "
      "Handgelenk, {} Punkte vom Ellbogen an",
      context.side, donor->theta * kDegrees, target->theta * kDegrees, d * kDegrees, turned));
  // Set here as well, so that a hand that was only twisted still goes through scaling and finger
  // turning.
  model.hand_side.adjusted = true;
  model.hands_adjusted = true;
  return {};
}

FitStepResult scale_hands(FitContext& context) {
  FitModel& model = context.model;
  HandSide& side = model.hand_side;
  // Reset before any return, since turn_fingers reads it and must find 0 when no scaling took
  // place.
  side.q = 0.0;
  if (!side.adjusted) return {};
  const ArmFrame& f = *side.frame;
  const float ld = largest_h(positions_of(model.points), f.s, f.z_f) - f.wrist;
  const float lt = largest_h(target_points(model), f.s, f.z_f) - f.wrist;
  // Leaves the hand alone when either length beyond the wrist is too small to compare, or when the
  // two differ by at most 5 percent.
  if (ld <= 1.0f || lt <= 1.0f || std::abs(ld / lt - 1.0f) <= 0.05f) return {};
  const float a = 0.35f * ld;
  // Chosen so that the furthest point lands exactly on the target length. With ld = 20 and lt =
  // 17, a is 7 and k is 13.5 / 16.5 = 0.818; the tip then maps to 3.5 + 0.818 * 16.5 = 17.
  const float k = (lt - a / 2.0f) / (ld - a / 2.0f);
  std::uint64_t counted = 0;
  for (SkinVertex& p : model.points) {
    const float h = f.s * p.x;
    if (!(h > f.wrist && p.z >= f.z_f)) continue;
    const float u = h - f.wrist;
    const float t = std::min(u / a, 1.0f);
    const float t3 = t * t * t;
    // The local scale grows smoothly from 1 at the wrist to k at distance a and stays k beyond it.
    // The t3 term is the integral of that smooth rise, so the hand meets the forearm without a
    // jump in position or stretch.
    const float moved = f.wrist + a * t + (k - 1.0f) * a * (t3 - t3 * t / 2.0f) + k * std::max(u - a, 0.0f);
    // A point keeps its offset from the arm centre while it slides along, so the hand follows the
    // bend of the arm line.
    const PairYZ from = arm_axis_at(f, h);
    const PairYZ to = arm_axis_at(f, moved);
    p.x = f.s * moved;
    p.y = p.y - from[0] + to[0];
    p.z = p.z - from[1] + to[1];
    ++counted;
  }
  context.push_report(fmt::format(
      "  Hand {} auf die Laenge des Skeletts gebracht: {:.1f} lang, CTs {:.1f}; Massstab {:.3f} ab dem ersten Drittel, "
      "{} Punkte",
      context.side, ld, lt, k, counted));
  side.q = static_cast<double>(k) - 1.0;
  return {};
}

// Turns each finger cluster about its root so that its long axis runs along the finger's bone, and
// scales its thickness by the factor scale_hands used for the length.
FitStepResult turn_fingers(FitContext& context) {
  FitModel& model = context.model;
  HandSide& side = model.hand_side;
  side.clusters.reset();
  if (!side.adjusted) return {};
  const auto hand = find_hand_model(model.bones, model.bone_positions, context.side);
  // All segments are required because the finger's bone is found by index; with a finger missing,
  // 2 * finger + 1 would point at another one.
  if (!hand || hand->segments.size() != kHandSegments) return {};
  const ArmFrame& f = *side.frame;
  const float palm = std::max(std::abs(hand->knuckle_centre.x - hand->hand.x), 1.0f);
  const float blend = std::max(0.15f * palm, 0.5f);
  // The clusters are keyed by these positions. They are kept because the points move below and
  // shift_finger_row still has to find their clusters.
  side.snapshot = positions_of(model.points);
  side.clusters = assign_finger_clusters(side.snapshot, model.triangles, hand->segments, f.s, palm,
                                         std::abs(hand->knuckle_centre.x));
  if (!side.clusters) return {};
  const FingerClusters& clusters = *side.clusters;
  const float tau = clusters.threshold;
  const double q = side.q;

  std::vector<std::string> items;
  for (std::uint64_t c = 0; c < clusters.fingers.size(); ++c) {
    const std::uint64_t finger = clusters.fingers[c];
    // Clusters assigned to Finger0 are not turned.
    if (finger == 0) continue;
    std::vector<Vec3> members;
    PositionMap seen;
    for (const Vec3 p : side.snapshot) {
      const auto found = clusters.cluster_of_position.find(PositionKey::of(p));
      // Vertices sharing a position count once; otherwise duplicates would pull the mean and the
      // axis towards themselves.
      if (found != clusters.cluster_of_position.end() && found->second == c && seen.try_emplace(PositionKey::of(p), 0).second) {
        members.push_back(p);
      }
    }
    const double s = f.s;
    auto [mean, v] = cluster_axis(members, s);
    // A cluster whose axis runs mostly across the arm gives no usable finger direction. The test
    // also keeps the division by v.x below from blowing up.
    if (std::abs(v.x) < 0.3) continue;
    // The axis has no natural sign; it is made to point outwards so that the angle to the bone is
    // the small one.
    if (v.x * s < 0.0) v = v * -1.0;
    const FingerSegment& base = hand->segments[2 * finger + 1];
    const D3 bone = to_d3(base.end - base.start);
    const D3 beta = bone * (1.0 / std::max(length(bone), 0.000001));
    const D3 turn_axis_raw = cross(v, beta);
    const double turn_length = length(turn_axis_raw);
    // For parallel directions the cross product vanishes and gives no axis; any unit vector will
    // do, as the angle is then close to 0, or close to 180 degrees and dropped below.
    const D3 k = turn_length > 1e-9 ? turn_axis_raw * (1.0 / turn_length) : D3{0, 0, 1};
    double phi = std::atan2(turn_length, dot(v, beta));
    // Above 40 degrees the match is not believed and the finger is not turned, though the change
    // in thickness still applies.
    if (phi > 0.6981317007977318) phi = 0.0;
    // The point of the cluster's axis at h = tau, where the fingers begin. Turning about it keeps
    // the root in place while the tip swings.
    const D3 pivot = mean + v * ((static_cast<double>(tau) * s - mean.x) / v.x);
    for (SkinVertex& p : model.points) {
      const auto found = clusters.cluster_of_position.find(PositionKey::of(position_of(p)));
      if (found == clusters.cluster_of_position.end() || found->second != c) continue;
      const float w = std::clamp((f.s * p.x - tau) / blend, 0.0f, 1.0f);
      const float sigma = smooth(w);
      if (sigma < 0.000001f) continue;
      const D3 e = to_d3(position_of(p)) - pivot;
      const D3 along = v * dot(v, e);
      // Only the part across the axis is scaled. With k = 0.818, q is -0.182, so the finger ends
      // up thinner by the same factor that shortened it.
      const D3 widened = along + (e - along) * (1.0 + sigma * q);
      const auto turn = turn_about(k, sigma * phi);
      const D3 moved = pivot + apply(turn, widened);
      p.x = static_cast<float>(moved.x);
      p.y = static_cast<float>(moved.y);
      p.z = static_cast<float>(moved.z);
      std::array<float, 9> turn32{};
      for (std::size_t i = 0; i < 9; ++i) turn32[i] = static_cast<float>(turn[i]);
      turn_point_vectors(p, turn32);
    }
    items.push_back(fmt::format("Roehre {} an Finger{} um {:.1f} Grad", c + 1, finger, phi * 57.29577951308232));
  }
  if (!items.empty()) {
    context.push_report(fmt::format("  Hand {}: Finger laengs ihrer Knochen gedreht ab x {:.1f} ({})", context.side,
                                    tau, fmt::join(items, "; ")));
  }
  return {};
}

// Measures how far the turned fingers still lie beside their bones and moves the whole hand by the
// average, fading in from the wrist.
FitStepResult shift_finger_row(FitContext& context) {
  FitModel& model = context.model;
  const HandSide& side = model.hand_side;
  if (!side.clusters) return {};
  const FingerClusters& clusters = *side.clusters;
  const ArmFrame& f = *side.frame;
  const auto hand = find_hand_model(model.bones, model.bone_positions, context.side);
  if (!hand) return {};

  std::vector<D3> sums(clusters.fingers.size());
  std::vector<std::uint64_t> counts(clusters.fingers.size(), 0);
  PositionMap seen;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    // Clusters are looked up by the position before the turn, while the sums use the present one.
    // This holds only while no step between the two adds, removes or reorders points.
    const PositionKey key = PositionKey::of(side.snapshot[i]);
    const auto found = clusters.cluster_of_position.find(key);
    if (found == clusters.cluster_of_position.end() || !seen.try_emplace(key, 0).second) continue;
    sums[found->second] = sums[found->second] + to_d3(position_of(model.points[i]));
    ++counts[found->second];
  }
  std::array<D3, 4> bins{};
  std::array<std::uint64_t, 4> bin_counts{};
  for (std::size_t c = 0; c < clusters.fingers.size(); ++c) {
    const std::uint64_t finger = clusters.fingers[c];
    if (finger == 0 || counts[c] == 0) continue;
    const D3 centre = sums[c] * (1.0 / static_cast<double>(counts[c]));
    const FingerSegment& base = hand->segments[2 * finger + 1];
    const D3 a = to_d3(base.start);
    const D3 ab = to_d3(base.end) - a;
    // The nearest point on the bone's endless line, without a clamp to its ends, so a finger that
    // is merely too long or too short causes no sideways offset.
    const double t = dot(centre - a, ab) / std::max(dot(ab, ab), 1e-9);
    bins[finger] = bins[finger] + (centre - (a + ab * t));
    ++bin_counts[finger];
  }
  D3 mean_offset;
  std::uint64_t fingers = 0;
  for (std::size_t j = 1; j < 4; ++j) {
    if (bin_counts[j] == 0) continue;
    // Averaged per finger first and over the fingers afterwards, so a finger made of two clusters
    // weighs no more than one made of a single cluster.
    mean_offset = mean_offset + bins[j] * (1.0 / static_cast<double>(bin_counts[j]));
    ++fingers;
  }
  if (fingers == 0) return {};
  mean_offset = mean_offset * (1.0 / static_cast<double>(fingers));
  // The x part is ignored, as the shift below acts on y and z alone; up to 0.3 the row counts as
  // lying on its bones.
  if (std::sqrt(mean_offset.y * mean_offset.y + mean_offset.z * mean_offset.z) <= 0.3) return {};
  const float my = static_cast<float>(mean_offset.y);
  const float mz = static_cast<float>(mean_offset.z);
  // The shift reaches its full size where the fingers begin. The minimum of 1 prevents a division
  // by zero when that lies at the wrist.
  const float ramp = std::max(clusters.threshold - f.wrist, 1.0f);
  std::uint64_t counted = 0;
  for (SkinVertex& p : model.points) {
    const float h = f.s * p.x;
    if (!(h > f.wrist && p.z >= f.z_f)) continue;
    const float sigma = smooth(std::clamp((h - f.wrist) / ramp, 0.0f, 1.0f));
    p.y = p.y - sigma * my;
    p.z = p.z - sigma * mz;
    ++counted;
  }
  context.push_report(fmt::format(
      "  Hand {}: Fingerreihe lag ({:+.2f} / {:+.2f}) neben der Knochenreihe, {} Punkte von der Handwurzel an "
      "nachgezogen",
      context.side, my, mz, counted));
  return {};
}

}  // namespace bs
