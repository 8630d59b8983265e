/*
 * Finds eyeballs among the donor's points and binds them to the target's eye bones. fit_eyes
 * groups the points that hang wholly on one donor bone and keeps groups that are unshared, large
 * enough, compact and close to an eye bone. bind_eyeball then splits each one by angle into an
 * iris cap on the eye bone, a mixed ring and a rest on the parent bone. It also takes the eye bone
 * off skin that lies farther out than the target itself mixes it. The marks it sets in
 * eyeball_marks protect finished eyeballs from that last pass. fit_sphere and hand_over_weight are
 * the exported helpers that this work rests on.
 */
#include "dasam/eyes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "vektor/vec3.h"

namespace bs {

namespace {

constexpr std::size_t kSmallestEyeball = 8;
constexpr float kLargestEyeballExtent = 8.0f;
constexpr float kFarthestEyeBone = 2.0f;
constexpr std::size_t kFewestRigidEyeVertices = 4;
// Floor for lengths used as divisors, so that a zero vector gives 0 and not NaN.
constexpr float kShortLength = 0.000001f;
constexpr float kDegreesPerRadian = 57.29578f;

Vec3 as_vec(const std::array<float, 3>& p) { return {p[0], p[1], p[2]}; }

// Needs at least one point, otherwise it divides by zero. fit_eyes ensures this through its
// minimum sizes of 8 donor points and 4 target vertices.
Vec3 mean_of(std::span<const Vec3> points) {
  Vec3 sum;
  for (const Vec3& p : points) sum = sum + p;
  return sum / static_cast<float>(points.size());
}

// The angle between p - apex and the unit axis, in radians.
float angle_from_axis(Vec3 p, Vec3 apex, Vec3 axis) {
  const Vec3 d = p - apex;
  const float cosine = dot(d, axis) / std::max(length(d), kShortLength);
  // Rounding can push the cosine slightly past 1, where acos returns NaN. A point at the apex
  // itself has cosine 0 and counts as 90 degrees off the axis.
  return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}

// The apex is the centre of the sphere through the points; where no sphere can be fitted, as with
// flat points, their mean takes its place.
Vec3 apex_of(std::span<const Vec3> points) {
  std::vector<std::array<float, 3>> raw;
  raw.reserve(points.size());
  for (const Vec3& p : points) raw.push_back({p.x, p.y, p.z});
  if (const auto sphere = fit_sphere(raw)) return as_vec(sphere->centre);
  return mean_of(points);
}

// Donor points bound wholly (one slot of 255) to one donor bone, by bone; and the donor bones
// that take part in some mixed binding.
struct DonorGroups {
  std::map<std::uint8_t, std::vector<std::uint32_t>> rigid;
  std::set<std::uint8_t> shared;
};

DonorGroups donor_groups(std::span<const SkinVertex> points) {
  DonorGroups groups;
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    const SkinVertex& p = points[i];
    const auto used = std::count_if(p.weights.begin(), p.weights.end(), [](std::uint8_t w) { return w != 0; });
    const auto slot = std::find_if(p.weights.begin(), p.weights.end(), [](std::uint8_t w) { return w != 0; });
    // The count is tested first because slot is the end iterator when all weights are 0. A single
    // slot below 255 is not rigid and makes its bone a shared one.
    if (used == 1 && *slot == 255) {
      groups.rigid[p.bones[static_cast<std::size_t>(slot - p.weights.begin())]].push_back(i);
      continue;
    }
    for (std::size_t s = 0; s < 4; ++s) {
      if (p.weights[s] != 0) groups.shared.insert(p.bones[s]);
    }
  }
  return groups;
}

bool fits_in_eyeball_box(std::span<const Vec3> points) {
  Vec3 low = points.front();
  Vec3 high = points.front();
  for (const Vec3& p : points) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
  return std::max({high.x - low.x, high.y - low.y, high.z - low.z}) <= kLargestEyeballExtent;
}

// The target's vertices bound wholly to the eye bone, and the farthest distance from the bone
// of a vertex that it moves only partly.
struct EyeZone {
  std::vector<Vec3> rigid;
  float mixing_distance = 0;
};

EyeZone target_eye_zone(const FitModel& model, std::uint8_t eye, Vec3 eye_at) {
  EyeZone zone;
  const InfluenceList rigid{{eye, 255}};
  for (std::size_t s = 0; s < model.sections.size(); ++s) {
    for (const std::uint16_t v : model.section_vertices[s]) {
      const SkinVertex& vertex = model.target_vertices[v];
      // Vertex bytes are slots of the section's palette, so the same byte can mean different bones
      // in two sections and has to be resolved per section.
      const InfluenceList binding = bone_weights_of_vertex(vertex, model.sections[s].palette);
      if (binding == rigid) {
        zone.rigid.push_back(position_of(vertex));
      } else if (std::any_of(binding.begin(), binding.end(), [eye](const Influence& e) { return e.bone == eye; })) {
        // Stays 0 when no vertex mixes the eye bone; then all skin away from the bone's own
        // position loses it.
        zone.mixing_distance = std::max(zone.mixing_distance, length(position_of(vertex) - eye_at));
      }
    }
  }
  return zone;
}

struct EyeBone {
  std::uint8_t bone = 0;
  Vec3 at;
};

std::vector<EyeBone> eye_bones(const FitModel& model) {
  std::vector<EyeBone> eyes;
  // Bone numbers are kept in one byte, hence the limit of 256. The blank in the suffix keeps out
  // names that merely end in the same letters.
  for (std::size_t b = 0; b < model.bones.size() && b < model.bone_positions.size() && b < 256; ++b) {
    if (std::string_view(model.bones[b].name).ends_with(" Eye")) {
      eyes.push_back({static_cast<std::uint8_t>(b), as_vec(model.bone_positions[b])});
    }
  }
  return eyes;
}

// Binds one matched eyeball and frees the skin beyond its mixing distance.
void bind_eyeball(FitContext& context, std::span<const std::uint32_t> group, std::span<const Vec3> positions,
                  const EyeBone& eye, const EyeZone& zone) {
  FitModel& model = context.model;
  const std::uint8_t parent = static_cast<std::uint8_t>(model.bones[eye.bone].parent);

  const Vec3 towards = mean_of(zone.rigid) - eye.at;
  const Vec3 axis = towards / std::max(length(towards), kShortLength);
  const Vec3 target_apex = apex_of(zone.rigid);
  float cone = 0;
  // The cone is just wide enough to hold every target vertex that is wholly on the eye bone.
  for (const Vec3& v : zone.rigid) cone = std::max(cone, angle_from_axis(v, target_apex, axis));
  const Vec3 donor_apex = apex_of(positions);

  std::vector<std::uint8_t> in_group(model.points.size(), 0);
  std::vector<std::uint8_t> cap(model.points.size(), 0);
  for (std::size_t k = 0; k < group.size(); ++k) {
    model.eyeball_marks[group[k]] = 1;
    in_group[group[k]] = 1;
    // Measured from the donor's own apex but along the target's axis. Comparing angles and not
    // distances lets the two eyeballs differ in size and position.
    cap[group[k]] = angle_from_axis(positions[k], donor_apex, axis) <= cone ? 1 : 0;
  }
  std::vector<std::uint8_t> ring(model.points.size(), 0);
  for (const HautTriangle& t : model.triangles) {
    const std::array<std::uint16_t, 3>& c = t.corners;
    // Only triangles wholly inside the group count, so the ring cannot spread onto skin that
    // touches the eyeball.
    if (!in_group[c[0]] || !in_group[c[1]] || !in_group[c[2]]) continue;
    for (std::size_t e = 0; e < 3; ++e) {
      const std::uint16_t from = c[e];
      const std::uint16_t to = c[(e + 1) % 3];
      // Both directions are tested because the edge may be listed either way round. The ring is
      // always the outer end, so cap points stay wholly on the eye bone.
      if (cap[from] && !cap[to]) ring[to] = 1;
      if (cap[to] && !cap[from]) ring[from] = 1;
    }
  }

  std::uint64_t cap_count = 0;
  std::uint64_t ring_count = 0;
  for (const std::uint32_t i : group) {
    if (cap[i]) {
      model.binding[i] = {{eye.bone, 255}};
      ++cap_count;
    } else if (ring[i]) {
      model.binding[i] = {{eye.bone, 128}, {parent, 127}};
      ++ring_count;
    } else {
      model.binding[i] = {{parent, 255}};
    }
  }

  std::uint64_t freed = 0;
  const auto is_eye = [&eye](std::uint8_t bone) { return bone == eye.bone; };
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    // An eyeball matched later is not marked yet and may be changed here, but its own binding
    // overwrites all its lists afterwards.
    if (model.eyeball_marks[i]) continue;
    InfluenceList& list = model.binding[i];
    if (std::none_of(list.begin(), list.end(), [&](const Influence& e) { return is_eye(e.bone); })) continue;
    if (!(length(position_of(model.points[i]) - eye.at) > zone.mixing_distance)) continue;
    hand_over_weight(list, is_eye, parent);
    ++freed;
  }

  context.push_report(fmt::format(
      "  Augapfel ({} Punkte) an Knochen {} ({}): Iriskappe {} Punkte im {:.0f}-Grad-Kegel, Mischring {}, Rest am "
      "Kopf {}; {} Hautpunkte jenseits {:.2f} umgehaengt",
      group.size(), eye.bone, model.bones[eye.bone].name, cap_count, cone * kDegreesPerRadian, ring_count, parent,
      freed, zone.mixing_distance));
}

}  // namespace

// Least squares on the linear form |p|² = 2 c·p + (r² - |c|²), with the centre c and the bracket
// as four unknowns; m holds the 4x4 normal equations and their right side. Gives nothing for fewer
// than four points or when they fix no sphere.
std::optional<Sphere> fit_sphere(std::span<const std::array<float, 3>> points) {
  if (points.size() < 4) return std::nullopt;
  std::array<std::array<double, 5>, 4> m{};
  for (const auto& p : points) {
    const float s32 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    const std::array<double, 4> a{2.0 * p[0], 2.0 * p[1], 2.0 * p[2], 1.0};
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t c = 0; c < 4; ++c) m[r][c] += a[r] * a[c];
      m[r][4] += a[r] * static_cast<double>(s32);
    }
  }
  for (std::size_t j = 0; j < 4; ++j) {
    std::size_t pivot = j;
    for (std::size_t r = j; r < 4; ++r) {
      if (std::fabs(m[r][j]) >= std::fabs(m[pivot][j])) pivot = r;  // the last of equal magnitudes
    }
    std::swap(m[j], m[pivot]);
    // Points in one plane leave a column without a usable pivot, since many spheres pass through
    // them.
    if (std::fabs(m[j][j]) < 1e-9) return std::nullopt;
    // The column is cleared above the pivot as well as below, so each unknown is a plain division
    // at the end.
    for (std::size_t i = 0; i < 4; ++i) {
      if (i == j) continue;
      const double factor = m[i][j] / m[j][j];
      for (std::size_t c = 0; c < 5; ++c) m[i][c] -= factor * m[j][c];
    }
  }
  std::array<double, 4> x{};
  for (std::size_t i = 0; i < 4; ++i) x[i] = m[i][4] / m[i][i];
  // Undoes the bracket: centre (1, 0, 0) and radius 2 give x[3] = 4 - 1 = 3, and 1 + 3 returns r²
  // = 4. The negated test below also turns away NaN.
  const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3];
  if (!(r2 > 0.0) || !std::isfinite(r2)) return std::nullopt;

  Sphere sphere;
  sphere.centre = {static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2])};
  sphere.radius = static_cast<float>(std::sqrt(r2));
  for (const auto& p : points) {
    const float residual = std::fabs(length(as_vec(p) - as_vec(sphere.centre)) - sphere.radius);
    if (residual > sphere.largest_residual) sphere.largest_residual = residual;  // NaN never wins
  }
  return sphere;
}

// Removes the entries whose bone satisfies moves and returns their summed weight. The sum goes to
// the heaviest entry left, or to fallback when none is left. With no match the sum is 0 and a
// filled list stays as it was, while an empty one becomes {fallback, 0}.
std::uint16_t hand_over_weight(InfluenceList& list, const std::function<bool(std::uint8_t bone)>& moves,
                               std::uint8_t fallback) {
  std::uint16_t moved = 0;
  std::erase_if(list, [&](const Influence& entry) {
    if (!moves(entry.bone)) return false;
    moved = static_cast<std::uint16_t>(moved + entry.weight);
    return true;
  });
  if (list.empty()) {
    list = {{fallback, moved}};
    return moved;
  }
  auto heaviest = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    // With >= the last of equal weights wins: after 200 is removed, {1, 30}, {0, 30} becomes {1,
    // 30}, {0, 230}.
    if (it->weight >= heaviest->weight) heaviest = it;
  }
  // Added in 32 bits and capped at 255, so a list that sums to more than 255 cannot push one entry
  // past a full weight.
  heaviest->weight = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{heaviest->weight} + moved, 255));
  return moved;
}

FitStepResult fit_eyes(FitContext& context) {
  FitModel& model = context.model;
  // Has to come before the loop, as bind_eyeball writes and reads these marks by point index.
  model.eyeball_marks.assign(model.points.size(), 0);
  const DonorGroups groups = donor_groups(model.points);
  const std::vector<EyeBone> eyes = eye_bones(model);
  // Groups go in ascending donor bone number, which fixes the order of the report lines.
  for (const auto& [donor_bone, group] : groups.rigid) {
    // A bone that also appears in a mixed binding moves skin as well, so its rigid points are not
    // taken for a separate eyeball.
    if (groups.shared.contains(donor_bone) || group.size() < kSmallestEyeball || eyes.empty()) continue;
    std::vector<Vec3> positions;
    positions.reserve(group.size());
    for (const std::uint32_t i : group) positions.push_back(position_of(model.points[i]));
    if (!fits_in_eyeball_box(positions)) continue;

    const Vec3 centre = mean_of(positions);
    const EyeBone* nearest = &eyes.front();
    for (const EyeBone& eye : eyes) {
      if (length(eye.at - centre) < length(nearest->at - centre)) nearest = &eye;
    }
    if (length(nearest->at - centre) > kFarthestEyeBone) continue;

    const EyeZone zone = target_eye_zone(model, nearest->bone, nearest->at);
    // Too few rigid vertices would give no dependable axis or cone, so the group keeps its
    // inherited lists.
    if (zone.rigid.size() < kFewestRigidEyeVertices) continue;
    bind_eyeball(context, group, positions, *nearest, zone);
  }
  return {};
}

}  // namespace bs
