#pragma once
// The 36-byte skinned vertex of skeletal meshes, the same in the file and in memory, and the
// readers of runs of them and of u16 lists at known positions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "reader/read_error.h"
#include "staticmesh/static_mesh.h"

namespace bs {

inline constexpr std::size_t kSkinVertexBytes = 36;

// Bytes 0-11 position; 12 and 14 texture coordinates (value / 2048); 16 and 20 two carried
// packed vectors; 24 the normal; 28 four bone slots naming bones by their place in the bone
// palette of the vertex's render section; 32 four weights, one per slot (0 marks an empty slot,
// the weights of a vertex sum to 255).
struct SkinVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  std::uint16_t u = 0;
  std::uint16_t v = 0;
  PackedVector packed1;
  PackedVector packed2;
  PackedVector normal;
  std::array<std::uint8_t, 4> bones{};
  std::array<std::uint8_t, 4> weights{};

  friend bool operator==(const SkinVertex&, const SkinVertex&) = default;
};

// The vertex stored at `pos`; the caller has made sure that its 36 bytes lie inside `bytes`.
SkinVertex read_skin_vertex(std::span<const std::uint8_t> bytes, std::size_t pos);

// Appends the vertex's 36 bytes.
void write_skin_vertex(std::vector<std::uint8_t>& out, const SkinVertex& vertex);

// The vertices first..last-1 of an array whose vertex 0 lies at `pos`. A range that runs past
// the buffer fails with Ende (where the range starts, its bytes, the bytes left there) before
// anything is allocated.
std::expected<std::vector<SkinVertex>, ReadError> read_skin_vertices(std::span<const std::uint8_t> bytes,
                                                                     std::size_t pos, std::size_t first,
                                                                     std::size_t last);

// The same for the vertex array of a skin block, which starts at byte 8 of the block.
std::expected<std::vector<SkinVertex>, ReadError> read_skin_block_vertices(std::span<const std::uint8_t> block,
                                                                           std::size_t first, std::size_t last);

// `count` u16 values from `pos`, checked the same way.
std::expected<std::vector<std::uint16_t>, ReadError> read_u16_array(std::span<const std::uint8_t> bytes,
                                                                    std::size_t pos, std::size_t count);

}  // namespace bs
