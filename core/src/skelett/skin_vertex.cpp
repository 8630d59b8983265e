/*
 * Converts skinned vertices and u16 lists between their stored bytes and memory. Single vertices
 * are read and appended field by field without a bounds check on reading, while the functions for
 * runs first pass the whole range through one shared check and only then reserve memory and read.
 * The block reader is the general vertex reader with a fixed start.
 */
#include "skelett/skin_vertex.h"

#include <bit>

#include "reader/byte_writer.h"
#include "skelett/body_bytes.h"

namespace bs {

namespace {

constexpr std::size_t kSkinBlockVerticesAt = 8;

// The error of a run of `count` items of `width` bytes at `pos` that does not fit, or nothing.
std::expected<void, ReadError> check_run(std::span<const std::uint8_t> bytes, std::size_t pos, std::size_t count,
                                         std::size_t width) {
  // A position at or past the end leaves 0 bytes instead of wrapping below zero. A count of 0
  // passes even there.
  const std::size_t left = pos < bytes.size() ? bytes.size() - pos : 0;
  // Division instead of count * width, so that a damaged count cannot overflow the check.
  if (count > left / width) {
    // With 20 bytes left and a width of 36, 20 / 36 is 0, so a count of 1 already fails and
    // reports 36 needed, 20 left.
    const std::uint64_t need = static_cast<std::uint64_t>(count) * width;
    return std::unexpected(ReadError::ende(pos, need, left));
  }
  return {};
}

}  // namespace

SkinVertex read_skin_vertex(std::span<const std::uint8_t> bytes, std::size_t pos) {
  using namespace skelett;
  SkinVertex vertex;
  vertex.x = f32_at(bytes, pos);
  vertex.y = f32_at(bytes, pos + 4);
  vertex.z = f32_at(bytes, pos + 8);
  vertex.u = u16_at(bytes, pos + 12);
  vertex.v = u16_at(bytes, pos + 14);
  vertex.packed1.bits = u32_at(bytes, pos + 16);
  vertex.packed2.bits = u32_at(bytes, pos + 20);
  vertex.normal.bits = u32_at(bytes, pos + 24);
  // Slot i and weight i belong together but are stored as two groups of four bytes, so the last
  // byte read is at pos + 35.
  for (std::size_t i = 0; i < 4; ++i) {
    vertex.bones[i] = bytes[pos + 28 + i];
    vertex.weights[i] = bytes[pos + 32 + i];
  }
  return vertex;
}

// The order of the appends is the layout: 12 + 4 + 12 + 4 + 4 bytes make 36. It has to mirror the
// offsets in read_skin_vertex, and the floats go out as bit patterns so that no value changes on
// the way.
void write_skin_vertex(std::vector<std::uint8_t>& out, const SkinVertex& vertex) {
  append_u32(out, std::bit_cast<std::uint32_t>(vertex.x));
  append_u32(out, std::bit_cast<std::uint32_t>(vertex.y));
  append_u32(out, std::bit_cast<std::uint32_t>(vertex.z));
  append_u16(out, vertex.u);
  append_u16(out, vertex.v);
  append_u32(out, vertex.packed1.bits);
  append_u32(out, vertex.packed2.bits);
  append_u32(out, vertex.normal.bits);
  append_bytes(out, vertex.bones);
  append_bytes(out, vertex.weights);
}

std::expected<std::vector<SkinVertex>, ReadError> read_skin_vertices(std::span<const std::uint8_t> bytes,
                                                                     std::size_t pos, std::size_t first,
                                                                     std::size_t last) {
  std::vector<SkinVertex> vertices;
  // An empty or reversed range succeeds before any position is looked at, which also keeps last -
  // first from wrapping below.
  if (last <= first) return vertices;
  // A first vertex beyond any buffer cannot be read either; saturate instead of wrapping.
  const std::size_t start = first > (SIZE_MAX - pos) / kSkinVertexBytes ? SIZE_MAX : pos + first * kSkinVertexBytes;
  // A saturated start lies past every buffer, so the check finds 0 bytes left and fails. Once it
  // passes, no offset in the loop can overflow or leave the buffer.
  if (auto ok = check_run(bytes, start, last - first, kSkinVertexBytes); !ok) return std::unexpected(ok.error());
  vertices.reserve(last - first);
  for (std::size_t k = 0; k < last - first; ++k) vertices.push_back(read_skin_vertex(bytes, start + k * kSkinVertexBytes));
  return vertices;
}

std::expected<std::vector<SkinVertex>, ReadError> read_skin_block_vertices(std::span<const std::uint8_t> block,
                                                                           std::size_t first, std::size_t last) {
  return read_skin_vertices(block, kSkinBlockVerticesAt, first, last);
}

std::expected<std::vector<std::uint16_t>, ReadError> read_u16_array(std::span<const std::uint8_t> bytes,
                                                                    std::size_t pos, std::size_t count) {
  // Must come before the reserve, or a damaged count would decide how much memory is requested.
  if (auto ok = check_run(bytes, pos, count, 2); !ok) return std::unexpected(ok.error());
  std::vector<std::uint16_t> values;
  values.reserve(count);
  for (std::size_t k = 0; k < count; ++k) values.push_back(skelett::u16_at(bytes, pos + 2 * k));
  return values;
}

}  // namespace bs
