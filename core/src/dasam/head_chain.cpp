/*
 * Moves head and face weight off the marked chain points and rewrites their bindings in place.
 * head_chain first marks the points and writes the traces, then merges points into places, links
 * places over triangle edges and picks the places that may pass on a binding. A shortest-path
 * search from all those sources at once tells each place where to inherit from. Marks,
 * representatives and sources are settled before the first binding changes, so the result does not
 * depend on the order in which chain points are handled.
 */
#include "dasam/head_chain.h"

#include <algorithm>
#include <limits>
#include <queue>

#include <fmt/format.h>

#include "dasam/bone_sets.h"
#include "dasam/fit_env.h"
#include "geometrie/box3.h"

namespace bs {

namespace {

constexpr double kWideSpread = 12.0;     // chain points: bound only to bones wider than this
constexpr float kFarFromTarget = 2.5f;   // chain points: farther than this from the target
constexpr float kWellFitting = 1.0f;     // sources: at most this far from the target
// Larger than any finite path, so the first path found wins. head_chain also uses it as the start
// value of its minimum distance.
constexpr float kNoPath = std::numeric_limits<float>::max();

constexpr std::array<std::array<std::size_t, 2>, 3> kEdges{{{0, 1}, {1, 2}, {2, 0}}};

// A point without a stored spread counts as 0, which is not above kWideSpread, so it cannot become
// a chain point.
double spread_of(const FitModel& model, std::size_t i) {
  return i < model.point_spread.size() ? model.point_spread[i] : 0.0;
}

// A missing distance reads as 0: such a point is no chain point but does pass as well fitting.
float distance_of(const FitModel& model, std::size_t i) {
  return i < model.nearest_distance.size() ? model.nearest_distance[i] : 0.0f;
}

struct QueueEntry {
  float length = 0;
  std::uint32_t place = 0;
  std::uint32_t source = 0;
};

// Orders the priority queue so that its top is the shortest entry, then the larger place, then
// the larger source.
struct LaterEntry {
  // std::priority_queue keeps on top the entry that ranks below no other, so true here means that
  // a comes out after b.
  bool operator()(const QueueEntry& a, const QueueEntry& b) const {
    if (a.length != b.length) return a.length > b.length;
    if (a.place != b.place) return a.place < b.place;
    return a.source < b.source;
  }
};

// Per place the representative point: of its points that are not eyeball-marked and have a
// binding, the one nearest the target (the lowest number among equally near ones).
std::vector<std::optional<std::uint32_t>> representatives(const FitModel& model, const Places& places) {
  std::vector<std::optional<std::uint32_t>> chosen(places.positions.size());
  for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
    if (eyeball_marked(model, i) || model.binding[i].empty()) continue;
    auto& best = chosen[places.of_point[i]];
    if (!best || distance_of(model, i) < distance_of(model, *best)) best = static_cast<std::uint32_t>(i);
  }
  return chosen;
}

// The ZEUGEN lines of the points in the KETTE_KASTEN box and the KETTE lines of the chain points,
// all before any change.
void trace_points(const FitContext& context, std::span<const std::uint8_t> chain_mark) {
  const FitModel& model = context.model;
  if (const auto box = fit_var_box(context.inputs.env, FitVar::kette_kasten)) {
    const auto& b = *box;
    for (std::size_t i = 0; i < model.points.size() && i < model.binding.size(); ++i) {
      const SkinVertex& p = model.points[i];
      // The box is inclusive on all six sides. Written as a negated conjunction, the test also
      // skips a point with a NaN coordinate.
      if (!(p.x >= b[0] && p.y >= b[1] && p.z >= b[2] && p.x <= b[3] && p.y <= b[4] && p.z <= b[5])) continue;
      context.diagnostic(fmt::format("ZEUGEN ({:5.1f},{:5.1f},{:5.1f}) lokal {:5.1f} dist {:4.1f} {} [{}]", p.x, p.y, p.z,
                                     spread_of(model, i), distance_of(model, i), chain_mark[i] ? "->2f" : "    ",
                                     binding_text(model.binding[i], model.bones, WeightForm::percent)));
    }
  }
  if (fit_var_flag(context.inputs.env, FitVar::kette)) {
    for (std::size_t i = 0; i < chain_mark.size(); ++i) {
      if (!chain_mark[i]) continue;
      const SkinVertex& p = model.points[i];
      context.diagnostic(fmt::format("KETTE ({:.1f},{:.1f},{:.1f}) lokal {:.1f} dist {:.1f} [{}]", p.x, p.y, p.z,
                                     spread_of(model, i), distance_of(model, i),
                                     binding_text(model.binding[i], model.bones, WeightForm::plain)));
    }
  }
}

}  // namespace

std::string binding_text(const InfluenceList& list, std::span<const MeshBone> bones, WeightForm form) {
  std::string text;
  for (const Influence& entry : list) {
    if (!text.empty()) text += ", ";
    text += entry.bone < bones.size() ? bones[entry.bone].name : std::string("?");
    // Maps the byte range to percent: 255 gives 100, and 200 gives 78.4, printed as 78.
    const float scaled = static_cast<float>(entry.weight) / 2.55f;
    switch (form) {
      case WeightForm::percent: text += fmt::format(":{:.0f}%", scaled); break;
      case WeightForm::hundredths: text += fmt::format(":{:.0f}", scaled); break;
      case WeightForm::plain: text += fmt::format(":{}", entry.weight); break;
    }
  }
  return text;
}

std::vector<std::vector<std::uint32_t>> place_neighbours(std::span<const HautTriangle> triangles, const Places& places) {
  std::vector<std::vector<std::uint32_t>> neighbours(places.positions.size());
  for (const HautTriangle& triangle : triangles) {
    for (const auto& [from, to] : kEdges) {
      const std::uint16_t a = triangle.corners[from];
      const std::uint16_t b = triangle.corners[to];
      // A triangle may name a corner beyond the points. Just the edges touching that corner are
      // skipped; the edge between two valid corners still counts.
      if (a >= places.of_point.size() || b >= places.of_point.size()) continue;
      const std::uint32_t p = places.of_point[a];
      const std::uint32_t q = places.of_point[b];
      // Points sharing a position have the same place, and such an edge would link the place to
      // itself.
      if (p == q) continue;
      neighbours[p].push_back(q);
      neighbours[q].push_back(p);
    }
  }
  // Triangles with a common edge enter it more than once. In the strip 0-1-2, 1-2-3 the edge 1-2
  // arrives twice and is reduced to one here.
  for (auto& list : neighbours) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  return neighbours;
}

// Dijkstra's search with several starts: path holds the best length so far, source the start it
// came from. Places that no source reaches keep an empty optional.
std::vector<std::optional<std::uint32_t>> nearest_sources(const Places& places,
                                                          std::span<const std::vector<std::uint32_t>> neighbours,
                                                          std::span<const std::uint32_t> sources) {
  const std::size_t n = places.positions.size();
  std::vector<float> path(n, kNoPath);
  std::vector<std::optional<std::uint32_t>> source(n);
  std::priority_queue<QueueEntry, std::vector<QueueEntry>, LaterEntry> queue;
  for (const std::uint32_t s : sources) {
    path[s] = 0.0f;
    source[s] = s;
    queue.push({0.0f, s, s});
  }
  while (!queue.empty()) {
    const QueueEntry entry = queue.top();
    queue.pop();
    // The queue cannot lower an entry's length, so an improved place is pushed again and its old
    // entry stays behind. If a place is reached at 3.0 and later at 2.0, the 3.0 entry is dropped
    // here.
    if (entry.length > path[entry.place] || source[entry.place] != entry.source) continue;
    for (const std::uint32_t u : neighbours[entry.place]) {
      const float candidate = entry.length + length(places.positions[u] - places.positions[entry.place]);
      // Strictly shorter, so the first arrival keeps a tie. With places at x = 0, 1, 2 and sources
      // 0 and 2, source 2 is popped first and claims place 1 at 1.0; the equal 1.0 from source 0
      // changes nothing.
      if (candidate < path[u]) {
        path[u] = candidate;
        source[u] = entry.source;
        queue.push({candidate, u, entry.source});
      }
    }
  }
  return source;
}

FitStepResult head_chain(FitContext& context) {
  FitModel& model = context.model;
  const BoneSet head_face = head_and_face_bones(model.bones);
  const std::size_t count = std::min(model.points.size(), model.binding.size());

  std::vector<std::uint8_t> chain_mark(count, 0);
  std::vector<std::uint32_t> chain;
  for (std::size_t i = 0; i < count; ++i) {
    // The negated comparisons also turn away NaN values. Both limits are exclusive: a spread of
    // exactly 12 or a distance of exactly 2.5 is no chain point.
    if (eyeball_marked(model, i) || !(spread_of(model, i) > kWideSpread) || !(distance_of(model, i) > kFarFromTarget)) {
      continue;
    }
    if (!weighs_on(model.binding[i], head_face)) continue;
    chain_mark[i] = 1;
    chain.push_back(static_cast<std::uint32_t>(i));
  }
  // Comes before the early return, so the box trace appears even when there is no chain point.
  trace_points(context, chain_mark);
  if (chain.empty()) return {};

  Box3 box;
  float nearest = kNoPath;
  float farthest = 0.0f;
  for (const std::uint32_t i : chain) {
    box.widen(position_of(model.points[i]));
    nearest = std::min(nearest, distance_of(model, i));
    farthest = std::max(farthest, distance_of(model, i));
  }

  // Limited to points that have a binding. place_neighbours drops edges to later points, because
  // it checks corners against this numbering.
  const Places places = number_places(std::span(model.points).first(count));
  const auto neighbours = place_neighbours(model.triangles, places);
  const auto representative = representatives(model, places);
  std::vector<std::uint32_t> sources;
  for (std::uint32_t place = 0; place < places.positions.size(); ++place) {
    const auto& r = representative[place];
    // A place qualifies through its representative alone. A chain point sharing a position with a
    // well-fitting point therefore sits on a source and inherits at path length 0.
    if (r && distance_of(model, *r) <= kWellFitting && !chain_mark[*r]) sources.push_back(place);
  }
  const auto source = nearest_sources(places, neighbours, sources);

  std::uint64_t lost_all = 0;
  for (const std::uint32_t i : chain) {
    InfluenceList& list = model.binding[i];
    // Must be summed before the erase below, which discards these entries.
    const std::uint32_t removed = weight_on(list, head_face);
    std::erase_if(list, [&](const Influence& e) { return head_face[e.bone]; });
    if (!list.empty()) {
      // Head 200 and Spine2 55 become Spine2 255: the freed 200 goes to the heaviest bone left.
      add_to_heaviest(list, removed);
      continue;
    }
    ++lost_all;
    const auto& from = source[places.of_point[i]];
    if (from && representative[*from]) {
      // Source representatives are never chain points, so this binding is still the one from
      // before the step.
      list = model.binding[*representative[*from]];
    } else {
      // No source was reached, so the freed weight goes to bone 0: 100 on the neck and 50 on the
      // jaw become (0, 150).
      list = {{0, static_cast<std::uint16_t>(std::min<std::uint32_t>(removed, 65535))}};
    }
  }
  context.push_report(fmt::format("  Kopfkette umgehaengt: {} Punkte (davon {} Vollverlierer) bei {}, Erbdistanz {:.1f}..{:.1f}",
                                  chain.size(), lost_all, box_text(box), nearest, farthest));
  return {};
}

}  // namespace bs
