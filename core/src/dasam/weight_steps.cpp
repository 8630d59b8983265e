/*
 * Evens out bone weights on a donor mesh against what a target skin shows, then sums up how much
 * of the donor hangs on the head. Weight change is measured along triangle edges on the target,
 * carried to donor places through each point's nearest target triangle, and turned into one
 * permitted step per donor edge for the smoothing. Both steps pass their data through the shared
 * FitModel: the first may rewrite its binding, and the second reads whatever binding it then
 * finds. Target binding and nearest triangles must therefore be filled before the first step runs.
 */
#include "dasam/weight_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "dasam/fit_env.h"
#include "dasam/place_smoothing.h"
#include "dasam/places.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr float kShortestTargetEdge = 0.001f;
constexpr float kShortestDonorEdge = 0.001f;  // a donor edge counts only when longer
constexpr float kLargestFloat = std::numeric_limits<float>::max();

constexpr std::array<std::array<std::size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {2, 0}}};

// The pointer leads into `list`, so it holds only while that list is left unchanged; null means
// the bone is absent.
const WeightShare* find_share(const WeightShares& list, std::uint8_t bone) {
  const auto found = std::find_if(list.begin(), list.end(), [bone](const WeightShare& e) { return e.bone == bone; });
  return found == list.end() ? nullptr : &*found;
}

// A donor edge between two places, the lower place first.
struct PlaceEdge {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  float length = 0;
};

// The distinct edges of the donor's triangles between places more than 0.001 apart, sorted by
// their place pair.
std::vector<PlaceEdge> place_edges(std::span<const HautTriangle> triangles, const Places& places) {
  std::vector<PlaceEdge> edges;
  std::unordered_set<std::uint64_t> taken;
  for (const HautTriangle& triangle : triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint32_t p = places.of_point[triangle.corners[from]];
      const std::uint32_t q = places.of_point[triangle.corners[to]];
      if (p == q) continue;
      const std::uint32_t low = std::min(p, q);
      const std::uint32_t high = std::max(p, q);
      // Neighbouring triangles often walk a shared edge in opposite directions. With the lower
      // place in the upper 32 bits, 3 to 5 and 5 to 3 give one key.
      if (!taken.insert(std::uint64_t{low} << 32 | high).second) continue;
      const float apart = length(places.positions[high] - places.positions[low]);
      if (!(apart > kShortestDonorEdge)) continue;
      edges.push_back({low, high, apart});
    }
  }
  // No two edges share both places, so this order is complete and does not depend on the order of
  // the triangles.
  std::sort(edges.begin(), edges.end(),
            [](const PlaceEdge& x, const PlaceEdge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; });
  return edges;
}

}  // namespace

float weight_step(const WeightShares& a, const WeightShares& b) {
  float sum = 0.0f;
  for (const WeightShare& entry : a) {
    const WeightShare* other = find_share(b, entry.bone);
    sum += std::fabs(entry.share - (other ? other->share : 0.0f));
  }
  // Bones found in both lists were counted above, so only those missing from `a` are added. With
  // {1: 1.0} against {1: 0.7, 2: 0.3} the sum is 0.3 + 0.3, and half of it gives a step of 0.3.
  for (const WeightShare& entry : b) {
    if (!find_share(a, entry.bone)) sum += std::fabs(entry.share);
  }
  return 0.5f * sum;
}

std::vector<float> target_steepness(std::span<const TargetTriangle> triangles, std::span<const SkinVertex> vertices,
                                    std::span<const InfluenceList> bindings, bool largest) {
  const std::vector<WeightShares> relative = relative_influence_lists(bindings);
  std::vector<std::vector<float>> values(vertices.size());
  for (const TargetTriangle& triangle : triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint16_t u = triangle.corners[from];
      const std::uint16_t v = triangle.corners[to];
      // Against an empty list a full one would count as a step of 0.5, although the skin shows no
      // such transition.
      if (relative[u].empty() || relative[v].empty()) continue;
      const float apart = length(position_of(vertices[v]) - position_of(vertices[u]));
      // Written so that a NaN length is left out as well.
      if (!(apart >= kShortestTargetEdge)) continue;
      const float value = weight_step(relative[u], relative[v]) / apart;
      values[u].push_back(value);
      values[v].push_back(value);
    }
  }
  std::vector<float> steepness(vertices.size(), 0.0f);
  for (std::size_t v = 0; v < values.size(); ++v) {
    std::vector<float>& list = values[v];
    if (list.empty()) continue;
    if (largest) {
      steepness[v] = *std::max_element(list.begin(), list.end());
      continue;
    }
    // The index stays below the size for any list that is not empty: 1 value gives index 0, 2 give
    // 1, 4 give 3, and 8 give 6, the seventh smallest.
    const auto quartile = list.begin() + static_cast<std::ptrdiff_t>(3 * list.size() / 4);
    std::nth_element(list.begin(), quartile, list.end());
    steepness[v] = *quartile;
  }
  return steepness;
}

FitStepResult steep_steps(FitContext& context) {
  FitModel& model = context.model;
  const EnvLookup& env = context.inputs.env;
  const bool largest = fit_var_text(env, FitVar::steil) == "max";
  const std::uint64_t rounds = fit_var_count(env, FitVar::stufen);
  const std::vector<float> target =
      target_steepness(model.target_triangles, model.target_vertices, model.target_binding, largest);

  // Per place its steepness (the smallest of its points') and the relative list of its first
  // point with a bound weight.
  const Places places = number_places(model.points);
  const std::size_t count = places.positions.size();
  // Starts at the largest float so that the minimum below takes over the first point's value.
  std::vector<float> steepness(count, kLargestFloat);
  std::vector<WeightShares> lists(count);
  std::vector<std::uint8_t> listed(count, 0);
  for (std::size_t i = 0; i < model.points.size(); ++i) {
    const std::uint32_t place = places.of_point[i];
    // A point without a valid nearest triangle stays at 0, and through the minimum its whole place
    // then permits no step.
    float donor = 0.0f;
    if (i < model.nearest_triangle.size() && model.nearest_triangle[i] < model.target_triangles.size()) {
      for (const std::uint16_t c : model.target_triangles[model.nearest_triangle[i]].corners) donor = std::max(donor, target[c]);
    }
    steepness[place] = std::min(steepness[place], donor);
    // Comes after the steepness update, because every point of a place limits it while only one
    // supplies the list.
    if (listed[place] || i >= model.binding.size()) continue;
    float total = 0.0f;
    for (const Influence& entry : model.binding[i]) total += static_cast<float>(entry.weight);
    if (total > 0.0f) {
      lists[place] = relative_u16_weights(model.binding[i], total);
      listed[place] = 1;
    }
  }

  std::vector<SmoothingPair> pairs;
  for (const PlaceEdge& edge : place_edges(model.triangles, places)) {
    // The stricter end decides. At 70/255 per unit, an edge of length 1.0 permits a step of about
    // 0.275, so a donor step of 75/255, about 0.294, is too steep.
    pairs.push_back({edge.a, edge.b, edge.length * std::min(steepness[edge.a], steepness[edge.b])});
  }
  const std::vector<std::uint8_t> moved = smooth_place_lists(lists, pairs, rounds);
  Box3 box;  // the change box
  const std::uint64_t rewritten = rewrite_moved_points(model, places.of_point, lists, moved, box);
  if (rewritten > 0) {
    context.push_report(fmt::format(
        "  Steile Gewichtsstufen auf CTs Strecke gebracht: {} Punkte bei x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z "
        "{:.1f}..{:.1f}",
        rewritten, box.min.x, box.max.x, box.min.y, box.max.y, box.min.z, box.max.z));
  }
  return {};
}

FitStepResult head_pairs(FitContext& context) {
  FitModel& model = context.model;
  std::array<bool, 256> head{};
  for (std::size_t b = 0; b < model.bones.size() && b < head.size(); ++b) {
    // More than one bone may bear either name, and each of them counts; numbers without a bone
    // stay false.
    head[b] = model.bones[b].name == "B Head" || model.bones[b].name == "B Neck";
  }
  std::map<std::uint8_t, std::vector<float>> values;
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    const std::uint32_t total = influence_total(model.binding[i]);
    // Avoids dividing by zero and keeps unbound points out of the medians.
    if (total == 0) continue;
    std::uint32_t on_head = 0;
    for (const Influence& entry : model.binding[i]) {
      if (head[entry.bone]) on_head += entry.weight;
    }
    const float share = static_cast<float>(on_head) / static_cast<float>(total);
    const SkinVertex& own = model.points[i];
    for (std::size_t slot = 0; slot < 4; ++slot) {
      // The key is the donor's own bone, while the share comes from the inherited binding. The
      // size of the slot's weight does not matter, and a bone named in two used slots enters the
      // share twice.
      if (own.weights[slot] != 0) values[own.bones[slot]].push_back(share);
    }
  }
  model.head_share_by_donor_bone.clear();
  for (auto& [bone, list] : values) {
    // For an even count this is the upper of the two middle values: 0.2 and 0.4 give 0.4. A list
    // exists only once a share was pushed, so it is never empty.
    const auto middle = list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2);
    std::nth_element(list.begin(), middle, list.end());
    float share = *middle;
    // Nearly pure bones are snapped to the ends: 0.95 becomes 1 and 0.05 becomes 0, while 0.4
    // stays as measured.
    if (share > 0.9f) share = 1.0f;
    if (share < 0.1f) share = 0.0f;
    model.head_share_by_donor_bone[bone] = share;
  }
  if (fit_var_flag(context.inputs.env, FitVar::paare)) {
    for (const auto& [bone, share] : model.head_share_by_donor_bone) {
      context.diagnostic(fmt::format("KOPFNAH DA Nr{:3} -> {:.2f}", static_cast<unsigned>(bone), share));
    }
  }
  return {};
}

}  // namespace bs
