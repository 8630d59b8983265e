/*
 * Fixed-width reads check remaining() first and move `pos` only once the bytes fit, so a failure
 * leaves the cursor in place. The signed and float reads build on read_u32, and the compact index
 * on read_u8. Reads made of several steps keep the progress of the steps that succeeded.
 */
#include "reader/byte_reader.h"

#include <bit>

namespace bs {

std::expected<std::uint8_t, ReadError> ByteReader::read_u8() {
  if (remaining() < 1) return std::unexpected(ende(1));
  return bytes_[pos++];
}

std::expected<std::uint16_t, ReadError> ByteReader::read_u16() {
  if (remaining() < 2) return std::unexpected(ende(2));
  const auto v = static_cast<std::uint16_t>(bytes_[pos] | (bytes_[pos + 1] << 8));
  pos += 2;
  return v;
}

std::expected<std::uint32_t, ReadError> ByteReader::read_u32() {
  if (remaining() < 4) return std::unexpected(ende(4));
  // Each byte is widened before the shift; a plain uint8_t would be promoted to int, and a set top
  // bit shifted by 24 would reach its sign bit.
  const std::uint32_t v = static_cast<std::uint32_t>(bytes_[pos]) | (static_cast<std::uint32_t>(bytes_[pos + 1]) << 8) |
                          (static_cast<std::uint32_t>(bytes_[pos + 2]) << 16) |
                          (static_cast<std::uint32_t>(bytes_[pos + 3]) << 24);
  pos += 4;
  return v;
}

std::expected<std::int32_t, ReadError> ByteReader::read_i32() {
  auto v = read_u32();
  if (!v) return std::unexpected(v.error());
  return static_cast<std::int32_t>(*v);
}

std::expected<float, ReadError> ByteReader::read_f32() {
  auto v = read_u32();
  if (!v) return std::unexpected(v.error());
  return std::bit_cast<float>(*v);
}

// On failure the elements before the missing one are already overwritten and their bytes consumed.
std::expected<void, ReadError> ByteReader::read_f32s(std::span<float> into) {
  for (float& value : into) {
    auto f = read_f32();
    if (!f) return std::unexpected(f.error());
    value = *f;
  }
  return {};
}

std::expected<std::int64_t, ReadError> ByteReader::read_compact_index() {
  auto first = read_u8();
  if (!first) return std::unexpected(first.error());
  const bool negative = (*first & 0x80) != 0;
  // For 0x64 0x01 the first byte gives 0x24 = 36 and the second adds 1 << 6, which makes 100.
  std::uint64_t magnitude = *first & 0x3F;
  // The first byte carries 6 value bits, the next three 7 each; the fifth byte's bit 7 is not
  // a continuation, so the value never needs more than five bytes (34 bits).
  if (*first & 0x40) {
    static constexpr int kShifts[] = {6, 13, 20, 27};
    for (int i = 0; i < 4; ++i) {
      auto next = read_u8();
      if (!next) return std::unexpected(next.error());
      magnitude |= static_cast<std::uint64_t>(*next & 0x7F) << kShifts[i];
      if (i == 3 || !(*next & 0x80)) break;
    }
  }
  const auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

std::expected<std::span<const std::uint8_t>, ReadError> ByteReader::read_bytes(std::size_t n) {
  // Comparing with the bytes left avoids the sum pos + n, which could wrap for a huge n.
  if (n > remaining()) return std::unexpected(ende(n));
  const auto run = bytes_.subspan(pos, n);
  pos += n;
  return run;
}

}  // namespace bs
