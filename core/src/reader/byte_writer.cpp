/*
 * Turns integers into bytes, lowest byte first, by shifting, so the result does not depend on the
 * machine's byte order. Except for put_u32, which overwrites in place, the functions grow the
 * vector at its end. compact_index_len runs the real encoder, so length and encoding cannot drift
 * apart.
 */
#include "reader/byte_writer.h"

namespace bs {

void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value) { out.push_back(value); }

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void write_compact_index(std::int64_t value, std::vector<std::uint8_t>& out) {
  // Unsigned negation so that the most negative value has a magnitude too.
  const std::uint64_t m = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  auto first = static_cast<std::uint8_t>(m & 0x3F);
  if (value < 0) first |= 0x80;
  std::uint64_t rest = m >> 6;
  if (rest == 0) {
    out.push_back(first);
    return;
  }
  // 0x40 announces more bytes. For 8192 the first byte is 0x40, and the remaining 128 becomes 0x80
  // and 0x01.
  out.push_back(first | 0x40);
  while (true) {
    auto b = static_cast<std::uint8_t>(rest & 0x7F);
    rest >>= 7;
    if (rest != 0) b |= 0x80;
    out.push_back(b);
    if (rest == 0) break;
  }
}

std::size_t compact_index_len(std::int64_t value) {
  std::vector<std::uint8_t> scratch;
  // Five bytes cover each magnitude below 2^34; larger ones just make the vector grow.
  scratch.reserve(5);
  write_compact_index(value, scratch);
  return scratch.size();
}

}  // namespace bs
