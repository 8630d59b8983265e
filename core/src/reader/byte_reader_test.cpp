/*
 * Checks ByteReader against hand-written bytes, and then the compact-index writer against both
 * fixed encodings and the reader. Failed reads are compared by their complete error and by the
 * position they leave behind, since parsers pass both on to later steps. The last test fixes the
 * two text forms of ReadError.
 */
#include "reader/byte_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "reader/byte_writer.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The reads share one cursor and take 1 + 2 + 4 + 4 = 11 bytes, so a wrong step in one of them
// also spoils the values after it.
TEST(ByteReader, ReadsLittleEndianAndAdvances) {
  const Bytes bytes = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF};
  ByteReader r(bytes);
  EXPECT_EQ(r.read_u8().value(), 0x01);
  EXPECT_EQ(r.read_u16().value(), 0x1234);
  EXPECT_EQ(r.read_u32().value(), 0x12345678u);
  EXPECT_EQ(r.read_i32().value(), -1);
  EXPECT_EQ(r.pos, 11u);
  EXPECT_EQ(r.remaining(), 0u);
}

// A buffer of `size` bytes, read at `pos` with a width of 1, 2 or 4 bytes; no case fits, which is
// what lets the test call error() directly.
struct FixedReadCase {
  const char* name;
  std::size_t size;
  std::size_t pos;
  int width;
  ReadError error;
};

TEST(ByteReader, FixedReadsThatDoNotFitReportWhereAndLeavePos) {
  const FixedReadCase cases[] = {
      {"empty buffer, u8", 0, 0, 1, ReadError::ende(0, 1, 0)},
      {"past the end, u32", 8, 10, 4, ReadError::ende(10, 4, 0)},
      {"two bytes left, u32", 8, 6, 4, ReadError::ende(6, 4, 2)},
      {"one byte left, u16", 8, 7, 2, ReadError::ende(7, 2, 1)},
      {"at the end, u16", 8, 8, 2, ReadError::ende(8, 2, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes(c.size, 0xAA);
    ByteReader r(bytes, c.pos);
    ReadError got;
    if (c.width == 1) got = r.read_u8().error();
    else if (c.width == 2) got = r.read_u16().error();
    else got = r.read_u32().error();
    EXPECT_EQ(got, c.error);
    // A fixed-width read is all or nothing: two bytes left for a u32 are not consumed.
    EXPECT_EQ(r.pos, c.pos);
  }
}

TEST(ByteReader, ByteRunsFitOrFailWithTheirLength) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  ByteReader r(bytes, 2);
  EXPECT_EQ(r.read_bytes(7).error(), ReadError::ende(2, 7, 3));
  EXPECT_EQ(r.pos, 2u);
  const auto run = r.read_bytes(3).value();
  EXPECT_EQ(Bytes(run.begin(), run.end()), (Bytes{3, 4, 5}));
  // The cursor stands at the end here, and a run of no bytes still fits.
  EXPECT_EQ(r.read_bytes(0).value().size(), 0u);
  // A huge count never wraps around the position.
  EXPECT_EQ(r.read_bytes(std::numeric_limits<std::size_t>::max()).error(),
            ReadError::ende(5, std::numeric_limits<std::size_t>::max(), 0));
}

// `end_pos` is the number of bytes used, which shows whether the reader stopped at the right one.
struct CompactCase {
  const char* name;
  Bytes bytes;
  std::int64_t value;
  std::size_t end_pos;
};

// In the first byte 0x80 is the sign and 0x40 announces more bytes; in later bytes 0x80 does. 8192
// is 0x40 0x80 0x01: nothing from the first two bytes, then 1 << 13. The largest value fills 6 + 4
// * 7 = 34 bits.
TEST(CompactIndex, ReadsOneToFiveBytes) {
  const CompactCase cases[] = {
      {"zero", {0x00}, 0, 1},
      {"63", {0x3F}, 63, 1},
      {"-1", {0x81}, -1, 1},
      {"negative zero", {0x80}, 0, 1},
      {"64", {0x40, 0x01}, 64, 2},
      {"100", {0x64, 0x01}, 100, 2},
      {"-64", {0xC0, 0x01}, -64, 2},
      {"8191", {0x7F, 0x7F}, 8191, 2},
      {"8192", {0x40, 0x80, 0x01}, 8192, 3},
      {"2^27", {0x40, 0x80, 0x80, 0x80, 0x01}, 134217728, 5},
      {"largest", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF}, 17179869183, 5},
      {"largest negative", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -17179869183, 5},
      {"never a sixth byte", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 17179869183, 5},
      {"fifth byte's bit 7 ignored", {0x40, 0x80, 0x80, 0x80, 0x81}, 134217728, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(c.bytes);
    EXPECT_EQ(r.read_compact_index().value(), c.value);
    EXPECT_EQ(r.pos, c.end_pos);
  }
}

// Unlike the fixed-width reads, a cut compact index leaves `pos` at the missing byte, so the
// position equals the offset in the error. With start 2, the lone 0x40 is consumed and the failure
// is at 3.
TEST(CompactIndex, MissingByteFailsAtItsPositionAndKeepsWhatWasRead) {
  const struct {
    const char* name;
    Bytes bytes;
    std::size_t start;
    ReadError error;
  } cases[] = {
      {"empty", {}, 0, ReadError::ende(0, 1, 0)},
      {"after 0x40", {0x00, 0x00, 0x40}, 2, ReadError::ende(3, 1, 0)},
      {"after two bytes", {0x40, 0x80}, 0, ReadError::ende(2, 1, 0)},
      {"fifth missing", {0x40, 0x80, 0x80, 0x80}, 0, ReadError::ende(4, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteReader r(c.bytes, c.start);
    EXPECT_EQ(r.read_compact_index().error(), c.error);
    EXPECT_EQ(r.pos, c.error.offset);
  }
}

TEST(CompactIndex, WriterMatchesReaderAndLengths) {
  const struct {
    std::int64_t value;
    Bytes bytes;
  } examples[] = {
      {0, {0x00}},
      {63, {0x3F}},
      {-1, {0x81}},
      {64, {0x40, 0x01}},
      {100, {0x64, 0x01}},
      {-64, {0xC0, 0x01}},
      {8191, {0x7F, 0x7F}},
      {8192, {0x40, 0x80, 0x01}},
      {134217728, {0x40, 0x80, 0x80, 0x80, 0x01}},
  };
  for (const auto& e : examples) {
    SCOPED_TRACE(e.value);
    // The byte already in the vector must survive, because the writer appends.
    Bytes out = {0xEE};
    write_compact_index(e.value, out);
    EXPECT_EQ(Bytes(out.begin() + 1, out.end()), e.bytes);
    EXPECT_EQ(compact_index_len(e.value), e.bytes.size());
  }
  // These values sit at the edges where the length changes: 63, 8191 and 1048575 are the largest
  // magnitudes for one, two and three bytes. The smallest int64 has magnitude 2^63, whose 58 bits
  // above the first six need nine more bytes, ten in all.
  EXPECT_EQ(compact_index_len(64), 2u);
  EXPECT_EQ(compact_index_len(-63), 1u);
  EXPECT_EQ(compact_index_len(8191), 2u);
  EXPECT_EQ(compact_index_len(1048575), 3u);
  EXPECT_EQ(compact_index_len(1048576), 4u);
  EXPECT_EQ(compact_index_len(17179869183), 5u);
  EXPECT_EQ(compact_index_len(std::int64_t{1} << 34), 6u);
  EXPECT_EQ(compact_index_len(std::numeric_limits<std::int64_t>::min()), 10u);

  // The round trip covers both signs up to 2^34 - 1, the largest magnitude the reader can return.
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-8192}, std::int64_t{1048576},
                         std::int64_t{-134217727}, std::int64_t{17179869183}, std::int64_t{-17179869183}}) {
    Bytes out;
    write_compact_index(v, out);
    ByteReader r(out);
    EXPECT_EQ(r.read_compact_index().value(), v);
    EXPECT_EQ(r.pos, out.size());
  }
}

TEST(ReadError, DisplayAndDebugForms) {
  EXPECT_EQ(display_read_error(ReadError::ende(44, 1, 0)), "Daten enden vorzeitig bei Offset 44 (brauche 1, habe 0)");
  EXPECT_EQ(display_read_error(ReadError::unplausibel("Namenslaenge 2000")), "Unplausibler Wert: Namenslaenge 2000");
  EXPECT_EQ(debug_read_error(ReadError::ende(20, 4, 0)), "Ende { offset: 20, brauche: 4, habe: 0 }");
  EXPECT_EQ(debug_read_error(ReadError::unplausibel("Namenslaenge 2000")), "Unplausibel(\"Namenslaenge 2000\")");
  EXPECT_EQ(debug_read_error(ReadError::unplausibel("a\"b\\c\nd\x01")), "Unplausibel(\"a\\\"b\\\\c\\nd\\u{1}\")");
}

}  // namespace
}  // namespace bs
