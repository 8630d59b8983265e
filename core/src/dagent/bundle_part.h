#pragma once
// Mesh parts of the embedded bundle (entries "teil/{name}"), all numbers little-endian:
//   u32 V, then V vertices of 32 bytes: x, y, z, u, v (f32) and tangent, binormal, normal
//   (packed vectors, u32 each);
//   u32 I, then I u16 indices;
//   u32 S, then S sections: u32 triangle count, u8 name length L, L bytes of UTF-8 name.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "dagent/da_part.h"

namespace bs {

// The u32 at `pos`, moving `pos` past it; "Buendel zu kurz" when four bytes are not there.
std::expected<std::uint32_t, std::string> read_bundle_u32(std::span<const std::uint8_t> bytes, std::size_t& pos);

// The part in the bytes. Errors: "Buendel zu kurz" (a count missing), "kurz" (a vertex, an
// index or a section name cut off), "Sectionname kaputt" (a name that is no UTF-8). The sections
// are not checked against the indices; bytes after the last section are ignored.
std::expected<DaPart, std::string> parse_bundle_part(std::span<const std::uint8_t> bytes);

// The part of the bundle entry "teil/{name}" (exact name); "{} nicht im Buendel" with the entry
// name when there is none.
std::expected<DaPart, std::string> read_bundle_part(const std::vector<AssetItem>& bundle, std::string_view name);

}  // namespace bs
