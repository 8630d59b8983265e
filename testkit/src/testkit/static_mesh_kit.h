#pragma once
// Writers of StaticMesh bodies and their tail blocks ("Restblock") for tests. They write the
// bytes field by field on their own, so that the readers of the content library are checked
// against an independent writer.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct KitSection {
  std::uint16_t first_index = 0;
  std::uint16_t lowest_vertex = 0;
  std::uint16_t highest_vertex = 0;
  std::uint16_t triangles = 0;
  std::uint16_t primitives = 0;
  std::int64_t material = 1;
  std::array<std::uint8_t, 8> lead{};   // the section's first 8 bytes
  std::array<std::uint8_t, 4> trail{};  // its last 4 bytes
};

struct KitRestblock {
  std::uint32_t tag = 0x20EA;
  std::uint32_t field_b4 = 0;  // not 0: colour fields follow
  std::vector<std::uint32_t> colours;
  std::uint32_t colour_revision = 0;
  std::vector<KitSection> sections;
  std::vector<std::vector<std::uint16_t>> nodes;  // the numbers of each collision node
  std::size_t vectors = 0;                        // 12-byte values, filled with a pattern
  std::vector<std::int64_t> refs;
  Bytes raw;  // the "Bytes" array
  std::vector<std::vector<std::uint16_t>> faces;  // the numbers of each collision face
  bool with_mark = true;  // skip mark and payload, as in the game's packages
  Bytes payload;
  Bytes tail;
};

// The block's bytes; the skip mark is computed for a block whose first byte lies at
// `block_offset` in its package.
Bytes restblock_bytes(const KitRestblock& block, std::uint64_t block_offset = 0);

// The offset of the skip mark within the block (0 when the block has none).
std::size_t restblock_mark_offset(const KitRestblock& block);

struct KitVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  std::int16_t u = 0;  // in units of 1/2048
  std::int16_t v = 0;
  std::uint32_t tangent = 0;
  std::uint32_t binormal = 0;
  std::uint32_t normal = 0;
};

struct KitStaticMesh {
  Bytes props{0x00};  // a property list; a lone name index 0 ends it at once
  std::array<float, 3> box_min{};
  std::array<float, 3> box_max{};
  std::uint8_t box_valid = 1;
  std::array<float, 4> sphere{};
  std::vector<KitVertex> vertices;
  std::int32_t after_vertices = 0;
  std::vector<std::uint16_t> indices;
  std::int32_t after_indices = 0;
  std::vector<std::uint16_t> wireframe;
  std::int32_t after_wireframe = 0;
  KitRestblock rest;
};

// The body's bytes for a body that starts at `body_offset` in its package (so that the tail
// block's skip mark is right there).
Bytes static_mesh_body(const KitStaticMesh& mesh, std::uint64_t body_offset = 0);

// The name table a kit body is read with outside a package: "None" first, as the kit's packages
// hold it, so that the body's property list closes with name index 0.
std::span<const std::string> kit_body_names();

// The byte length of everything in front of the tail block.
std::size_t static_mesh_head_length(const KitStaticMesh& mesh);

// A small sound mesh: a square of two triangles in one section, with fitting bounds,
// a collision node and face naming both triangles, and a skip mark with an 8-byte payload.
KitStaticMesh kit_square_mesh();

// A mesh with `sections` sections of `triangles_each` triangles, sharing `vertex_count` vertices
// laid out on a line.
KitStaticMesh kit_sectioned_mesh(std::size_t sections, std::size_t triangles_each, std::size_t vertex_count);

// Compact index bytes as the game writes them (shortest form), and little-endian values.
void put_compact(Bytes& out, std::int64_t value);
void put_u16(Bytes& out, std::uint16_t v);
void put_u32(Bytes& out, std::uint32_t v);
void put_f32(Bytes& out, float v);

}  // namespace bs::testkit
