#pragma once
// Writers of Double Agent mesh data for tests: a StaticMesh body whose sections stand in the
// tail block the way Double Agent keeps them, and the mesh parts of the embedded bundle.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

struct KitDaSection {
  std::uint16_t first_index = 0;
  std::uint16_t triangles = 0;
  std::optional<std::uint16_t> triangles_again;  // the repeated count; the same when empty
  std::int64_t material = 0;                      // a compact object reference
};

// The tail block: four unused bytes, the compact section count (the number of sections unless
// `count` says otherwise), then one record per section.
Bytes da_section_table(const std::vector<KitDaSection>& sections, std::optional<std::int64_t> count = std::nullopt);

// A StaticMesh body: the head of `mesh` (property list to wireframe) and `tail` as its tail block.
Bytes da_static_mesh_body(const KitStaticMesh& mesh, const Bytes& tail);

// `triangles` triangles over a line of vertices, index k being k % 7 (so at least 7 vertices).
KitStaticMesh da_triangle_mesh(std::size_t triangles);

struct KitBundleVertex {
  float x = 0, y = 0, z = 0, u = 0, v = 0;
  std::uint32_t tangent = 0, binormal = 0, normal = 0;
};

struct KitBundleSection {
  std::uint32_t triangles = 0;
  std::string name;  // any bytes; its length is written as one byte
};

struct KitBundlePart {
  std::vector<KitBundleVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<KitBundleSection> sections;
};

Bytes bundle_part_bytes(const KitBundlePart& part);

}  // namespace bs::testkit
