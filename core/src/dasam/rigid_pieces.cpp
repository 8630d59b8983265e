#include "dasam/rigid_pieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "dasam/fit_env.h"
#include "dasam/place_smoothing.h"
#include "dasam/point_marks.h"
#include "dasam/weight_steps.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr float kRigidShare = 0.95f;
constexpr float kShortestPair = 0.001f;
constexpr float kNearCell = 1.2f;  // the near-pair grid's cell edge and the longest near pair
constexpr float kHeadLiftMargin = 0.15f;
constexpr float kSmallHeadShare = 0.0001f;
constexpr float kSmallestRest = 0.000001f;
constexpr float kAllowedStepSlack = 0.1f;
constexpr float kHolsterStart = -17.5f;  // x where the holster shell begins to move out
constexpr float kHolsterRamp = 3.5f;     // x distance over which it reaches its full offset
constexpr float kHolsterTop = 6.0f;      // no point above this z moves

constexpr std::array<std::array<std::size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {2, 0}}};

// "B Head", "B Neck" and every bone of the face rig (a name of two bytes or more beginning "BF").
BoneFlags head_bones(const FitModel& model) {
  BoneFlags head{};
  for (std::size_t b = 0; b < model.bones.size() && b < head.size(); ++b) {
    const std::string_view name = model.bones[b].name;
    head[b] = name == "B Head" || name == "B Neck" || name.starts_with("BF");
  }
  return head;
}

std::uint32_t donor_weight_sum(const SkinVertex& point) {
  std::uint32_t sum = 0;
  for (const std::uint8_t w : point.weights) sum += w;
  return sum;
}

// The share of the list's total on head bones; 0 for a total of 0.
float head_share(const InfluenceList& list, const BoneFlags& head) {
  std::uint32_t total = 0;
  std::uint32_t on_head = 0;
  for (const Influence& entry : list) {
    total += entry.weight;
    if (head[entry.bone]) on_head += entry.weight;
  }
  return total == 0 ? 0.0f : static_cast<float>(on_head) / static_cast<float>(total);
}

// Each place's relative list: that of its first point whose list has a total above 0.
std::vector<WeightShares> place_lists(const FitModel& model, const Places& places) {
  std::vector<WeightShares> lists(places.positions.size());
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    WeightShares& list = lists[places.of_point[i]];
    if (!list.empty()) continue;
    const std::uint32_t total = influence_total(model.binding[i]);
    if (total > 0) list = relative_u16_weights(model.binding[i], static_cast<float>(total));
  }
  return lists;
}

// Rigid places: every point's dominant donor slot carries at least 0.95 of its donor weight,
// the same donor bone at every point of the place; a point without donor weight spoils its
// place for good. Each place's donor list comes from its first point with donor weight.
void classify_rigid(const FitModel& model, SeamPlaces& seam) {
  const std::size_t count = seam.places.positions.size();
  seam.rigid.assign(count, 0);
  seam.rigid_donor_bone.assign(count, 0);
  seam.donor_lists.assign(count, {});
  std::vector<std::uint8_t> met(count, 0);
  std::vector<std::uint8_t> spoilt(count, 0);
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    const std::uint32_t place = seam.places.of_point[i];
    const SkinVertex& point = model.points[i];
    const std::uint32_t sum = donor_weight_sum(point);
    if (sum == 0) {
      seam.rigid[place] = 0;
      spoilt[place] = 1;
      continue;
    }
    if (seam.donor_lists[place].empty()) seam.donor_lists[place] = normalized_influences(point, 0, 4, sum);
    std::uint8_t dominant = point.bones[0];
    float dominant_share = static_cast<float>(point.weights[0]) / static_cast<float>(sum);
    for (std::size_t slot = 1; slot < 4; ++slot) {
      const float share = static_cast<float>(point.weights[slot]) / static_cast<float>(sum);
      if (share > dominant_share) {
        dominant = point.bones[slot];
        dominant_share = share;
      }
    }
    const bool rigid = dominant_share >= kRigidShare;
    if (!met[place]) {
      met[place] = 1;
      seam.rigid[place] = rigid && !spoilt[place];
      seam.rigid_donor_bone[place] = dominant;
    } else if (!rigid || dominant != seam.rigid_donor_bone[place]) {
      seam.rigid[place] = 0;
    }
  }
}

// Fixed places: an eyeball point, or a point with weight on a goggle bone.
std::vector<std::uint8_t> fixed_places(const FitModel& model, const Places& places) {
  const BoneFlags goggles = goggle_bone_flags(model.bones);
  std::vector<std::uint8_t> fixed(places.positions.size(), 0);
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    if (is_eyeball_point(model, i) || (i < model.binding.size() && weighs_on(model.binding[i], goggles))) {
      fixed[places.of_point[i]] = 1;
    }
  }
  return fixed;
}

// The rigid places and up to `rings` rings of neighbours around them, one ring at a time.
std::vector<std::uint8_t> seam_zone(const FitModel& model, const SeamPlaces& seam, std::uint64_t rings) {
  const std::size_t count = seam.places.positions.size();
  std::vector<std::vector<std::uint32_t>> neighbours(count);
  for (const HautTriangle& triangle : model.triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint32_t a = seam.places.of_point[triangle.corners[from]];
      const std::uint32_t b = seam.places.of_point[triangle.corners[to]];
      if (a == b) continue;
      neighbours[a].push_back(b);
      neighbours[b].push_back(a);
    }
  }
  std::vector<std::uint8_t> zone = seam.rigid;
  std::vector<std::uint32_t> ring;
  for (std::uint64_t r = 0; r < rings; ++r) {
    ring.clear();
    for (std::uint32_t place = 0; place < count; ++place) {
      if (zone[place]) continue;
      if (std::any_of(neighbours[place].begin(), neighbours[place].end(), [&](std::uint32_t n) { return zone[n] != 0; })) {
        ring.push_back(place);
      }
    }
    if (ring.empty()) break;
    for (const std::uint32_t place : ring) zone[place] = 1;
  }
  return zone;
}

std::uint64_t pair_key(std::uint32_t a, std::uint32_t b) {
  return std::uint64_t{std::min(a, b)} << 32 | std::max(a, b);
}

bool pair_before(const PlacePair& x, const PlacePair& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }

// The triangle edges between two places that are not fixed, at least one in the zone, more
// than 0.001 apart; sorted by place pair.
std::vector<PlacePair> edge_pairs(const FitModel& model, const SeamPlaces& seam) {
  std::vector<PlacePair> pairs;
  std::unordered_set<std::uint64_t> met;
  for (const HautTriangle& triangle : model.triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint32_t a = seam.places.of_point[triangle.corners[from]];
      const std::uint32_t b = seam.places.of_point[triangle.corners[to]];
      if (a == b || seam.fixed[a] || seam.fixed[b] || (!seam.zone[a] && !seam.zone[b])) continue;
      if (!met.insert(pair_key(a, b)).second) continue;
      const float d = length(seam.places.positions[b] - seam.places.positions[a]);
      if (d > kShortestPair) pairs.push_back({std::min(a, b), std::max(a, b), d});
    }
  }
  std::sort(pairs.begin(), pairs.end(), pair_before);
  return pairs;
}

// floor(v / 1.2) as a grid coordinate, saturated to the i32 range; NaN gives 0.
std::int64_t near_cell(float v) {
  const float cell = std::floor(v / kNearCell);
  if (std::isnan(cell)) return 0;
  if (cell >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (cell <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(cell);
}

using CellKey = std::array<std::int64_t, 3>;

struct CellKeyHash {
  std::size_t operator()(const CellKey& key) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::int64_t part : key) h = (h ^ static_cast<std::uint64_t>(part)) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

CellKey cell_of(Vec3 p) { return {near_cell(p.x), near_cell(p.y), near_cell(p.z)}; }

// Places of the zone paired with every other place within 1.2 (and at least 0.001) that is
// not fixed and not already an edge pair, found through a grid of 1.2 cells.
std::vector<PlacePair> near_pairs(const SeamPlaces& seam, const std::vector<PlacePair>& edges) {
  const std::vector<Vec3>& positions = seam.places.positions;
  std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> grid;
  for (std::uint32_t place = 0; place < positions.size(); ++place) grid[cell_of(positions[place])].push_back(place);
  std::unordered_set<std::uint64_t> edge_set;
  for (const PlacePair& pair : edges) edge_set.insert(pair_key(pair.a, pair.b));

  std::vector<PlacePair> pairs;
  for (std::uint32_t o = 0; o < positions.size(); ++o) {
    if (!seam.zone[o] || seam.fixed[o]) continue;
    const CellKey own = cell_of(positions[o]);
    for (std::int64_t dx = -1; dx <= 1; ++dx) {
      for (std::int64_t dy = -1; dy <= 1; ++dy) {
        for (std::int64_t dz = -1; dz <= 1; ++dz) {
          const auto cell = grid.find({own[0] + dx, own[1] + dy, own[2] + dz});
          if (cell == grid.end()) continue;
          for (const std::uint32_t p : cell->second) {
            if (p == o || seam.fixed[p]) continue;
            // A lower place of the zone has met this pair from its own side already.
            if (p < o && seam.zone[p]) continue;
            const float d = length(positions[p] - positions[o]);
            if (!(d >= kShortestPair && d <= kNearCell) || edge_set.contains(pair_key(o, p))) continue;
            pairs.push_back({std::min(o, p), std::max(o, p), d});
          }
        }
      }
    }
  }
  std::sort(pairs.begin(), pairs.end(), pair_before);
  return pairs;
}

// Per donor bone the median head share of the points that it weighs (eyeballs left out).
std::map<std::uint8_t, float> median_head_share(const FitModel& model, const BoneFlags& head) {
  std::map<std::uint8_t, std::vector<float>> values;
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    if (model.binding[i].empty() || is_eyeball_point(model, i)) continue;
    const float share = head_share(model.binding[i], head);
    const SkinVertex& point = model.points[i];
    for (std::size_t slot = 0; slot < 4; ++slot) {
      if (point.weights[slot] != 0) values[point.bones[slot]].push_back(share);
    }
  }
  std::map<std::uint8_t, float> medians;
  for (auto& [bone, list] : values) {
    const auto middle = list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2);
    std::nth_element(list.begin(), middle, list.end());
    medians[bone] = *middle;
  }
  return medians;
}

// Raises the head share of points of rigid, not fixed places to 0.15 below their donor bone's
// median where it falls short of that, scaling the other bones down in proportion.
void lift_rigid_heads(FitModel& model, const SeamPlaces& seam) {
  const BoneFlags head = head_bones(model);
  const std::map<std::uint8_t, float> medians = median_head_share(model, head);
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    InfluenceList& list = model.binding[i];
    const std::uint32_t place = seam.places.of_point[i];
    if (list.empty() || is_eyeball_point(model, i) || !seam.rigid[place] || seam.fixed[place]) continue;
    const auto median = medians.find(seam.rigid_donor_bone[place]);
    if (median == medians.end()) continue;
    const float h = head_share(list, head);
    if (h >= median->second - kHeadLiftMargin) continue;
    const float target = std::clamp(median->second - kHeadLiftMargin, 0.0f, 1.0f);
    const std::uint32_t total = influence_total(list);
    if (h <= kSmallHeadShare || total == 0) continue;
    const float w_total = static_cast<float>(total);
    WeightShares shares;
    float sum = 0.0f;
    for (const Influence& entry : list) {
      const float own = static_cast<float>(entry.weight) / w_total;
      const float share = head[entry.bone] ? own * target / h : own * (1.0f - target) / std::max(1.0f - h, kSmallestRest);
      shares.push_back({entry.bone, share});
      sum += share;
    }
    InfluenceList lifted = quantize_relative_weights_u16(std::move(shares), total, std::max(sum, kSmallestRest));
    if (lifted.empty()) continue;
    sort_canonical(lifted);
    list = std::move(lifted);
  }
}

}  // namespace

FitStepResult seams_saum(FitContext& context) {
  FitModel& model = context.model;
  model.binding_before_26 = model.binding;
  SeamPlaces seam;
  seam.places = number_places(model.points);
  classify_rigid(model, seam);
  seam.lists = place_lists(model, seam.places);
  seam.fixed = fixed_places(model, seam.places);
  seam.zone = seam_zone(model, seam, fit_var_count(context.inputs.env, FitVar::saum));
  seam.pairs = edge_pairs(model, seam);
  std::vector<PlacePair> near = near_pairs(seam, seam.pairs);
  seam.pairs.insert(seam.pairs.end(), near.begin(), near.end());
  std::sort(seam.pairs.begin(), seam.pairs.end(), pair_before);
  model.seam_places = std::move(seam);
  return {};
}

FitStepResult smooth_rigid_pieces(FitContext& context) {
  FitModel& model = context.model;
  SeamPlaces& seam = model.seam_places;
  if (seam.places.of_point.size() != model.points.size()) return {};  // step 26 did not run
  lift_rigid_heads(model, seam);
  seam.lists = place_lists(model, seam.places);
  std::vector<SmoothingPair> pairs;
  for (const PlacePair& pair : seam.pairs) {
    pairs.push_back({pair.a, pair.b, weight_step(seam.donor_lists[pair.a], seam.donor_lists[pair.b]) + kAllowedStepSlack});
  }
  const std::vector<std::uint8_t> moved = smooth_place_lists(seam.lists, pairs, fit_var_count(context.inputs.env, FitVar::stueck));
  Box3 box;
  const std::uint64_t rewritten = rewrite_moved_points(model, seam.places.of_point, seam.lists, moved, box);
  if (rewritten > 0) {
    context.push_report(fmt::format(
        "  Stufen im starren Stueck geglaettet: {} Punkte bei x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z {:.1f}..{:.1f}",
        rewritten, box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z));
  }
  return {};
}

FitStepResult holster_shell(FitContext& context) {
  FitModel& model = context.model;
  const float largest_offset = fit_var_number(context.inputs.env, FitVar::holster);
  model.holster_offsets.assign(model.points.size(), 0.0f);
  std::uint64_t moved = 0;
  float largest = 0.0f;
  Box3 box;
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    const SkinVertex& point = model.points[i];
    if (point.x > kHolsterStart || point.z > kHolsterTop) continue;
    const float t = std::clamp((kHolsterStart - point.x) / kHolsterRamp, 0.0f, 1.0f);
    const float s = t * t * (3.0f - 2.0f * t);
    if (s <= 0.0f) continue;
    model.holster_offsets[i] = -(s * largest_offset);
    largest = std::max(largest, s * largest_offset);
    box.widen(position_of(point));
    ++moved;
  }
  if (moved > 0) {
    context.push_report(fmt::format(
        "  Holsterschale nach aussen: {} Punkte, hoechstens {:.2f} bei x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z "
        "{:.1f}..{:.1f}",
        moved, largest, box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z));
  }
  return {};
}

}  // namespace bs
