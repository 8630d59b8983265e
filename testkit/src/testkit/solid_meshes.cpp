/*
 * Describes solids as lists of outward-facing polygons and turns them into static meshes. A prism
 * becomes an outline, an outline becomes side quads and two end faces, and a box becomes a grid of
 * quads per side. They all end in `kit_solid_mesh`, which does the triangulation, bounds and
 * section, so corner order is the one thing a new shape has to get right.
 */
#include "testkit/solid_meshes.h"

#include <cmath>

namespace bs::testkit {

namespace {

// Rounds to the nearest of 512 steps per unit of length, so 1.0 gives 512. The result must fit 16
// signed bits, which limits the projected value to less than 64 either way.
std::int16_t texture_units(float value) { return static_cast<std::int16_t>(std::lround(value * 512.0f)); }

}  // namespace

// Needs at least one polygon, since the bounds and the highest vertex number come from the
// corners. Polygons must be convex, because each is fanned from its first corner.
KitStaticMesh kit_solid_mesh(const std::vector<KitPolygon>& faces) {
  KitStaticMesh mesh;
  // The bounds start inside out, so the first corner replaces both ends on each axis.
  std::array<float, 3> low{1e30f, 1e30f, 1e30f};
  std::array<float, 3> high{-1e30f, -1e30f, -1e30f};
  for (const KitPolygon& face : faces) {
    // Taken before the corners are appended, so it is the number of this face's corner 0 and the
    // base for its triangles.
    const auto first = static_cast<std::uint16_t>(mesh.vertices.size());
    for (const auto& corner : face) {
      KitVertex v;
      v.x = corner[0];
      v.y = corner[1];
      v.z = corner[2];
      // Planar projections: enough to tell vertices of different faces apart by coordinates.
      v.u = texture_units(corner[0] + corner[2]);
      v.v = texture_units(corner[1] - corner[2]);
      v.tangent = 0x00FF8080;
      v.binormal = 0x0080FF80;
      v.normal = 0x008080FF;
      mesh.vertices.push_back(v);
      for (std::size_t axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(low[axis], corner[axis]);
        high[axis] = std::max(high[axis], corner[axis]);
      }
    }
    // Counter-clockwise from outside: (c[l] - c[0]) x (c[l+1] - c[0]) points out, so the corners
    // are stored as (0, l + 1, l) for the outward plane normal (p2 - p0) x (p1 - p0).
    for (std::size_t l = 1; l + 1 < face.size(); ++l) {
      // A quad whose first vertex is 4 gives (4, 6, 5) and (4, 7, 6); a polygon of n corners gives
      // n - 2 triangles.
      mesh.indices.insert(mesh.indices.end(),
                          {first, static_cast<std::uint16_t>(first + l + 1), static_cast<std::uint16_t>(first + l)});
    }
  }
  mesh.box_min = low;
  mesh.box_max = high;
  const float dx = high[0] - low[0];
  const float dy = high[1] - low[1];
  const float dz = high[2] - low[2];
  // Centred on the box with half its diagonal as radius, widened by a thousandth so that rounding
  // does not leave a corner just outside.
  mesh.sphere = {(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f, (low[2] + high[2]) * 0.5f,
                 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz) * 1.001f};
  const std::size_t triangles = mesh.indices.size() / 3;
  KitSection section;
  section.highest_vertex = static_cast<std::uint16_t>(mesh.vertices.size() - 1);
  section.triangles = static_cast<std::uint16_t>(triangles);
  section.primitives = static_cast<std::uint16_t>(triangles);
  section.material = 2;
  mesh.rest.sections = {section};
  // The last triangle's number with the top bit set: 12 triangles give 0x800B.
  mesh.rest.faces = {{static_cast<std::uint16_t>(0x8000 + triangles - 1)}};
  mesh.rest.payload = {1, 2, 3, 4};
  return mesh;
}

std::vector<KitPolygon> kit_box_faces(std::array<float, 3> low, std::array<float, 3> high, std::size_t cuts) {
  std::vector<KitPolygon> faces;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::size_t u = (axis + 1) % 3;
    const std::size_t v = (axis + 2) % 3;
    for (const bool upper : {false, true}) {
      for (std::size_t i = 0; i < cuts; ++i) {
        for (std::size_t j = 0; j < cuts; ++j) {
          // Neighbouring squares compute a shared grid line from the same step, so their corners
          // coincide exactly. Two cuts from 0 to 1 give 0, 0.5 and 1.
          const auto along = [&](std::size_t a, std::size_t step) {
            return low[a] + (high[a] - low[a]) * static_cast<float>(step) / static_cast<float>(cuts);
          };
          const auto corner = [&](std::size_t si, std::size_t sj) {
            std::array<float, 3> p{};
            p[axis] = upper ? high[axis] : low[axis];
            p[u] = along(u, si);
            p[v] = along(v, sj);
            return p;
          };
          // (u, v, axis) is right-handed, so u then v turns counter-clockwise seen from +axis.
          KitPolygon quad{corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
          // The low side is seen from the opposite direction, so its order is reversed, with
          // corner 0 kept in front.
          if (!upper) quad = {quad[0], quad[3], quad[2], quad[1]};
          faces.push_back(std::move(quad));
        }
      }
    }
  }
  return faces;
}

KitStaticMesh kit_box_mesh(std::array<float, 3> low, std::array<float, 3> high) {
  return kit_solid_mesh(kit_box_faces(low, high));
}

KitStaticMesh kit_extrusion_mesh(const std::vector<std::array<float, 2>>& outline, float length) {
  const std::size_t sides = outline.size();
  std::vector<KitPolygon> faces;
  KitPolygon bottom;
  KitPolygon top;
  for (std::size_t i = 0; i < sides; ++i) {
    const auto& a = outline[i];
    const auto& b = outline[(i + 1) % sides];
    // Along the edge, then up: for a counter-clockwise outline this order faces outward. The
    // modulo above joins the last corner back to the first.
    faces.push_back({{a[0], a[1], 0}, {b[0], b[1], 0}, {b[0], b[1], length}, {a[0], a[1], length}});
    top.push_back({a[0], a[1], length});
    // The bottom is seen from below, so it takes the outline back to front: corners 3, 2, 1, 0 for
    // a square. The top keeps the outline's order.
    bottom.push_back({outline[sides - 1 - i][0], outline[sides - 1 - i][1], 0});
  }
  faces.push_back(std::move(bottom));
  faces.push_back(std::move(top));
  return kit_solid_mesh(faces);
}

// Corners run counter-clockwise from (radius, 0), as the extrusion requires. Six sides give 8
// faces, 36 vertices and 20 triangles.
KitStaticMesh kit_prism_mesh(std::size_t sides, float radius, float length) {
  std::vector<std::array<float, 2>> outline;
  for (std::size_t i = 0; i < sides; ++i) {
    const double angle = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(sides);
    outline.push_back({radius * static_cast<float>(std::cos(angle)), radius * static_cast<float>(std::sin(angle))});
  }
  return kit_extrusion_mesh(outline, length);
}

}  // namespace bs::testkit
