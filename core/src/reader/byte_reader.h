#pragma once
// A read cursor over a borrowed byte buffer: little-endian fixed-width reads, the Unreal
// compact index and raw byte runs, each checked against the end of the buffer. Reads never
// allocate; a read that does not fit fails with ReadError::Kind::Ende and reads nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "reader/read_error.h"

namespace bs {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes, std::size_t pos = 0) : bytes_(bytes), pos(pos) {}

  // The buffer the reader walks; borrowed, so it must outlive the reader.
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }
  // Bytes from `pos` to the end; 0 when `pos` lies at or beyond the end.
  std::size_t remaining() const { return pos < bytes_.size() ? bytes_.size() - pos : 0; }

  std::expected<std::uint8_t, ReadError> read_u8();
  std::expected<std::uint16_t, ReadError> read_u16();
  std::expected<std::uint32_t, ReadError> read_u32();
  // The same four bytes as read_u32, taken as two's complement, or as an IEEE single.
  std::expected<std::int32_t, ReadError> read_i32();
  std::expected<float, ReadError> read_f32();

  // One f32 per element of `into`, in order; the first that does not fit ends the read.
  std::expected<void, ReadError> read_f32s(std::span<float> into);

  // One compact index: at most five bytes are read, so values up to 2^34 - 1 come back. A byte
  // missing after the first fails at its position; the bytes before it stay consumed.
  std::expected<std::int64_t, ReadError> read_compact_index();

  // The next n bytes as a view into the buffer; `pos` moves past them. When they do not fit:
  // Ende { offset: pos, brauche: n, habe: bytes left } and `pos` stays.
  std::expected<std::span<const std::uint8_t>, ReadError> read_bytes(std::size_t n);

  // The error a read of n bytes at the current position gives when it does not fit.
  ReadError ende(std::size_t n) const { return ReadError::ende(pos, n, remaining()); }

 private:
  std::span<const std::uint8_t> bytes_;

 public:
  // Position of the next byte to read. Parsers may set it directly; it may lie beyond the end,
  // in which case every read fails.
  std::size_t pos = 0;
};

}  // namespace bs
