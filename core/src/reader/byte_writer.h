#pragma once
// Appending little-endian values and compact indices to a byte vector: the writing side of
// ByteReader, used by every serialiser.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bs {

void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value);
void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value);
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value);
void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

// Overwrites four bytes at `at` (which must lie inside `out`) with a little-endian value.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value);

// Appends the compact-index encoding of `value`: as many 7-bit groups as its magnitude needs.
// Magnitudes of 2^34 and above take six bytes or more, which the reader does not read back.
void write_compact_index(std::int64_t value, std::vector<std::uint8_t>& out);

// The number of bytes write_compact_index appends for `value`.
std::size_t compact_index_len(std::int64_t value);

}  // namespace bs
