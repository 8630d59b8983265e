/*
 * Turns rings of points into triangles appended to a static mesh. The two ring makers only compute
 * points; loft_rings takes such rings, adds one vertex per point, joins neighbouring rings with
 * walls and closes both ends with caps. Its triangles pass through add_triangle_unless_degenerate,
 * which drops those with a short edge and picks the winding from the mean of all ring points.
 * Vertices and indices grow in copies, and the mesh is handed to apply_gentle_rebuild only once
 * they are complete.
 */
#include "geometrie/ring_loft.h"

#include <cmath>

#include "staticmesh/gentle_rebuild.h"

namespace bs {

namespace {

// The zero vector in packed form: the loft computes no normals.
constexpr PackedVector kZeroVector{0x00808080};

std::array<float, 3> components(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 from_components(const std::array<float, 3>& c) { return {c[0], c[1], c[2]}; }

}  // namespace

std::expected<std::uint64_t, MeshError> loft_rings(StaticMeshRecord& mesh, std::span<const Ring> rings) {
  // The ring count is tested first, so rings[0] is not read from an empty span. These checks also
  // keep the divisor of the mean below above zero.
  if (rings.size() < 2 || rings[0].size() < 3) {
    return std::unexpected(MeshError::format("Anbau braucht mindestens zwei Ringe"));
  }
  const std::size_t n = rings[0].size();
  for (const Ring& ring : rings) {
    if (ring.size() != n) return std::unexpected(MeshError::format("alle Ringe brauchen gleich viele Ecken"));
  }

  Vec3 sum;
  for (const Ring& ring : rings) {
    for (const Vec3& point : ring) sum = sum + point;
  }
  const Vec3 reference = sum / static_cast<float>(rings.size() * n);

  std::vector<StaticMeshVertex> vertices = mesh.vertices;
  std::vector<std::uint16_t> indices = mesh.indices;
  std::vector<std::vector<std::uint16_t>> ring_indices;
  for (const Ring& ring : rings) {
    std::vector<std::uint16_t>& numbers = ring_indices.emplace_back();
    for (const Vec3& point : ring) {
      // Taken from the mesh as passed in, so the loft's own triangles never supply coordinates.
      const TexCoord uv = uv_from_nearest_triangle(mesh, point);
      StaticMeshVertex vertex;
      vertex.u = uv.u;
      vertex.v = uv.v;
      vertex.x = point.x;
      vertex.y = point.y;
      vertex.z = point.z;
      vertex.tangent = kZeroVector;
      vertex.binormal = kZeroVector;
      vertex.normal = kZeroVector;
      // A count past the u16 range is refused by the append-only edit below.
      numbers.push_back(static_cast<std::uint16_t>(vertices.size()));
      vertices.push_back(vertex);
    }
  }

  // The corner order passed in does not decide the winding; the reference point does. A number
  // wrapped by the u16 cast is still below vertices.size(), so position reads stay in bounds.
  const auto add = [&](std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    add_triangle_unless_degenerate(reference, {a, b, c}, vertices, indices);
  };
  for (std::size_t r = 0; r + 1 < ring_indices.size(); ++r) {
    const std::vector<std::uint16_t>& R = ring_indices[r];
    const std::vector<std::uint16_t>& S = ring_indices[r + 1];
    for (std::size_t k = 0; k < n; ++k) {
      // The modulo joins the last corner to the first: with n = 4 and k = 3, k1 is 0. Two rings of
      // four give 8 wall triangles.
      const std::size_t k1 = (k + 1) % n;
      add(R[k], R[k1], S[k1]);
      add(R[k], S[k1], S[k]);
    }
  }
  for (const std::vector<std::uint16_t>* cap : {&ring_indices.front(), &ring_indices.back()}) {
    // A fan from corner 0 gives up to n - 2 triangles per cap; n = 4 yields (0, 1, 2) and (0, 2,
    // 3).
    for (std::size_t l = 1; l + 1 < n; ++l) add((*cap)[0], (*cap)[l], (*cap)[l + 1]);
  }

  const std::size_t old_triangles = mesh.indices.size() / 3;
  const std::size_t new_triangles = indices.size() / 3;
  if (auto done = apply_gentle_rebuild(mesh, std::move(vertices), std::move(indices)); !done) {
    return std::unexpected(done.error());
  }
  return new_triangles - old_triangles;
}

std::vector<Ring> box_segment_rings(Vec3 centre, std::array<float, 3> half, unsigned axis) {
  // The axis must be 0 to 2, since it indexes the arrays directly. Axis 1 gives u = 2 and v = 0.
  const unsigned u = (axis + 1) % 3;
  const unsigned v = (axis + 2) % 3;
  const std::array<float, 3> c = components(centre);
  // The corners in order around the ring, as signs of the u and v half sizes.
  constexpr std::array<std::array<float, 2>, 4> kCorners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
  std::vector<Ring> rings;
  for (const float side : {-1.0f, 1.0f}) {
    Ring& ring = rings.emplace_back();
    for (const auto& corner : kCorners) {
      std::array<float, 3> p = c;
      p[axis] = side < 0 ? c[axis] - half[axis] : c[axis] + half[axis];
      p[u] = corner[0] < 0 ? c[u] - half[u] : c[u] + half[u];
      p[v] = corner[1] < 0 ? c[v] - half[v] : c[v] + half[v];
      ring.push_back(from_components(p));
    }
  }
  return rings;
}

std::vector<Ring> circle_ring(float x0, float x1, float cy, float cz, float r, std::uint32_t n) {
  std::vector<Ring> rings;
  for (const float x : {x0, x1}) {
    Ring& ring = rings.emplace_back();
    for (std::uint32_t i = 0; i < n; ++i) {
      // With n = 16, i = 4 is a quarter turn, which lands at (cy, cz + r). For n = 0 the loop
      // body, and so the division, is not reached.
      const float theta = static_cast<float>(i) * 6.2831855f / static_cast<float>(n);
      ring.push_back({x, cy + r * std::cos(theta), cz + r * std::sin(theta)});
    }
  }
  return rings;
}

void add_triangle_unless_degenerate(Vec3 reference, CornerTriple corners, std::span<const StaticMeshVertex> vertices,
                                    std::vector<std::uint16_t>& indices) {
  if (is_degenerate_triangle(vertices, corners)) return;
  const Vec3 p0 = position_of(vertices[corners[0]]);
  const Vec3 p1 = position_of(vertices[corners[1]]);
  const Vec3 p2 = position_of(vertices[corners[2]]);
  // This is the opposite of the normal named in the header, so a positive dot product means the
  // last two corners must swap. With the reference at the origin, (0,0,1), (1,0,1), (0,1,1) gives
  // n = (0,0,1) and a dot product of 1, and is stored as corners 0, 2, 1.
  const Vec3 n = cross(p1 - p0, p2 - p0);
  const Vec3 centroid = (p0 + p1 + p2) / 3.0f;
  if (dot(n, centroid - reference) > 0.0f) {
    indices.insert(indices.end(), {corners[0], corners[2], corners[1]});
  } else {
    indices.insert(indices.end(), {corners[0], corners[1], corners[2]});
  }
}

}  // namespace bs
