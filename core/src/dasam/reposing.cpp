/*
 * Finds the bones that stand differently in a reference skeleton and the target skeleton, then
 * carries the skin points along with them. compare_skeletons needs the target's bones and
 * transforms in the model and fills differing_bones, which repose_skin turns into one motion per
 * bone, so it has to run first. A point takes its weights from the nearest spot on the reference
 * surface, not from its own slots. Without a reference mesh both steps succeed and change nothing.
 */
#include "dasam/reposing.h"

#include <array>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "dasam/target_surface.h"
#include "dasam/triangle_grid.h"
#include "skelett/bones.h"

namespace bs {

namespace {

constexpr float kLeastShareOfMovedBones = 0.0001f;
constexpr float kLeastMove = 0.00001f;

using Matrix = std::array<float, 9>;  // row-major
constexpr Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// The mesh frame is the skeleton's world frame with x and y negated.
constexpr std::array<float, 3> kMirror{-1, -1, 1};

Vec3 vec(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
// Mirroring twice gives the point back, so this one function converts in both directions between
// mesh and skeleton frame.
Vec3 mirrored(Vec3 p) { return {-p.x, -p.y, p.z}; }

Vec3 times(const Matrix& m, Vec3 v) {
  return {m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
          m[6] * v.x + m[7] * v.y + m[8] * v.z};
}

// The rotation of a unit quaternion as a matrix: its columns are the turned axes.
Matrix rotation_matrix(const Quaternion& q) {
  Matrix m{};
  for (std::size_t c = 0; c < 3; ++c) {
    std::array<float, 3> axis{};
    axis[c] = 1.0f;
    const std::array<float, 3> turned = quaternion_turn(q, axis);
    for (std::size_t r = 0; r < 3; ++r) m[3 * r + c] = turned[r];
  }
  return m;
}

// How one differing bone carries a point from the reference pose to the target pose:
// T(p) = S (R (S p - t_ref) + t_tgt), whose linear part in the mesh frame is S R S.
struct BoneMotion {
  Matrix rotation{};
  Matrix linear{};
  Vec3 from{};
  Vec3 to{};

  // Example without a turn, from.x 0.03 and to.x 0: mesh x 1 becomes -1, then -1.03, and mirrors
  // back to 1.03.
  Vec3 apply(Vec3 p) const { return mirrored(times(rotation, mirrored(p) - from) + to); }
};

BoneMotion motion_of(const DifferingBone& bone) {
  BoneMotion motion;
  // The conjugate cancels the reference's own turn, so equal rotations leave the identity and only
  // the shift from one position to the other remains.
  motion.rotation =
      rotation_matrix(quaternion_product(bone.target.rotation, quaternion_conjugate(bone.reference.rotation)));
  for (std::size_t r = 0; r < 3; ++r) {
    // The signs cancel except where exactly one of row and column is z, so only entries 2, 5, 6
    // and 7 flip; a turn about z stays as it is.
    for (std::size_t c = 0; c < 3; ++c) motion.linear[3 * r + c] = kMirror[r] * motion.rotation[3 * r + c] * kMirror[c];
  }
  motion.from = vec(bone.reference.position);
  motion.to = vec(bone.target.position);
  return motion;
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  const float dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float quaternion_dot(const Quaternion& a, const Quaternion& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The lowest and highest x, y, z of the points added; all zero while none was added.
struct Range {
  bool any = false;
  Vec3 low{};
  Vec3 high{};

  void add(Vec3 p) {
    if (!any) {
      // The first point sets both ends; starting from the zeros would pull 0 into every range.
      low = high = p;
      any = true;
      return;
    }
    low = {std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z)};
    high = {std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z)};
  }
};

std::string surface_fault_text(const SurfaceFault& fault) {
  if (fault.kind == SurfaceFault::Kind::damaged_strip) return fmt::format("Bezugsmodell: {}", fault.text);
  return "das Bezugsmodell hat keine lesbare Flaeche";
}

}  // namespace

FitStepResult compare_skeletons(FitContext& context) {
  FitModel& model = context.model;
  if (!context.inputs.reference_mesh) return {};
  model.reference_bones = read_skeleton_bones(*context.inputs.reference_mesh, context.inputs.target_package->names);
  model.reference_transforms = bone_world_transforms(model.reference_bones);
  // One entry per reference bone, in that order, because repose_skin looks it up by the bone
  // numbers of the reference's binding. Bones skipped below keep their default entry and count as
  // standing still.
  model.differing_bones.assign(model.reference_bones.size(), {});
  model.differing_count = 0;
  model.largest_difference = 0.0f;
  for (std::size_t i = 0; i < model.reference_bones.size(); ++i) {
    const std::string& name = model.reference_bones[i].name;
    // The face rig moves with expressions; its bones say nothing about the pose.
    if (name.starts_with("BF ")) continue;
    std::size_t j = 0;
    while (j < model.bones.size() && model.bones[j].name != name) ++j;
    if (j == model.bones.size()) continue;
    const BoneTransform& reference = model.reference_transforms[i];
    const BoneTransform& target = model.bone_transforms[j];
    const float apart = distance(reference.position, target.position);
    // q and -q are the same rotation, hence the absolute value. The dot product is the cosine of
    // half the angle between the two, so 0.99999 allows a turn of about half a degree.
    const bool differs =
        apart > kBoneMoveTolerance || std::fabs(quaternion_dot(reference.rotation, target.rotation)) < kTurnTolerance;
    if (!differs) continue;
    model.differing_bones[i] = {true, reference, target};
    ++model.differing_count;
    if (apart > model.largest_difference) model.largest_difference = apart;
  }
  return {};
}

FitStepResult repose_skin(FitContext& context) {
  FitModel& model = context.model;
  if (!context.inputs.reference_mesh) return {};
  auto surface = read_mesh_surface(*context.inputs.reference_mesh, *context.inputs.target_package, StripRule::reference);
  if (!surface) return std::unexpected(surface_fault_text(surface.error()));
  auto grid = build_triangle_grid(surface->triangles, surface->vertices);
  if (!grid) return std::unexpected(grid.error());

  std::vector<std::optional<BoneMotion>> motions(model.differing_bones.size());
  for (std::size_t b = 0; b < motions.size(); ++b) {
    if (model.differing_bones[b].differs) motions[b] = motion_of(model.differing_bones[b]);
  }
  // Null means that the bone stays put or that its number lies beyond the table; callers treat
  // both as no motion.
  auto motion = [&](std::uint8_t bone) -> const BoneMotion* {
    return bone < motions.size() && motions[bone] ? &*motions[bone] : nullptr;
  };

  std::uint64_t moved = 0;
  float farthest = 0.0f;
  Range range;
  std::vector<std::uint32_t> scratch;
  for (SkinVertex& point : model.points) {
    const Vec3 p = position_of(point);
    const NearestSurface hit = nearest_surface(*grid, surface->triangles, surface->vertices, p, scratch);
    OrderedWeights weights;
    blend_corner_bindings(surface->triangles[hit.triangle], hit.weights, surface->bound.bindings, weights);
    float total = 0.0f;
    for (const auto& [bone, weight] : weights) total += weight;
    // Written as a negation so that a NaN total is skipped as well as zero, before the weights are
    // divided by it.
    if (!(total > 0.0f)) continue;
    const WeightShares shares = drain_relative_weights(std::move(weights), total);

    float moving = 0.0f;
    for (const WeightShare& share : shares) {
      if (motion(share.bone)) moving += share.share;
    }
    if (!(moving > kLeastShareOfMovedBones)) continue;

    Vec3 target{};
    Matrix linear{};
    for (const WeightShare& share : shares) {
      const BoneMotion* m = motion(share.bone);
      // Bones without a motion contribute the point itself, which keeps the shares adding up to a
      // whole position. With half the weight on a bone shifted by 0.03, the point moves 0.015.
      target = target + (m ? m->apply(p) : p) * share.share;
      const Matrix& part = m ? m->linear : kIdentity;
      for (std::size_t k = 0; k < 9; ++k) linear[k] += share.share * part[k];
    }
    const float move = length(target - p);
    // Such a point keeps its packed vectors too and is not counted as moved.
    if (move < kLeastMove) continue;
    // Directions take only the blended linear part, never the shift.
    point.packed1 = turn_packed_vector(point.packed1, linear);
    point.packed2 = turn_packed_vector(point.packed2, linear);
    point.normal = turn_packed_vector(point.normal, linear);
    point.x = target.x;
    point.y = target.y;
    point.z = target.z;
    ++moved;
    if (move > farthest) farthest = move;
    range.add(target);
  }
  // This line is pushed even when no point moved; the ranges then read 0.0.
  context.push_report(fmt::format(
      "  Haut auf das Skelett des Ziels gelegt: {} Knochen stehen anders als im Bezugsmodell (bis {:.2f}), {} Punkte "
      "gewandert (bis {:.2f}), bei x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z {:.1f}..{:.1f}",
      model.differing_count, model.largest_difference, moved, farthest, range.low.x, range.high.x, range.low.y,
      range.high.y, range.low.z, range.high.z));
  return {};
}

}  // namespace bs
