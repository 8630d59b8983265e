#pragma once
// A mesh taken from Double Agent, from a StaticMesh of its object package or a mesh part of the
// embedded bundle: the game's static mesh vertices, three u16 indices per triangle, and runs of
// triangles that share one material.

#include <cstdint>
#include <string>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// One run of triangles; the sections cover the index list in order and without gaps.
struct DaSection {
  std::uint32_t triangles = 0;
  std::string material;

  friend bool operator==(const DaSection&, const DaSection&) = default;
};

struct DaPart {
  std::vector<StaticMeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<DaSection> sections;

  friend bool operator==(const DaPart&, const DaPart&) = default;
};

}  // namespace bs
