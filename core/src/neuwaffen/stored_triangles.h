#pragma once
// What the high-detail pistol (BSPISTO1) and knife (BSMESSR1) data have in common: an eight-byte
// magic, the sheet size and scale, and lists of 101-byte stored triangles (three corners of
// position, normal and texture coordinates as f32, a u32 group word and a kind byte). Each
// reader keeps its own fault text; these helpers only say whether a read fits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "neuwaffen/part_triangle.h"
#include "reader/byte_reader.h"

namespace bs {

inline constexpr std::uint64_t kStoredTriangleBytes = 101;
// The most triangles one stored list may hold.
inline constexpr std::uint32_t kMaxStoredTriangles = 1'048'576;

struct StoredSheetHeader {
  std::uint32_t sheet_size = 0;  // a power of two, 256..4096
  float scale = 0;               // texels per model unit: above 0 and finite
};

// The magic, sheet size and scale at the start of `data`, checked; the reader then stands at 16.
// None when the data is shorter than 16 bytes, the magic differs or a value is out of range.
std::optional<StoredSheetHeader> read_stored_sheet_header(std::span<const std::uint8_t> data, std::string_view magic);

// The next n bytes, the reader moved past them; none when fewer than n remain (the reader stays).
std::optional<std::span<const std::uint8_t>> take_stored_bytes(ByteReader& reader, std::uint64_t n);

// A list's triangle count, read from the next four bytes; none when the bytes are missing, the
// count is above kMaxStoredTriangles or its triangles cannot fit in the bytes left, so that no
// list is reserved for triangles the data cannot hold.
std::optional<std::uint32_t> take_stored_count(ByteReader& reader);

// One stored triangle from its 101 bytes; the kind is the stored byte as it stands.
PartTriangle decode_stored_triangle(std::span<const std::uint8_t> stored);

}  // namespace bs
