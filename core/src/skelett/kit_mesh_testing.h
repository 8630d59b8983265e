#pragma once
// For the skeletal mesh and skin block tests: a test kit mesh written to bytes and read back
// through the LOD reader, the starting point of every search and patch test, and kit vertices
// in the library's form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skelett/lod_mesh.h"
#include "skelett/skin_vertex.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs::kit_mesh_testing {

inline const std::vector<std::string>& kit_names() {
  static const std::vector<std::string> names = testkit::kit_skeleton_names();
  return names;
}

// The content library's form of a kit vertex.
inline SkinVertex skin_vertex_of(const testkit::KitSkinVertex& k) {
  return {k.x, k.y, k.z, k.u, k.v, {k.packed1}, {k.packed2}, {k.normal}, k.bones, k.weights};
}

struct Read {
  testkit::KitSkeletalBody written;
  LodMeshRecord mesh;
};

inline Read read_kit(const testkit::KitSkeletalMesh& kit) {
  Read read{testkit::skeletal_mesh_body(kit), {}};
  auto mesh = read_lod_mesh(read.written.body, kit_names());
  EXPECT_TRUE(mesh) << debug_mesh_error(mesh.error());
  if (mesh) read.mesh = std::move(*mesh);
  return read;
}

// The kit mesh with decoys in front of every searched structure, read.
inline Read read_decoyed_kit() {
  testkit::KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  testkit::add_skeletal_decoys(kit, 2);
  return read_kit(kit);
}

}  // namespace bs::kit_mesh_testing
