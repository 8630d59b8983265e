#pragma once
// For the suppressor and muzzle tests: the rings and triangles a rebuild is expected to make,
// reading triangles and normals back, and the road of a rebuilt frame through a package.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "rest/restblock.h"
#include "staticmesh/static_mesh.h"
#include "testkit/mesh_edit.h"
#include "testkit/weapon_frames.h"
#include "upkg/package.h"
#include "vektor/vec3.h"
#include "waffen/ring_tools.h"
#include "waffen/round_part_rebuild.h"

namespace bs::round_part_testing {

using Rebuild = std::function<std::expected<GentleRebuildSummary, MeshError>(StaticMeshRecord&, std::size_t)>;

// The rebuild to n sides fails with `message` and leaves the mesh as it was.
inline void expect_refused(const StaticMeshRecord& original, const Rebuild& rebuild, std::size_t n,
                           const std::string& message) {
  StaticMeshRecord mesh = original;
  const auto result = rebuild(mesh, n);
  ASSERT_FALSE(result) << message;
  EXPECT_EQ(result.error(), MeshError::format(message));
  EXPECT_EQ(mesh, original) << message;
}

inline Triangle triangle_at(const StaticMeshRecord& mesh, std::size_t slot) {
  return {mesh.indices[3 * slot], mesh.indices[3 * slot + 1], mesh.indices[3 * slot + 2]};
}

// The new ring of n = 6k sides made from `old` (in ring order): old point g at place g*k, new
// vertices numbered from `first_new` at the other places.
inline std::vector<std::uint16_t> expected_ring(const std::vector<std::uint16_t>& old, std::size_t n, std::size_t k,
                                                std::size_t first_new, bool closed) {
  std::vector<std::uint16_t> ring;
  std::size_t next = first_new;
  for (std::size_t i = 0; i < (closed ? n : n + 1); ++i) {
    ring.push_back(i % k == 0 ? old[i / k] : static_cast<std::uint16_t>(next++));
  }
  return ring;
}

inline Vec3 radial(const StaticMeshVertex& v, float cy, float cz) {
  const Vec3 r{0, v.y - cy, v.z - cz};
  return r / length(r);
}

inline void expect_on_circle(const StaticMeshVertex& v, float x, float cy, float cz, float radius, float degrees) {
  EXPECT_EQ(v.x, x);
  const float dy = v.y - cy;
  const float dz = v.z - cz;
  EXPECT_NEAR(std::sqrt(dy * dy + dz * dz), radius, 2e-6f);
  EXPECT_NEAR(ring_angle(v, cy, cz), degrees, 1e-3f);
}

// The vertex's stored normal points along `direction` (within about 18 degrees).
inline void expect_normal_along(const StaticMeshVertex& v, Vec3 direction) {
  const auto component = [&](int shift) {
    return (static_cast<float>((v.normal.bits >> shift) & 0xFF) - 128.0f) / 127.0f;
  };
  const Vec3 normal{component(16), component(8), component(0)};
  EXPECT_GT(dot(normal, direction) / length(normal), 0.95f) << v.x << " " << v.y << " " << v.z;
}

// Every old vertex is where it was and every triangle slot outside the part holds its old
// triangle.
inline void expect_old_vertices_and_frame_slots_kept(const StaticMeshRecord& original, const StaticMeshRecord& mesh,
                                                     std::span<const std::size_t> frame_slots) {
  ASSERT_GE(mesh.vertices.size(), original.vertices.size());
  EXPECT_TRUE(std::equal(original.vertices.begin(), original.vertices.end(), mesh.vertices.begin()));
  for (std::size_t slot : frame_slots) EXPECT_EQ(triangle_at(mesh, slot), triangle_at(original, slot)) << slot;
}

// Rebuilds the frame to 12, 36 and 96 sides: each of its `rings` rings gains n - 6 points and
// the part as many triangles; the summary says so, with the sides going from 6 to n; the old
// vertices and the frame's own triangles stay. `expect_sides` checks the side counters.
inline void expect_growth(const testkit::KitWeaponFrame& frame, const Rebuild& rebuild, std::size_t rings,
                          const std::function<void(const StaticMeshRecord&, std::size_t)>& expect_sides) {
  const StaticMeshRecord original = testkit::read_kit_mesh(frame.mesh);
  const std::size_t vertices = original.vertices.size();
  const std::size_t triangles = original.indices.size() / 3;
  for (std::size_t n : {12u, 36u, 96u}) {
    SCOPED_TRACE(n);
    StaticMeshRecord mesh = original;
    const auto summary = rebuild(mesh, n);
    ASSERT_TRUE(summary) << debug_mesh_error(summary.error());
    const std::size_t added = rings * (n - 6);
    EXPECT_EQ(*summary, (GentleRebuildSummary{vertices, vertices + added, triangles, triangles + added, 6, n}));
    expect_sides(mesh, n);
    expect_old_vertices_and_frame_slots_kept(original, mesh, frame.frame_slots);
  }
}

// The rebuild applied to the kit mesh inside a package, as the content build writes it: the
// package passes its self-check, and the mesh read back from it is the one rebuilt in memory,
// with its one section counting every triangle and vertex.
inline void expect_rebuild_survives_package(
    const testkit::KitStaticMesh& kit,
    const std::function<std::expected<GentleRebuildSummary, MeshError>(StaticMeshRecord&)>& rebuild) {
  StaticMeshRecord rebuilt;
  const testkit::Bytes package = testkit::package_after_mesh_edit(kit, [&](StaticMeshRecord& mesh) {
    const auto summary = rebuild(mesh);
    ASSERT_TRUE(summary) << debug_mesh_error(summary.error());
    rebuilt = mesh;
  });
  EXPECT_EQ(testkit::package_check_problems(package), "");

  const auto parsed = parse_package(package);
  ASSERT_TRUE(parsed);
  const ExportEntry& part = parsed->exports[1];
  const auto body = std::span(package).subspan(static_cast<std::size_t>(part.serial_offset),
                                               static_cast<std::size_t>(part.serial_size));
  const auto read = read_static_mesh(body, testkit::kit_body_names());
  ASSERT_TRUE(read) << debug_mesh_error(read.error());
  // The file keeps texture coordinates in steps of 1/2048, so the comparison is with the rebuilt
  // mesh as written.
  const auto written = read_static_mesh(write_static_mesh(rebuilt), testkit::kit_body_names());
  ASSERT_TRUE(written);
  EXPECT_EQ(read->vertices, written->vertices);
  EXPECT_EQ(read->indices, rebuilt.indices);
  const auto block = parse_restblock(read->rest, true, part.serial_offset + part.serial_size - read->rest.size());
  ASSERT_TRUE(block) << block.error();
  ASSERT_EQ(block->sections.size(), 1u);
  const auto u16_at = [&](std::size_t at) {
    return static_cast<std::size_t>(block->sections[0].raw[at] | (block->sections[0].raw[at + 1] << 8));
  };
  EXPECT_EQ(u16_at(12), read->vertices.size() - 1);  // highest vertex
  EXPECT_EQ(u16_at(14), read->indices.size() / 3);   // triangles
  EXPECT_EQ(u16_at(16), read->indices.size() / 3);   // primitives
}

}  // namespace bs::round_part_testing
