/*
 * Turns a triangle list into welded points, flat faces, face boundaries and the edges between
 * faces, then sorts the points into locked ones and corners with a ring of faces.
 * analyse_bevel_surface runs the steps on one BevelSurface, and each reads what the earlier ones
 * filled in, so their order matters: ids before merging, faces before boundaries, boundaries
 * before edges, and the crease cosine before the points are classified. Sorted lists and ordered
 * maps keep the result the same on every run.
 */
#include "geometrie/bevel_surface.h"
#include "vektor/round_half_away.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace bs {

namespace {

using PositionKey = std::array<std::int32_t, 3>;

// A coordinate in units of 1/2048, rounded half away from zero, saturated to i32, NaN as 0.
std::int32_t key_coordinate(float value) {
  // For example 0.1 gives 204.8 and 0.1001 gives about 205.005; both round to 205 and share a key.
  const float scaled = round_half_away(value * 2048.0f);
  // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
  // which is undefined for it.
  if (std::isnan(scaled)) return 0;
  // The limit is 2^31 because the largest i32 has no exact float value; a cast from 2^31 upwards
  // would be undefined.
  if (scaled >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

// The points p of the plane satisfy dot(normal, p) = offset, so parallel planes differ only in the
// offset.
struct TrianglePlane {
  Vec3 normal;
  float offset = 0;
};

// Groups of triangles joined by shared edges; each group is named by its representative.
class TriangleGroups {
 public:
  explicit TriangleGroups(std::size_t count) : parent_(count) {
    for (std::size_t i = 0; i < count; ++i) parent_[i] = static_cast<std::uint32_t>(i);
  }

  // Path halving keeps the chains short.
  std::uint32_t find(std::uint32_t t) {
    while (parent_[t] != t) {
      parent_[t] = parent_[parent_[t]];
      t = parent_[t];
    }
    return t;
  }

  // The representative of i's group comes to point at that of j's group.
  void merge(std::uint32_t i, std::uint32_t j) {
    const std::uint32_t ri = find(i);
    const std::uint32_t rj = find(j);
    // The surviving representative need not be the lowest triangle: merge(0, 1) leaves 1, and
    // merge(0, 2) then hangs 1 below 2.
    if (ri != rj) parent_[ri] = rj;
  }

 private:
  std::vector<std::uint32_t> parent_;
};

// Sorting these puts all uses of one edge next to each other, with their owners ascending.
struct EdgeUse {
  PositionId low = 0;
  PositionId high = 0;
  std::uint32_t owner = 0;  // a triangle or a face

  friend bool operator<(const EdgeUse& a, const EdgeUse& b) {
    return std::tie(a.low, a.high, a.owner) < std::tie(b.low, b.high, b.owner);
  }
};

bool inside_a_box(Vec3 p, std::span<const BevelBox> boxes) {
  constexpr float kMargin = 0.0001f;
  for (const BevelBox& box : boxes) {
    const auto& b = box.bounds;
    if (b[0] - kMargin <= p.x && p.x <= b[3] + kMargin && b[1] - kMargin <= p.y && p.y <= b[4] + kMargin &&
        b[2] - kMargin <= p.z && p.z <= b[5] + kMargin) {
      return true;
    }
  }
  return false;
}

void assign_position_ids(std::span<const StaticMeshVertex> vertices, BevelSurface& surface) {
  std::map<PositionKey, PositionId> ids;
  surface.position_ids.reserve(vertices.size());
  for (const StaticMeshVertex& vertex : vertices) {
    const PositionKey key{key_coordinate(vertex.x), key_coordinate(vertex.y), key_coordinate(vertex.z)};
    // Ids count up from 0 in order of first appearance, so the size before the push is both the
    // new id and the index of its position.
    const auto [it, fresh] = ids.try_emplace(key, surface.positions.size());
    if (fresh) surface.positions.push_back(position_of(vertex));
    surface.position_ids.push_back(it->second);
  }
}

// Merges triangles that share an edge and lie in one plane. The pairs are visited edge by edge
// in ascending order of the edge's point ids, and within an edge in triangle order (each
// triangle with every later one); the order decides only which triangle ends up as a face's
// representative, and so the face numbering.
void merge_coplanar(const BevelSurface& surface, std::span<const std::uint16_t> indices,
                    const std::vector<TrianglePlane>& planes, TriangleGroups& groups) {
  std::vector<EdgeUse> uses;
  const std::size_t triangles = planes.size();
  uses.reserve(3 * triangles);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    for (std::size_t k = 0; k < 3; ++k) {
      const PositionId a = surface.position_ids[indices[3 * t + k]];
      const PositionId b = surface.position_ids[indices[3 * t + (k + 1) % 3]];
      // A side whose ends were welded together is no edge and could not join two triangles.
      if (a != b) uses.push_back({std::min(a, b), std::max(a, b), t});
    }
  }
  std::sort(uses.begin(), uses.end());
  for (std::size_t begin = 0; begin < uses.size();) {
    std::size_t end = begin + 1;
    while (end < uses.size() && uses[end].low == uses[begin].low && uses[end].high == uses[begin].high) ++end;
    for (std::size_t i = begin; i < end; ++i) {
      for (std::size_t j = i + 1; j < end; ++j) {
        const TrianglePlane& pi = planes[uses[i].owner];
        const TrianglePlane& pj = planes[uses[j].owner];
        // 0.9995 allows about 1.8 degrees between the normals, and triangles facing opposite ways
        // never pass. The planes compared are those of the two triangles, not of the groups they
        // already belong to.
        if (dot(pi.normal, pj.normal) > 0.9995f && std::fabs(pi.offset - pj.offset) < 0.002f) {
          groups.merge(uses[i].owner, uses[j].owner);
        }
      }
    }
    begin = end;
  }
}

// Counts each directed side as +1 and its reverse as -1. For a quad made of 0 1 2 and 0 2 3, the
// diagonal runs 2 to 0 and 0 to 2 and ends at zero, which leaves the boundary 0, 1, 2, 3 and back
// to 0.
void trace_face_boundaries(std::span<const std::uint16_t> indices, BevelSurface& surface) {
  const std::size_t face_count = surface.faces.size();
  surface.face_vertices.resize(face_count);
  surface.face_successors.resize(face_count);
  for (std::size_t f = 0; f < face_count; ++f) {
    std::map<std::pair<PositionId, PositionId>, int> counts;
    for (const std::uint32_t t : surface.faces[f].triangles) {
      for (std::size_t k = 0; k < 3; ++k) {
        const std::uint16_t vertex = indices[3 * t + k];
        const PositionId a = surface.position_ids[vertex];
        const PositionId b = surface.position_ids[indices[3 * t + (k + 1) % 3]];
        surface.face_vertices[f][a] = vertex;
        if (a == b) continue;
        counts[{a, b}] += 1;
        counts[{b, a}] -= 1;
      }
    }
    // Edges that two triangles of the face share run both ways and cancel; the rest is the
    // boundary.
    for (const auto& [pair, count] : counts) {
      // Negative counts are the reverse entries of boundary sides. A point keeps one successor: if
      // several sides leave it, the one with the highest id stays, since the pairs come in
      // ascending order.
      if (count >= 1) surface.face_successors[f][pair.first] = pair.second;
    }
  }
}

void collect_boundary_edges(BevelSurface& surface) {
  std::vector<EdgeUse> uses;
  for (std::uint32_t f = 0; f < surface.faces.size(); ++f) {
    for (const auto& [a, b] : surface.face_successors[f]) uses.push_back({std::min(a, b), std::max(a, b), f});
  }
  std::sort(uses.begin(), uses.end());
  for (const EdgeUse& use : uses) {
    // The uses are sorted, so comparing with the last edge is enough to find repeats, and the
    // edges come out in the order that find_edge searches.
    if (surface.edges.empty() || surface.edges.back().low != use.low || surface.edges.back().high != use.high) {
      surface.edges.push_back({use.low, use.high, {}});
    }
    std::vector<std::uint32_t>& faces = surface.edges.back().faces;
    if (faces.empty() || faces.back() != use.owner) faces.push_back(use.owner);
  }
  // Sized by the points, not the edges, so that a point on no boundary has an empty list.
  surface.adjacency.resize(surface.positions.size());
  for (std::size_t e = 0; e < surface.edges.size(); ++e) {
    surface.adjacency[surface.edges[e].low].push_back(e);
    surface.adjacency[surface.edges[e].high].push_back(e);
  }
}

// The faces around q, walking from face to face across q's edges; nothing when the walk does
// not close within 64 steps.
std::optional<std::vector<std::uint32_t>> walk_fan(const BevelSurface& surface, PositionId q) {
  constexpr int kMaxSteps = 64;
  // The point must have at least one edge; classify_points checks that before the call.
  const std::uint32_t start = surface.edges[surface.adjacency[q].front()].faces.front();
  std::uint32_t current = start;
  std::vector<std::uint32_t> fan;
  for (int step = 0; step < kMaxSteps; ++step) {
    const std::optional<PositionId> r = surface.successor(current, q);
    if (!r) return std::nullopt;
    const BoundaryEdge* edge = surface.find_edge(q, *r);
    // An open edge or one shared by three or more faces has no single face on its other side to
    // step to.
    if (edge == nullptr || edge->faces.size() != 2) return std::nullopt;
    fan.push_back(current);
    const std::uint32_t other = edge->faces[0] == current ? edge->faces[1] : edge->faces[0];
    // Only a return to the first face closes the walk; at a box corner that happens in the third
    // step.
    if (other == start) return fan;
    current = other;
  }
  return std::nullopt;
}

void classify_points(std::span<const BevelBox> boxes, BevelSurface& surface) {
  for (PositionId q = 0; q < surface.positions.size(); ++q) {
    const std::vector<std::size_t>& around = surface.adjacency[q];
    // Edges without exactly two faces are never sharp, so a point on an open edge fails here too.
    const bool free =
        !inside_a_box(surface.positions[q], boxes) && !around.empty() &&
        std::all_of(around.begin(), around.end(), [&](std::size_t e) { return surface.is_sharp(surface.edges[e]); });
    std::optional<std::vector<std::uint32_t>> fan;
    if (free) fan = walk_fan(surface, q);
    // The walk must have used every edge of the point. Where two boxes touch at one corner, six
    // edges meet but the walk closes after three, so the point is locked.
    if (!fan || fan->size() < 3 || fan->size() != around.size()) {
      surface.locked.insert(q);
      continue;
    }
    surface.corner_fans.emplace(q, std::move(*fan));
  }
}

}  // namespace

// Relies on the edges being sorted by (low, high). The pointer refers into that vector and is null
// when the points share no boundary edge.
const BoundaryEdge* BevelSurface::find_edge(PositionId a, PositionId b) const {
  const PositionId low = std::min(a, b);
  const PositionId high = std::max(a, b);
  const auto it = std::lower_bound(edges.begin(), edges.end(), std::pair(low, high),
                                   [](const BoundaryEdge& e, const std::pair<PositionId, PositionId>& key) {
                                     return std::pair(e.low, e.high) < key;
                                   });
  return it != edges.end() && it->low == low && it->high == high ? &*it : nullptr;
}

// A smaller cosine means a larger angle. With a crease angle of 18 degrees the limit is about
// 0.951: sides 60 degrees apart (0.5) are sharp, sides 15 degrees apart (0.966) are not.
bool BevelSurface::is_sharp(const BoundaryEdge& edge) const {
  return edge.faces.size() == 2 && dot(faces[edge.faces[0]].normal, faces[edge.faces[1]].normal) < cos_crease;
}

std::optional<PositionId> BevelSurface::successor(std::uint32_t face, PositionId point) const {
  const auto& map = face_successors[face];
  const auto it = map.find(point);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

BevelSurface analyse_bevel_surface(std::span<const StaticMeshVertex> vertices, std::span<const std::uint16_t> indices,
                                   float crease_angle, std::span<const BevelBox> boxes) {
  BevelSurface surface;
  assign_position_ids(vertices, surface);

  // A trailing incomplete triangle is ignored throughout.
  const std::size_t triangle_count = indices.size() / 3;
  std::vector<TrianglePlane> planes(triangle_count);
  for (std::size_t t = 0; t < triangle_count; ++t) {
    const Vec3 p0 = position_of(vertices[indices[3 * t]]);
    const Vec3 p1 = position_of(vertices[indices[3 * t + 1]]);
    const Vec3 p2 = position_of(vertices[indices[3 * t + 2]]);
    // The operand order sets the side the normal points to: (0, 0, 0), (1, 0, 0), (0, 1, 0) give
    // (0, 0, -1).
    const Vec3 m = cross(p2 - p0, p1 - p0);
    const float l = length(m);
    // Triangles with almost no area get a fixed normal instead of a division by nearly zero; a NaN
    // length fails the comparison and gets it too.
    planes[t].normal = l > 1e-9f ? m / l : Vec3{0, 0, 1};
    planes[t].offset = dot(planes[t].normal, p0);
  }

  TriangleGroups groups(triangle_count);
  merge_coplanar(surface, indices, planes, groups);

  // Faces in ascending order of their representative triangle, each with its triangles in order.
  std::vector<std::uint32_t> face_of_representative(triangle_count, 0);
  std::vector<std::uint32_t> representatives;
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    if (groups.find(t) == t) representatives.push_back(t);
  }
  for (std::uint32_t f = 0; f < representatives.size(); ++f) {
    face_of_representative[representatives[f]] = f;
    // The face takes its representative's normal as it is, without averaging over its triangles.
    surface.faces.push_back({{}, planes[representatives[f]].normal});
  }
  for (std::uint32_t t = 0; t < triangle_count; ++t) {
    surface.faces[face_of_representative[groups.find(t)]].triangles.push_back(t);
  }

  trace_face_boundaries(indices, surface);
  collect_boundary_edges(surface);
  // Converts degrees to radians; it has to be set before classify_points, whose sharpness test
  // reads it.
  surface.cos_crease = std::cos(crease_angle * 0.017453292f);
  classify_points(boxes, surface);
  return surface;
}

}  // namespace bs
