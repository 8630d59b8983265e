/*
 * Sorts the donor's hand mesh into fingers. Bit-identical points are first merged into places;
 * then 14 parallel planes each cut the mesh, the places beyond a plane are joined along triangle
 * edges, and the pieces that reach far enough are kept. One plane's pieces are ordered along the
 * knuckle row, the thumb is picked by distance, and the others are dealt to fingers 1 to 3 in that
 * order. Results are keyed by position, so copies of a point along a seam share one entry.
 */
#include "dasam/finger_clusters.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

#include <fmt/format.h>

namespace bs {

namespace {

// The cuts run from the knuckles to 1.3 palms beyond them in steps of 0.1.
constexpr std::size_t kPlanes = 14;
constexpr std::size_t kFewestPlaces = 12;
// Marks a cluster that has no finger yet; it lies outside the valid range 0 to 3.
constexpr std::uint64_t kNoFinger = std::numeric_limits<std::uint64_t>::max();

using Cluster = std::vector<Vec3>;

float distance_to_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  // The clamp keeps the nearest point on the segment. For a segment of zero length the 1e-9 avoids
  // 0 / 0: t becomes 0 and the result is the distance to a.
  const float t = std::clamp(dot(p - a, ab) / std::max(dot(ab, ab), 1e-9f), 0.0f, 1.0f);
  return length(p - (a + ab * t));
}

// Compares bit patterns as unsigned numbers, not values: a negative coordinate sorts after a
// positive one. What counts is that distinct places never tie, so the order is reproducible.
bool bits_less(Vec3 a, Vec3 b) { return PositionKey::of(a).bits < PositionKey::of(b).bits; }

// The distinct positions in order of first occurrence and, per point, its place.
struct AllPlaces {
  std::vector<Vec3> positions;
  std::vector<std::uint32_t> of_point;
};

AllPlaces all_places(std::span<const Vec3> positions) {
  AllPlaces places;
  std::unordered_map<PositionKey, std::uint32_t, PositionKeyHash> known;
  known.reserve(positions.size());
  places.of_point.reserve(positions.size());
  for (const Vec3 p : positions) {
    // A new position gets the next free index, a known one keeps its own: points A, B, A give
    // positions {A, B} and places 0, 1, 0. Triangles on both sides of a seam thus meet in one
    // place.
    const auto [found, added] = known.try_emplace(PositionKey::of(p), static_cast<std::uint32_t>(places.positions.size()));
    if (added) places.positions.push_back(p);
    places.of_point.push_back(found->second);
  }
  return places;
}

// Union-find whose roots are always the smallest member.
struct Groups {
  std::vector<std::uint32_t> parent;

  explicit Groups(std::size_t count) : parent(count) { std::iota(parent.begin(), parent.end(), 0u); }

  std::uint32_t root(std::uint32_t x) {
    while (parent[x] != x) {
      // Points x at its grandparent on the way up, which shortens later walks without changing any
      // root.
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }

  void unite(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = root(a);
    const std::uint32_t rb = root(b);
    // The smaller root stays on top, which keeps the root the smallest member; with equal roots
    // neither line acts.
    if (ra < rb) parent[rb] = ra;
    if (rb < ra) parent[ra] = rb;
  }
};

// The clusters beyond one cutting plane, ordered by their root, each sorted by its bits.
std::vector<Cluster> plane_clusters(const AllPlaces& all, std::span<const HautTriangle> triangles, float s,
                                    float cut) {
  constexpr std::uint32_t kOutside = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> local(all.positions.size(), kOutside);
  std::vector<std::uint32_t> global;
  for (std::uint32_t g = 0; g < all.positions.size(); ++g) {
    if (s * all.positions[g].x >= cut) {
      local[g] = static_cast<std::uint32_t>(global.size());
      global.push_back(g);
    }
  }
  if (global.size() < kFewestPlaces) return {};
  Groups groups(global.size());
  for (const HautTriangle& triangle : triangles) {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t a = local[all.of_point[triangle.corners[k]]];
      const std::uint32_t b = local[all.of_point[triangle.corners[(k + 1) % 3]]];
      // Edges are tested one by one, so a triangle that crosses the plane still joins its two
      // corners beyond it.
      if (a != kOutside && b != kOutside) groups.unite(a, b);
    }
  }
  std::vector<std::uint32_t> cluster_of_root(global.size(), kOutside);
  std::vector<Cluster> clusters;
  // Places are visited in ascending order and a root is its group's smallest member, so each
  // cluster is opened by its root and the clusters come out in root order.
  for (std::uint32_t place = 0; place < global.size(); ++place) {
    const std::uint32_t root = groups.root(place);
    if (cluster_of_root[root] == kOutside) {
      cluster_of_root[root] = static_cast<std::uint32_t>(clusters.size());
      clusters.emplace_back();
    }
    clusters[cluster_of_root[root]].push_back(all.positions[global[place]]);
  }
  // Puts the smallest position in front, which later breaks ties between clusters, and makes the
  // float sums independent of the mesh's point order.
  for (Cluster& cluster : clusters) std::sort(cluster.begin(), cluster.end(), bits_less);
  return clusters;
}

Vec3 centroid(const Cluster& cluster) {
  Vec3 sum;
  for (const Vec3 p : cluster) sum = sum + p;
  return sum / static_cast<float>(cluster.size());
}

// The mean rather than the sum, so that a cluster with many points does not outweigh a small one
// in the total cost.
float mean_distance(const Cluster& cluster, std::span<const FingerSegment> segments, std::size_t j) {
  return finger_segment_distance_sum(cluster, segments, j) / static_cast<float>(cluster.size());
}

// Among the non-decreasing assignments of 1..3 to the clusters (all three used when there are
// three or more clusters), the first of lowest cost in odometer order. Non-decreasing
// assignments meet the odometer in lexicographic order, so only they are walked.
std::vector<std::uint64_t> cheapest_fingers(const std::vector<std::array<float, 4>>& cost) {
  const std::size_t m = cost.size();
  std::vector<std::uint64_t> current(m, 1);
  std::vector<std::uint64_t> best;
  float best_cost = 0;
  auto walk = [&](auto&& self, std::size_t i, std::uint64_t low) -> void {
    if (i == m) {
      // From three clusters on, the order is non-decreasing, so starting at 1, ending at 3 and
      // holding a 2 means all three fingers are used. For three clusters only {1, 2, 3} passes.
      if (m >= 3 && (current.front() != 1 || current.back() != 3 ||
                     std::find(current.begin(), current.end(), 2) == current.end())) {
        return;
      }
      float sum = 0;
      for (std::size_t r = 0; r < m; ++r) sum += cost[r][current[r]];
      // The strict comparison keeps the earlier assignment on equal cost.
      if (best.empty() || sum < best_cost) {
        best = current;
        best_cost = sum;
      }
      return;
    }
    for (std::uint64_t value = low; value <= 3; ++value) {
      current[i] = value;
      self(self, i + 1, value);
    }
  };
  walk(walk, 0, 1);
  return best;
}

}  // namespace

std::vector<Cluster> select_tall_clusters(std::vector<Cluster> clusters, float s, float knuckle, float palm,
                                          float cut) {
  std::vector<Cluster> kept;
  for (Cluster& cluster : clusters) {
    if (cluster.size() < 6) continue;
    float top = -std::numeric_limits<float>::max();
    for (const Vec3 p : cluster) top = std::max(top, s * p.x);
    // With knuckles at 10 and palm 5 the top must reach 12.5. A cut at 12 raises that to 12.75, so
    // stubs that barely pass the plane drop out.
    if (top - knuckle >= 0.5f * palm && top - cut >= 0.15f * palm) kept.push_back(std::move(cluster));
  }
  return kept;
}

float finger_segment_distance_sum(std::span<const Vec3> points, std::span<const FingerSegment> segments,
                                  std::size_t j) {
  // Segment 0 is the palm, so finger 1 uses segments 3 and 4.
  const FingerSegment& base = segments[2 * j + 1];
  const FingerSegment& tip = segments[2 * j + 2];
  float sum = 0;
  for (const Vec3 p : points) {
    sum += std::min(distance_to_segment(p, base.start, base.end), distance_to_segment(p, tip.start, tip.end));
  }
  return sum;
}

std::optional<FingerClusters> assign_finger_clusters(std::span<const Vec3> positions,
                                                     std::span<const HautTriangle> triangles,
                                                     std::span<const FingerSegment> segments, float s, float palm,
                                                     float knuckle) {
  if (segments.size() != kHandSegments) return std::nullopt;
  const AllPlaces all = all_places(positions);
  std::array<std::vector<Cluster>, kPlanes> kept;
  std::array<float, kPlanes> cuts{};
  std::size_t best = 0;
  for (std::size_t a = 0; a < kPlanes; ++a) {
    cuts[a] = static_cast<float>(a) * (0.1f * palm) + knuckle;
    kept[a] = select_tall_clusters(plane_clusters(all, triangles, s, cuts[a]), s, knuckle, palm, cuts[a]);
    best = std::max(best, kept[a].size());
  }
  if (best < 3) return std::nullopt;
  // Takes the plane nearest the knuckles that keeps four clusters, or three if no plane keeps
  // more; a later plane with six does not win. The loop ends because some plane reached `best`.
  std::size_t chosen = 0;
  while (kept[chosen].size() < std::min<std::size_t>(best, 4)) ++chosen;
  std::vector<Cluster> candidates = std::move(kept[chosen]);

  // Points from the base of finger 1 to the base of finger 3. Its length does not matter, as the
  // projections are only compared with each other.
  const Vec3 row = segments[7].start - segments[3].start;
  std::vector<std::pair<float, std::size_t>> keys;
  for (std::size_t c = 0; c < candidates.size(); ++c) keys.emplace_back(dot(centroid(candidates[c]), row), c);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& l, const auto& r) {
    if (l.first != r.first) return l.first < r.first;
    return bits_less(candidates[l.second].front(), candidates[r.second].front());
  });
  std::vector<Cluster> sorted;
  // The clusters may be moved only now, since the sort's tie-break still reads them through their
  // indices.
  for (const auto& key : keys) sorted.push_back(std::move(candidates[key.second]));

  std::vector<std::array<float, 4>> distance(sorted.size());
  for (std::size_t c = 0; c < sorted.size(); ++c) {
    for (std::size_t j = 0; j < 4; ++j) distance[c][j] = mean_distance(sorted[c], segments, j);
  }
  std::vector<std::uint64_t> finger(sorted.size(), kNoFinger);
  std::size_t thumb = 0;
  for (std::size_t c = 1; c < sorted.size(); ++c) {
    if (distance[c][0] < distance[thumb][0]) thumb = c;
  }
  const auto& d = distance[thumb];
  // The cluster nearest the thumb becomes finger 0 only if no other finger is nearer to it. A
  // strip at y -1.8 is 4.2 from a thumb at -6 but 0.2 from finger 1 at -2, so it stays in the
  // rest.
  if (d[0] <= d[1] && d[0] <= d[2] && d[0] <= d[3]) finger[thumb] = 0;

  std::vector<std::size_t> rest;
  for (std::size_t c = 0; c < sorted.size(); ++c) {
    if (finger[c] == kNoFinger) rest.push_back(c);
  }
  std::vector<std::uint64_t> dealt;
  // Four remaining clusters are dealt by their order along the row alone, without looking at
  // distances; the middle two share finger 2.
  if (rest.size() == 4) {
    dealt = {1, 2, 2, 3};
  } else {
    std::vector<std::array<float, 4>> cost;
    for (const std::size_t c : rest) cost.push_back(distance[c]);
    dealt = cheapest_fingers(cost);
  }
  for (std::size_t r = 0; r < rest.size() && r < dealt.size(); ++r) finger[rest[r]] = dealt[r];

  FingerClusters record;
  record.threshold = cuts[chosen];
  for (std::size_t c = 0; c < sorted.size(); ++c) {
    if (finger[c] == kNoFinger) continue;
    const std::uint64_t index = record.fingers.size();
    record.fingers.push_back(finger[c]);
    const Vec3 centre = centroid(sorted[c]);
    record.lines.push_back(
        fmt::format("{} Orte um ({:.1f}/{:.1f}/{:.1f}) -> Finger{}", sorted[c].size(), centre.x, centre.y, centre.z,
                    finger[c]));
    // A place belongs to one cluster, so no entry is overwritten. Positions short of the cut or in
    // a dropped cluster get no entry, and a lookup has to allow for that.
    for (const Vec3 p : sorted[c]) {
      record.finger_of_position[PositionKey::of(p)] = finger[c];
      record.cluster_of_position[PositionKey::of(p)] = index;
    }
  }
  return record;
}

}  // namespace bs
