/*
 * Decodes a mesh part from the little-endian bytes of a bundle entry. read_bundle_part finds the
 * entry by name and passes its payload to parse_bundle_part, which reads vertices, indices and
 * sections in that order. One running position moves through the bytes, so each block must be
 * consumed completely before the next count can be read. The first error ends the parse, and no
 * partly filled part is returned.
 */
#include "dagent/bundle_part.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "text/utf8.h"

namespace bs {
namespace {

// Eight fields of four bytes each: five floats and three packed vectors.
constexpr std::size_t kVertexBytes = 32;
constexpr std::size_t kSectionMinBytes = 5;  // the triangle count and the name length

std::string short_text() { return "kurz"; }

// Callers must have made sure that four bytes are there. Each byte is widened before its shift, as
// a plain byte of 0x80 or more shifted by 24 would run into the sign bit of int.
std::uint32_t u32_at(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

float f32_at(const std::uint8_t* at) { return std::bit_cast<float>(u32_at(at)); }

// Gives 0 for a position at or past the end, where a bare subtraction would wrap to a huge number.
std::size_t left(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return pos < bytes.size() ? bytes.size() - pos : 0;
}

StaticMeshVertex vertex_at(const std::uint8_t* at) {
  StaticMeshVertex v;
  v.x = f32_at(at);
  v.y = f32_at(at + 4);
  v.z = f32_at(at + 8);
  v.u = f32_at(at + 12);
  v.v = f32_at(at + 16);
  v.tangent.bits = u32_at(at + 20);
  v.binormal.bits = u32_at(at + 24);
  v.normal.bits = u32_at(at + 28);
  return v;
}

// The lossy conversion replaces what is not valid UTF-8, so text that comes back changed was
// invalid.
bool valid_utf8(std::string_view text) { return utf8_lossy(text) == text; }

}  // namespace

std::expected<std::uint32_t, std::string> read_bundle_u32(std::span<const std::uint8_t> bytes, std::size_t& pos) {
  // On failure `pos` stays where it was, and it moves only after a complete read.
  if (left(bytes, pos) < 4) return std::unexpected(std::string("Buendel zu kurz"));
  const std::uint32_t value = u32_at(bytes.data() + pos);
  pos += 4;
  return value;
}

std::expected<DaPart, std::string> parse_bundle_part(std::span<const std::uint8_t> bytes) {
  DaPart part;
  std::size_t pos = 0;

  // Every count is held against the bytes left before anything is reserved for it, in 64 bits,
  // so a damaged count can neither overflow nor ask for a huge allocation.
  const auto vertex_count = read_bundle_u32(bytes, pos);
  if (!vertex_count) return std::unexpected(vertex_count.error());
  // Dividing the bytes left avoids a product that could overflow: 96 bytes allow 3 vertices, and a
  // count of 4 is refused.
  if (*vertex_count > left(bytes, pos) / kVertexBytes) return std::unexpected(short_text());
  part.vertices.reserve(*vertex_count);
  for (std::uint32_t i = 0; i < *vertex_count; ++i, pos += kVertexBytes) {
    part.vertices.push_back(vertex_at(bytes.data() + pos));
  }

  const auto index_count = read_bundle_u32(bytes, pos);
  if (!index_count) return std::unexpected(index_count.error());
  if (*index_count > left(bytes, pos) / 2) return std::unexpected(short_text());
  part.indices.resize(*index_count);
  for (std::uint32_t i = 0; i < *index_count; ++i, pos += 2) {
    // The low byte comes first: 0x02, 0x01 gives 0x0102.
    part.indices[i] = static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
  }

  const auto section_count = read_bundle_u32(bytes, pos);
  if (!section_count) return std::unexpected(section_count.error());
  // A section takes at least five bytes; reserve no more than the bytes left could hold, and let
  // the reads below find where the list is cut off.
  part.sections.reserve(std::min<std::size_t>(*section_count, left(bytes, pos) / kSectionMinBytes));
  // Even a huge section count ends soon, since each round either uses up at least five bytes or
  // returns an error.
  for (std::uint32_t k = 0; k < *section_count; ++k) {
    const auto triangles = read_bundle_u32(bytes, pos);
    if (!triangles) return std::unexpected(triangles.error());
    if (left(bytes, pos) < 1) return std::unexpected(short_text());
    const std::size_t length = bytes[pos++];
    // The length is one byte, so a name has at most 255 bytes; 0 gives an empty name, which is
    // accepted.
    if (left(bytes, pos) < length) return std::unexpected(short_text());
    std::string name(reinterpret_cast<const char*>(bytes.data() + pos), length);
    pos += length;
    if (!valid_utf8(name)) return std::unexpected(std::string("Sectionname kaputt"));
    part.sections.push_back({*triangles, std::move(name)});
  }
  return part;
}

std::expected<DaPart, std::string> read_bundle_part(const std::vector<AssetItem>& bundle, std::string_view name) {
  const std::string entry = fmt::format("teil/{}", name);
  // The comparison is case-sensitive, and the first of several equal names wins.
  const auto found = std::find_if(bundle.begin(), bundle.end(), [&](const AssetItem& item) { return item.name == entry; });
  if (found == bundle.end()) return std::unexpected(fmt::format("{} nicht im Buendel", entry));
  // An entry without a payload is parsed as empty bytes and so fails with "Buendel zu kurz".
  if (!found->payload) return parse_bundle_part({});
  return parse_bundle_part(*found->payload);
}

}  // namespace bs
