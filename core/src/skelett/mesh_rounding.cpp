#include "skelett/mesh_rounding.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>

namespace bs {

namespace {

constexpr std::uint32_t kNoEdge = 0xFFFFFFFFu;
constexpr std::size_t kKeptBulges = 5;
constexpr std::uint64_t kClosingPasses = 2;
constexpr std::uint64_t kSliverPasses = 4;
constexpr float kSameNormal = 0.966f;      // cosine: copies of one point whose normals differ more form a crease
constexpr float kSliverAngle = 5.0f;       // degrees
constexpr float kSliverShare = 0.75f;      // of the parent triangle's smallest angle
constexpr float kDegreesToRadians = 0.017453292f;

// A triangle side s runs from corner s to corner s + 1 mod 3.
std::size_t side_end(std::size_t side) { return (side + 1) % 3; }

// Vertices whose three position floats are equal bit for bit share one id; ids count up in order
// of first appearance.
std::vector<std::uint32_t> position_ids(const std::vector<SkinVertex>& vertices) {
  struct Key {
    std::uint32_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      const std::uint64_t mixed = (static_cast<std::uint64_t>(k.x) * 0x9E3779B97F4A7C15ull) ^
                                  (static_cast<std::uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                                  (static_cast<std::uint64_t>(k.z) * 0x165667B19E3779F9ull);
      return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }
  };
  std::unordered_map<Key, std::uint32_t, KeyHash> ids;
  ids.reserve(vertices.size());
  std::vector<std::uint32_t> out(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    const SkinVertex& v = vertices[i];
    const Key key{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                  std::bit_cast<std::uint32_t>(v.z)};
    out[i] = ids.try_emplace(key, static_cast<std::uint32_t>(ids.size())).first->second;
  }
  return out;
}

// One unordered pair of position ids met as a triangle side, with the distinct vertex numbers at
// its lower-id end (A) and its higher-id end (B), and the level's decision on it.
struct Edge {
  std::uint32_t lo_id = 0;
  std::uint32_t hi_id = 0;
  std::uint32_t occurrences = 0;
  std::uint32_t ends_at = 0;  // the first slot of both end lists in the pools
  std::uint32_t a_count = 0;
  std::uint32_t b_count = 0;
  Vec3 midpoint;
  float bulge = 0;
  float length = 0;
  bool qualifies = false;
  bool split = false;
};

struct EdgeSet {
  std::vector<Edge> edges;              // numbered in order of first occurrence
  std::vector<std::uint32_t> side_edges;  // per triangle side: its edge, or kNoEdge
  std::vector<std::uint32_t> a_pool;
  std::vector<std::uint32_t> b_pool;

  std::span<const std::uint32_t> a(const Edge& e) const { return {a_pool.data() + e.ends_at, e.a_count}; }
  std::span<const std::uint32_t> b(const Edge& e) const { return {b_pool.data() + e.ends_at, e.b_count}; }

  const Edge* of_side(std::size_t triangle, std::size_t side) const {
    const std::uint32_t e = side_edges[triangle * 3 + side];
    return e == kNoEdge ? nullptr : &edges[e];
  }
  bool side_split(std::size_t triangle, std::size_t side) const {
    const Edge* e = of_side(triangle, side);
    return e != nullptr && e->split;
  }
};

void add_unique(std::vector<std::uint32_t>& pool, std::uint32_t at, std::uint32_t& count, std::uint32_t vertex) {
  const auto begin = pool.begin() + at;
  if (std::find(begin, begin + count, vertex) == begin + count) pool[at + count++] = vertex;
}

EdgeSet collect_edges(const std::vector<SkinVertex>& vertices, const std::vector<RoundingTriangle>& triangles) {
  const std::vector<std::uint32_t> ids = position_ids(vertices);
  EdgeSet set;
  set.side_edges.assign(triangles.size() * 3, kNoEdge);
  std::unordered_map<std::uint64_t, std::uint32_t> numbers;
  numbers.reserve(triangles.size() * 2);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (std::size_t s = 0; s < 3; ++s) {
      const std::uint32_t first = ids[triangles[t][s]];
      const std::uint32_t second = ids[triangles[t][side_end(s)]];
      if (first == second) continue;
      const std::uint32_t lo = std::min(first, second);
      const std::uint32_t hi = std::max(first, second);
      const std::uint64_t key = (static_cast<std::uint64_t>(lo) << 32) | hi;
      const auto [found, made] = numbers.try_emplace(key, static_cast<std::uint32_t>(set.edges.size()));
      if (made) {
        Edge& edge = set.edges.emplace_back();
        edge.lo_id = lo;
        edge.hi_id = hi;
      }
      set.edges[found->second].occurrences += 1;
      set.side_edges[t * 3 + s] = found->second;
    }
  }
  // Each occurrence brings at most one vertex to each end, so the occurrence count bounds both lists.
  std::uint32_t slots = 0;
  for (Edge& e : set.edges) {
    e.ends_at = slots;
    slots += e.occurrences;
  }
  set.a_pool.resize(slots);
  set.b_pool.resize(slots);
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    for (std::size_t s = 0; s < 3; ++s) {
      const std::uint32_t number = set.side_edges[t * 3 + s];
      if (number == kNoEdge) continue;
      Edge& e = set.edges[number];
      std::uint32_t at_lo = triangles[t][s];
      std::uint32_t at_hi = triangles[t][side_end(s)];
      if (ids[at_lo] != e.lo_id) std::swap(at_lo, at_hi);
      add_unique(set.a_pool, e.ends_at, e.a_count, at_lo);
      add_unique(set.b_pool, e.ends_at, e.b_count, at_hi);
    }
  }
  for (Edge& e : set.edges) {
    std::sort(set.a_pool.begin() + e.ends_at, set.a_pool.begin() + e.ends_at + e.a_count);
    std::sort(set.b_pool.begin() + e.ends_at, set.b_pool.begin() + e.ends_at + e.b_count);
  }
  return set;
}

// The mesh as it stands between levels, with the per-vertex classes and bone shares.
struct Work {
  const RoundingParams& params;
  RoundedMesh mesh;
  std::vector<std::uint8_t> classes;  // masked: 0 where the vertex may not be rounded
  bool with_shares = false;
  std::vector<ShareList> shares;
};

// The unit sum of the normals of one edge end, when all of them lie within the same-normal cone
// of the first one's.
std::optional<Vec3> end_normal(const Work& work, std::span<const std::uint32_t> end) {
  const Vec3 first = rounding_normal(work.mesh.vertices[end[0]].normal);
  Vec3 sum{};
  for (std::uint32_t v : end) {
    const Vec3 n = rounding_normal(work.mesh.vertices[v].normal);
    if (dot(n, first) < kSameNormal) return std::nullopt;
    sum = sum + n;
  }
  const float len = length(sum);
  if (!(len > 1e-6f)) return std::nullopt;
  return sum / len;
}

void decide_edge(const Work& work, const EdgeSet& set, Edge& edge) {
  const auto a = set.a(edge);
  const auto b = set.b(edge);
  std::uint8_t cls = 0xFF;
  for (std::uint32_t v : a) cls = std::min(cls, work.classes[v]);
  for (std::uint32_t v : b) cls = std::min(cls, work.classes[v]);

  const Vec3 pa = position_of(work.mesh.vertices[a[0]]);
  const Vec3 pb = position_of(work.mesh.vertices[b[0]]);
  const Vec3 e = pb - pa;
  edge.length = length(e);
  edge.midpoint = (pa + pb) / 2.0f;
  edge.bulge = 0;
  edge.split = false;
  edge.qualifies = cls != 0 && edge.length >= work.params.min_length &&
                   (!work.with_shares ||
                    half_share_distance(work.shares[a[0]], work.shares[b[0]]) <= work.params.max_weight_change);
  if (!edge.qualifies || edge.occurrences < 2) return;

  const auto na = end_normal(work, a);
  const auto nb = end_normal(work, b);
  if (!na || !nb) return;
  const float crease = work.params.crease_angles[std::min<std::uint8_t>(cls, 3)];
  if (!(std::cos(crease * kDegreesToRadians) <= dot(*na, *nb))) return;
  // The midpoint offset of the cubic from pa to pb whose end tangents are e projected onto the
  // planes of the two end normals.
  const Vec3 d = (*nb * dot(*nb, e) - *na * dot(*na, e)) / 8.0f;
  edge.midpoint = edge.midpoint + d;
  edge.bulge = length(d);
  edge.split = work.params.min_bulge <= edge.bulge;
}

int split_sides(const EdgeSet& set, std::size_t triangle) {
  int count = 0;
  for (std::size_t s = 0; s < 3; ++s) count += set.side_split(triangle, s) ? 1 : 0;
  return count;
}

// A triangle with two split sides would leave a quad beside its corner triangle: split the
// third side as well where it may be split, so that the level cuts it evenly.
void close_triangles(EdgeSet& set, std::size_t triangle_count) {
  for (std::uint64_t pass = 0; pass < kClosingPasses; ++pass) {
    std::vector<std::uint32_t> collected;
    for (std::size_t t = 0; t < triangle_count; ++t) {
      if (split_sides(set, t) != 2) continue;
      for (std::size_t s = 0; s < 3; ++s) {
        const std::uint32_t number = set.side_edges[t * 3 + s];
        if (number != kNoEdge && set.edges[number].qualifies && !set.edges[number].split) collected.push_back(number);
      }
    }
    if (collected.empty()) return;
    for (std::uint32_t number : collected) set.edges[number].split = true;
  }
}

// The parts a triangle is cut into, as corners named by slot: 0-2 the triangle's corners, 3-5 the
// midpoints of sides 0-2. `points` holds the positions of all six slots.
struct Layout {
  std::array<std::array<std::uint8_t, 3>, 4> parts{};
  std::size_t count = 0;
};

Layout split_layout(const std::array<bool, 3>& split, const std::array<Vec3, 6>& points) {
  const int splits = (split[0] ? 1 : 0) + (split[1] ? 1 : 0) + (split[2] ? 1 : 0);
  auto slot = [](std::size_t n) { return static_cast<std::uint8_t>(n); };
  if (splits == 0) return {{{{0, 1, 2}}}, 1};
  if (splits == 3) return {{{{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {3, 4, 5}}}, 4};
  if (splits == 1) {
    const std::size_t s = split[0] ? 0 : (split[1] ? 1 : 2);
    const std::uint8_t p = slot(s), q = slot((s + 1) % 3), r = slot((s + 2) % 3), m = slot(3 + s);
    return {{{{p, m, r}, {m, q, r}}}, 2};
  }
  // Two split sides P->Q and Q->R: the corner triangle at Q, then the quad cut along its shorter
  // diagonal.
  const std::size_t u = !split[0] ? 0 : (!split[1] ? 1 : 2);
  const std::uint8_t p = slot((u + 1) % 3), q = slot((u + 2) % 3), r = slot(u);
  const std::uint8_t m1 = slot(3 + (u + 1) % 3), m2 = slot(3 + (u + 2) % 3);
  const Vec3 m1r = points[m1] - points[r];
  const Vec3 pm2 = points[p] - points[m2];
  if (dot(m1r, m1r) >= dot(pm2, pm2)) return {{{{m1, q, m2}, {p, m1, m2}, {p, m2, r}}}, 3};
  return {{{{m1, q, m2}, {p, m1, r}, {m1, m2, r}}}, 3};
}

std::array<bool, 3> split_mask(const EdgeSet& set, std::size_t triangle) {
  return {set.side_split(triangle, 0), set.side_split(triangle, 1), set.side_split(triangle, 2)};
}

std::array<Vec3, 6> slot_points(const Work& work, const EdgeSet& set, std::size_t triangle) {
  const RoundingTriangle& tri = work.mesh.triangles[triangle];
  std::array<Vec3, 6> points{};
  for (std::size_t s = 0; s < 3; ++s) {
    points[s] = position_of(work.mesh.vertices[tri[s]]);
    if (const Edge* e = set.of_side(triangle, s)) points[3 + s] = e->midpoint;
  }
  return points;
}

// Takes back the splits of every triangle whose cut would leave a part with an angle below 5
// degrees that is also much smaller than the triangle's own smallest angle.
void undo_slivers(const Work& work, EdgeSet& set) {
  for (std::uint64_t pass = 0; pass < kSliverPasses; ++pass) {
    std::vector<std::uint32_t> collected;
    for (std::size_t t = 0; t < work.mesh.triangles.size(); ++t) {
      const int splits = split_sides(set, t);
      if (splits != 1 && splits != 2) continue;
      const std::array<Vec3, 6> points = slot_points(work, set, t);
      const Layout layout = split_layout(split_mask(set, t), points);
      float smallest = 180.0f;
      for (std::size_t k = 0; k < layout.count; ++k) {
        const auto& part = layout.parts[k];
        smallest = std::min(smallest, triangle_min_angle(points[part[0]], points[part[1]], points[part[2]]));
      }
      const float own = triangle_min_angle(points[0], points[1], points[2]);
      if (!(smallest < kSliverAngle && smallest < kSliverShare * own)) continue;
      for (std::size_t s = 0; s < 3; ++s) {
        if (set.side_split(t, s)) collected.push_back(set.side_edges[t * 3 + s]);
      }
    }
    if (collected.empty()) return;
    for (std::uint32_t number : collected) set.edges[number].split = false;
  }
}

// The bulge notes of every level with the order in which they were made, for a stable pick of
// the largest.
struct NotedBulge {
  BulgeNote note;
  std::size_t made = 0;
};

void append_midpoint_vertex(Work& work, std::uint32_t lo, std::uint32_t hi, Vec3 position) {
  const SkinVertex a = work.mesh.vertices[lo];
  const SkinVertex b = work.mesh.vertices[hi];
  SkinVertex v = a;  // bone slots and weights stay lo's
  v.x = position.x;
  v.y = position.y;
  v.z = position.z;
  v.u = static_cast<std::uint16_t>((std::uint32_t{a.u} + b.u + 1) / 2);
  v.v = static_cast<std::uint16_t>((std::uint32_t{a.v} + b.v + 1) / 2);
  v.packed1 = add_packed_normals(a.packed1, b.packed1);
  v.packed2 = add_packed_normals(a.packed2, b.packed2);
  v.normal = add_packed_normals(a.normal, b.normal);
  work.mesh.vertices.push_back(v);
  work.classes.push_back(std::min(work.classes[lo], work.classes[hi]));
  if (work.with_shares) work.shares.push_back(midpoint_shares(work.shares[lo], work.shares[hi]));
  work.mesh.parents.emplace_back(static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi));
}

// Cuts every split edge at its midpoint and every triangle around it. Returns false when no edge
// is split (the level is not recorded and no further level runs).
std::expected<bool, RoundingError> split_level(Work& work, const EdgeSet& set, std::vector<NotedBulge>& bulges) {
  LevelStats stats;
  for (const Edge& e : set.edges) {
    if (!e.split) continue;
    stats.split_edges += 1;
    if (!(e.bulge > 0.0f)) continue;
    stats.bulged_edges += 1;
    bulges.push_back({{e.bulge, e.length, e.midpoint.x, e.midpoint.y, e.midpoint.z}, bulges.size()});
    work.mesh.max_bulge = std::max(work.mesh.max_bulge, e.bulge);
  }
  if (stats.split_edges == 0) return false;
  work.mesh.level_stats.push_back(stats);

  // One new vertex per split vertex pair: copies across a texture seam get one each.
  const std::size_t triangle_count = work.mesh.triangles.size();
  std::vector<std::uint32_t> side_midpoints(triangle_count * 3, 0);
  std::unordered_map<std::uint32_t, std::uint32_t> made;
  made.reserve(static_cast<std::size_t>(stats.split_edges) * 2);
  for (std::size_t t = 0; t < triangle_count; ++t) {
    const RoundingTriangle tri = work.mesh.triangles[t];
    for (std::size_t s = 0; s < 3; ++s) {
      const Edge* e = set.of_side(t, s);
      if (e == nullptr || !e->split) continue;
      const std::uint32_t lo = std::min(tri[s], tri[side_end(s)]);
      const std::uint32_t hi = std::max(tri[s], tri[side_end(s)]);
      const auto [found, fresh] = made.try_emplace((lo << 16) | hi, static_cast<std::uint32_t>(work.mesh.vertices.size()));
      if (fresh) append_midpoint_vertex(work, lo, hi, e->midpoint);
      side_midpoints[t * 3 + s] = found->second;
    }
  }
  if (work.mesh.vertices.size() > kMaxRoundedVertices) {
    return std::unexpected(RoundingError{RoundingError::Kind::TooManyVertices, work.mesh.vertices.size(), {}});
  }

  std::vector<RoundingTriangle> triangles;
  std::vector<std::uint64_t> tags;
  triangles.reserve(triangle_count * 2);
  tags.reserve(triangle_count * 2);
  for (std::size_t t = 0; t < triangle_count; ++t) {
    const RoundingTriangle tri = work.mesh.triangles[t];
    const std::array<std::uint32_t, 6> slots = {tri[0], tri[1], tri[2], side_midpoints[t * 3],
                                                side_midpoints[t * 3 + 1], side_midpoints[t * 3 + 2]};
    const Layout layout = split_layout(split_mask(set, t), slot_points(work, set, t));
    for (std::size_t k = 0; k < layout.count; ++k) {
      const auto& part = layout.parts[k];
      triangles.push_back({static_cast<std::uint16_t>(slots[part[0]]), static_cast<std::uint16_t>(slots[part[1]]),
                           static_cast<std::uint16_t>(slots[part[2]]), tri[3]});
      tags.push_back(work.mesh.triangle_tags[t]);
    }
  }
  work.mesh.triangles = std::move(triangles);
  work.mesh.triangle_tags = std::move(tags);
  return true;
}

std::optional<RoundingError> check_input(const RoundingInput& input) {
  auto bad = [](std::string what) { return RoundingError{RoundingError::Kind::BadInput, 0, std::move(what)}; };
  if (input.vertices.size() > kMaxRoundedVertices) {
    return RoundingError{RoundingError::Kind::TooManyVertices, input.vertices.size(), {}};
  }
  if (input.triangle_tags.size() != input.triangles.size()) {
    return bad(fmt::format("{} Dreiecke, aber {} Dreieckskennungen", input.triangles.size(), input.triangle_tags.size()));
  }
  if (!input.influences.empty() && input.influences.size() != input.vertices.size()) {
    return bad(fmt::format("{} Punkte, aber {} Gewichtslisten", input.vertices.size(), input.influences.size()));
  }
  for (std::size_t t = 0; t < input.triangles.size(); ++t) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (input.triangles[t][c] >= input.vertices.size()) {
        return bad(fmt::format("Dreieck {} nennt Punkt {} von {}", t, input.triangles[t][c], input.vertices.size()));
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string fmt_rounding_error(const RoundingError& error) {
  if (error.kind == RoundingError::Kind::TooManyVertices) {
    return fmt::format("Abrunden: {} Punkte sprengen den u16-Index", error.count);
  }
  return fmt::format("Abrunden: {}", error.what);
}

std::expected<RoundedMesh, RoundingError> round_mesh(const RoundingInput& input, const RoundingParams& params) {
  if (auto bad = check_input(input)) return std::unexpected(*bad);

  Work work{params, {}, {}, !input.influences.empty(), {}};
  work.mesh.vertices = input.vertices;
  work.mesh.triangles = input.triangles;
  work.mesh.triangle_tags = input.triangle_tags;
  work.mesh.input_vertex_count = input.vertices.size();
  const std::size_t masked = std::min(input.region_classes.size(), input.allowed.size());
  work.classes.assign(input.vertices.size(), 0);
  for (std::size_t i = 0; i < std::min(masked, input.vertices.size()); ++i) {
    if (input.allowed[i]) work.classes[i] = input.region_classes[i];
  }
  if (work.with_shares) work.shares = normalize_influence_lists(input.influences);

  std::vector<NotedBulge> bulges;
  for (std::uint64_t level = 0; level < params.levels; ++level) {
    EdgeSet set = collect_edges(work.mesh.vertices, work.mesh.triangles);
    for (Edge& e : set.edges) decide_edge(work, set, e);
    close_triangles(set, work.mesh.triangles.size());
    undo_slivers(work, set);
    auto split = split_level(work, set, bulges);
    if (!split) return std::unexpected(split.error());
    if (!*split || work.mesh.vertices.size() > kRoundingLevelStop) break;
  }

  // The largest bulges first; equal ones by the bits of the midpoint's x, then as they were made.
  const std::size_t kept = std::min(kKeptBulges, bulges.size());
  std::partial_sort(bulges.begin(), bulges.begin() + static_cast<std::ptrdiff_t>(kept), bulges.end(),
                    [](const NotedBulge& l, const NotedBulge& r) {
                      if (l.note.bulge != r.note.bulge) return l.note.bulge > r.note.bulge;
                      const auto lx = std::bit_cast<std::uint32_t>(l.note.x);
                      const auto rx = std::bit_cast<std::uint32_t>(r.note.x);
                      return lx != rx ? lx < rx : l.made < r.made;
                    });
  for (std::size_t k = 0; k < kept; ++k) work.mesh.largest_bulges.push_back(bulges[k].note);
  return std::move(work.mesh);
}

}  // namespace bs
