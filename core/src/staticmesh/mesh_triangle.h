#pragma once
// The triangle lists from which new mesh parts are built and on which sheets are painted: every
// corner carries its own texture coordinates, position and normal, so a list says everything
// about its surface without shared vertices.

#include <array>

namespace bs {

// One corner: texture coordinates as the mesh stores them, position in the mesh's own units,
// and a normal that need not have unit length.
struct MeshCorner {
  float u = 0;
  float v = 0;
  float x = 0;
  float y = 0;
  float z = 0;
  float nx = 0;
  float ny = 0;
  float nz = 0;

  friend bool operator==(const MeshCorner&, const MeshCorner&) = default;
};

// Three corners in the order of their source.
struct MeshTriangle {
  std::array<MeshCorner, 3> corners;

  friend bool operator==(const MeshTriangle&, const MeshTriangle&) = default;
};

static_assert(sizeof(MeshCorner) == 32 && sizeof(MeshTriangle) == 96);

}  // namespace bs
