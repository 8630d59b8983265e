/*
 * Finds the skin stream in a mesh body, builds a new body with other vertices and indices in its
 * place, and overwrites single points. The search tries every byte position behind the points and
 * accepts the first where both marks, both counts and the first vertex fit. The offsets it returns
 * tell the writer which bytes to replace, so they must belong to the body being rewritten.
 */
#include "skelett/skin_stream.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "reader/byte_writer.h"
#include "skelett/body_bytes.h"

namespace bs {

namespace {

constexpr std::uint32_t kStreamMark = 1;
constexpr std::int64_t kMaxStreamVertices = 400'000;
// How close the stream's first vertex must lie to the anchor point, per axis.
constexpr float kAnchorTolerance = 0.002f;

bool near_anchor(const SkinVertex& vertex, const std::array<float, 3>& anchor) {
  return std::fabs(vertex.x - anchor[0]) < kAnchorTolerance && std::fabs(vertex.y - anchor[1]) < kAnchorTolerance &&
         std::fabs(vertex.z - anchor[2]) < kAnchorTolerance;
}

// The stream whose vertex mark lies at `i`, when the candidate passes every test.
std::optional<SkinVertexStream> stream_at(std::span<const std::uint8_t> body, std::size_t i,
                                          const std::array<float, 3>& anchor) {
  using namespace skelett;
  const std::size_t length = body.size();
  if (u32_at(body, i) != kStreamMark) return std::nullopt;
  auto count = compact_at(body, i + 4);
  if (!count || count->value < 1 || count->value > kMaxStreamVertices) return std::nullopt;
  const std::size_t v = count->end;
  const auto n = static_cast<std::size_t>(count->value);
  // The first test must pass before the second subtracts, or the unsigned difference would wrap.
  // The four extra bytes are for the mark in front of the index list.
  if (n * kSkinVertexBytes > length - v || 4 > length - v - n * kSkinVertexBytes) return std::nullopt;
  const std::size_t e = v + n * kSkinVertexBytes;
  if (u32_at(body, e) != kStreamMark) return std::nullopt;
  if (!near_anchor(read_skin_vertex(body, v), anchor)) return std::nullopt;
  auto index_count = compact_at(body, e + 4);
  if (!index_count) return std::nullopt;
  const std::size_t h = index_count->end;
  const auto m = static_cast<std::uint64_t>(std::max<std::int64_t>(index_count->value, 0));
  // Dividing the remaining bytes avoids doubling a count that has not been checked yet.
  if (m > (length - h) / 2) return std::nullopt;

  SkinVertexStream stream;
  stream.vertices = *read_skin_vertices(body, v, 0, n);
  stream.indices = *read_u16_array(body, h, static_cast<std::size_t>(m));
  // With one-byte counts, i = 100, n = 3 and m = 6, the vertices start at 105, the index list mark
  // lies at 213, the indices start at 218 and the stream ends at 230.
  stream.stream_start = i;
  stream.vertices_end = e;
  stream.stream_end = h + 2 * m;
  return stream;
}

}  // namespace

std::optional<SkinVertexStream> find_skin_vertex_stream(std::span<const std::uint8_t> body, const LodMeshRecord& mesh) {
  if (mesh.wedges.empty() || mesh.wedges[0].point >= mesh.points.size()) return std::nullopt;
  const std::array<float, 3>& anchor = mesh.points[mesh.wedges[0].point];
  // Most candidates fail at the mark test, which needs only the four bytes at i.
  for (std::uint64_t i = mesh.end_pos; i + 8 < body.size(); ++i) {
    if (auto stream = stream_at(body, static_cast<std::size_t>(i), anchor)) return stream;
  }
  return std::nullopt;
}

// The offsets in `stream` describe the old body. After a change in size, search the result again
// before replacing its stream once more.
std::vector<std::uint8_t> write_vertex_stream(std::span<const std::uint8_t> body, const SkinVertexStream& stream,
                                              std::span<const SkinVertex> vertices,
                                              std::span<const std::uint16_t> indices) {
  // A stream from another body must not make the copy read outside this one.
  const auto start = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(stream.stream_start, body.size()));
  // An end in front of the start is raised to it, so no byte of the old body is copied twice.
  const auto end = static_cast<std::ptrdiff_t>(std::clamp<std::uint64_t>(stream.stream_end, start, body.size()));
  std::vector<std::uint8_t> out;
  out.reserve(body.size() + kSkinVertexBytes * vertices.size());
  out.insert(out.end(), body.begin(), body.begin() + start);
  append_u32(out, kStreamMark);
  write_compact_index(static_cast<std::int64_t>(vertices.size()), out);
  for (const SkinVertex& vertex : vertices) write_skin_vertex(out, vertex);
  append_u32(out, kStreamMark);
  write_compact_index(static_cast<std::int64_t>(indices.size()), out);
  for (std::uint16_t index : indices) append_u16(out, index);
  out.insert(out.end(), body.begin() + end, body.end());
  return out;
}

// Only the body changes. mesh.points keeps the old position, and find_skin_vertex_stream takes its
// anchor from there.
bool set_mesh_point(std::span<std::uint8_t> body, const LodMeshRecord& mesh, std::uint64_t point,
                    const std::array<float, 3>& position) {
  if (mesh.points_pos >= body.size()) return false;
  auto count = skelett::compact_at(body, static_cast<std::size_t>(mesh.points_pos));
  if (!count) return false;
  const auto stored = static_cast<std::uint64_t>(std::max<std::int64_t>(count->value, 0));
  if (point >= stored) return false;
  const std::uint64_t room = body.size() - count->end;
  // Only whole points of 12 bytes count: 30 bytes of room hold points 0 and 1. Dividing also
  // avoids an overflow in point * 12.
  if (point >= room / 12) return false;
  const std::size_t at = count->end + static_cast<std::size_t>(point) * 12;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    skelett::put_u32_at(body, at + 4 * axis, std::bit_cast<std::uint32_t>(position[axis]));
  }
  return true;
}

}  // namespace bs
