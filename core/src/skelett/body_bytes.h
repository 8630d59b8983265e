#pragma once
// Little-endian values at fixed positions of a mesh body, for the pattern searches and the
// in-place patches of skeletal meshes. The readers here do not check bounds: every caller has
// made sure that the bytes lie inside the buffer. `compact_at` is the checked exception.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "reader/byte_reader.h"

namespace bs::skelett {

inline std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
}

inline std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return static_cast<std::uint32_t>(bytes[pos]) | (static_cast<std::uint32_t>(bytes[pos + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[pos + 2]) << 16) | (static_cast<std::uint32_t>(bytes[pos + 3]) << 24);
}

inline float f32_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return std::bit_cast<float>(u32_at(bytes, pos));
}

inline void put_u16_at(std::span<std::uint8_t> bytes, std::size_t pos, std::uint16_t value) {
  bytes[pos] = static_cast<std::uint8_t>(value);
  bytes[pos + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32_at(std::span<std::uint8_t> bytes, std::size_t pos, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A compact index decoded at `pos` and the position behind it; nothing when it runs past the end.
struct CompactAt {
  std::int64_t value = 0;
  std::size_t end = 0;
};

inline std::optional<CompactAt> compact_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  ByteReader reader(bytes, pos);
  auto value = reader.read_compact_index();
  if (!value) return std::nullopt;
  return CompactAt{*value, reader.pos};
}

}  // namespace bs::skelett
