/*
 * Builds a binary layout front to back in one growing buffer and computes where a sheet's size
 * fields land in it. Both functions must be given the same sheets and block, since the offset is
 * worked out from the record lengths and not searched for.
 */
#include "testkit/magma_writer.h"

namespace bs::testkit {
namespace {

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void fill(Bytes& out, std::size_t count) {
  // The value comes from the byte's own offset, 0xA0 to 0xDF: the first filler byte, at offset 5,
  // is 0xA5.
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(0xA0 + out.size() % 0x40));
}

}  // namespace

Bytes make_magma_layout(const std::vector<MagmaSheetSpec>& sheets, std::uint32_t block, std::uint32_t tail) {
  Bytes out = bytes_of("MAGMA");
  fill(out, 9);
  put_u32(out, block);
  fill(out, std::size_t{block} + 4);
  put_u32(out, static_cast<std::uint32_t>(sheets.size()));
  for (const MagmaSheetSpec& sheet : sheets) {
    fill(out, 4);
    put_u32(out, static_cast<std::uint32_t>(sheet.name.size()));
    out.insert(out.end(), sheet.name.begin(), sheet.name.end());
    fill(out, 4);
    put_u16(out, sheet.width);
    put_u16(out, sheet.height);
  }
  fill(out, tail);
  if (out.size() < 32) fill(out, 32 - out.size());
  return out;
}

std::size_t magma_size_offset(const std::vector<MagmaSheetSpec>& sheets, std::size_t i, std::uint32_t block) {
  // The records start after 14 + 4 + (block + 4) + 4 bytes. With block 6 that is 32, so the width
  // of a first sheet named "ab" is at 32 + 12 + 2 = 46.
  std::size_t at = std::size_t{block} + 26;
  for (std::size_t k = 0; k < i; ++k) at += 16 + sheets[k].name.size();
  return at + 12 + sheets[i].name.size();
}

}  // namespace bs::testkit
