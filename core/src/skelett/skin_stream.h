#pragma once
// The skin vertex stream of a SkeletalMesh body: the run of 36-byte skinned vertices and the
// 16-bit index list that the game draws. Its position is not fixed; it is found by a forward
// search behind the points, anchored on the point of wedge 0, and replaced as a whole.
//
// Layout: u32 1, compact vertex count n (1 to 400,000), n vertices, u32 1, compact index count
// m (a negative count counts as 0), m u16 indices.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "skelett/lod_mesh.h"
#include "skelett/skin_vertex.h"

namespace bs {

struct SkinVertexStream {
  std::vector<SkinVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::uint64_t stream_start = 0;  // the vertex stream mark
  std::uint64_t vertices_end = 0;  // the index list mark
  std::uint64_t stream_end = 0;    // the first byte behind the indices

  friend bool operator==(const SkinVertexStream&, const SkinVertexStream&) = default;
};

// The first stream behind the points whose first vertex lies within 0.002 (strictly) of the
// point of wedge 0 on every axis; nothing when the record has no wedges, wedge 0 names no point,
// or no candidate passes.
std::optional<SkinVertexStream> find_skin_vertex_stream(std::span<const std::uint8_t> body, const LodMeshRecord& mesh);

// A new body: the bytes before the stream, the new stream (counts in their shortest compact
// form), the bytes behind the old index list. Positions in front of stream_start stay valid.
std::vector<std::uint8_t> write_vertex_stream(std::span<const std::uint8_t> body, const SkinVertexStream& stream,
                                              std::span<const SkinVertex> vertices,
                                              std::span<const std::uint16_t> indices);

// Writes point `point` of the point array in place; false (and nothing written) when the
// number is not below the stored point count or the point does not lie inside the body.
bool set_mesh_point(std::span<std::uint8_t> body, const LodMeshRecord& mesh, std::uint64_t point,
                    const std::array<float, 3>& position);

}  // namespace bs
