/*
 * Flattens each part triangle into a mesh triangle; the brace list relies on MeshCorner declaring
 * u, v, then the position, then the normal.
 */
#include "neuwaffen/part_triangle.h"

namespace bs {

std::vector<MeshTriangle> triangles_to_corner_vertices(std::span<const PartTriangle> triangles) {
  std::vector<MeshTriangle> mesh;
  mesh.reserve(triangles.size());
  for (const PartTriangle& triangle : triangles) {
    MeshTriangle& out = mesh.emplace_back();
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec3 p = triangle.position[k];
      const Vec3 n = triangle.normal[k];
      out.corners[k] = {triangle.uv[k].u, triangle.uv[k].v, p.x, p.y, p.z, n.x, n.y, n.z};
    }
  }
  return mesh;
}

}  // namespace bs
