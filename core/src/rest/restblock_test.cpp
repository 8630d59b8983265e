/*
 * Tests that a tail block built by the kit survives a parse and a write unchanged, and that
 * damaged blocks are refused with an exact message. The kit's restblock_bytes serves as the
 * independent reference: its output is parsed, written back with write_restblock and compared byte
 * for byte. The skip mark is an absolute file offset, so the base given when building the bytes
 * must also be given when parsing or writing them. Hand-made byte lists cover cut and implausible
 * fields, and fix_skip_mark is checked for both its result and an untouched block on failure.
 */
#include "rest/restblock.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitRestblock;

// Returned by value, so a test can change its block without affecting the others.
KitRestblock kit_block() { return testkit::kit_square_mesh().rest; }

// Writes value in little-endian order over four existing bytes: 1000 (0x3E8) becomes E8 03 00 00.
// The vector is not grown, so at + 3 must already lie inside it.
void put_u32_at(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Tag, "Feld 0xB4" = 0, then whatever follows.
Bytes block_start(std::initializer_list<std::uint8_t> after) {
  // EA 20 00 00 reads as 0x20EA. Because the second field is 0, no colour data is expected, and
  // the first byte of `after`, at offset 8, is the section count.
  Bytes bytes = {0xEA, 0x20, 0, 0, 0, 0, 0, 0};
  for (std::uint8_t b : after) bytes.push_back(b);
  return bytes;
}

TEST(Restblock, ParsesEveryFieldAndWritesTheSameBytesBack) {
  const KitRestblock kit = kit_block();
  // A base other than 0 shows that the mark is resolved against the block's place in the file and
  // not against the start of the block.
  const std::uint64_t base = 5000;
  const Bytes bytes = testkit::restblock_bytes(kit, base);

  auto block = parse_restblock(bytes, true, base);
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->tag_20ea, 0x20EAu);
  EXPECT_EQ(block->field_b4, 0u);
  EXPECT_TRUE(block->colours.empty());
  ASSERT_EQ(block->sections.size(), 1u);
  EXPECT_EQ(block->sections[0].material, 3);
  EXPECT_EQ(block->sections[0].raw[12], 3);  // highest vertex
  EXPECT_EQ(block->sections[0].raw[14], 2);  // triangle count
  EXPECT_EQ(block->tag_454c1406, 0x454C1406u);
  ASSERT_EQ(block->nodes.size(), 2u);
  // Both numbers carry kTriangleNumberBit, so they name triangles 0 and 1.
  EXPECT_EQ(block->nodes[0].numbers, (std::vector<std::uint16_t>{0x8000, 0x8001}));
  EXPECT_TRUE(block->nodes[0].has_box);
  EXPECT_FALSE(block->nodes[1].has_box);
  EXPECT_EQ(block->nodes[1].attachment[8], 0);  // only 8 bytes read for a node without numbers
  EXPECT_EQ(block->vectors.size(), 2u);
  EXPECT_EQ(block->refs, (std::vector<std::int64_t>{5, -3, 100}));
  EXPECT_EQ(block->bytes, (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_EQ(block->faces.size(), 1u);
  EXPECT_EQ(block->faces[0].numbers, (std::vector<std::uint16_t>{0x8001, 7}));
  EXPECT_TRUE(block->has_lazy_payload);
  EXPECT_EQ(block->lazy_payload, kit.payload);
  EXPECT_EQ(block->tail, kit.tail);

  EXPECT_EQ(write_restblock(*block, base), bytes);
  // Moving the block by 16 bytes must move the mark by 16 too, which shows that the writer
  // computes it anew and does not keep the value it read.
  EXPECT_EQ(write_restblock(*block, base + 16), testkit::restblock_bytes(kit, base + 16));
  EXPECT_EQ(write_restblock(*block), testkit::restblock_bytes(kit, 0));
}

TEST(Restblock, ReadsColourFieldsWhenFieldB4IsSet) {
  KitRestblock kit = kit_block();
  kit.field_b4 = 1;
  // The colours lie in front of the section count. If their length were misread, all later fields
  // would shift, which is why the section count and the written bytes are checked as well.
  kit.colours = {0x11223344, 0x55667788};
  kit.colour_revision = 9;
  const Bytes bytes = testkit::restblock_bytes(kit, 0);
  auto block = parse_restblock(bytes, true, 0);
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->colours, kit.colours);
  EXPECT_EQ(block->colour_revision, 9u);
  EXPECT_EQ(block->sections.size(), 1u);
  EXPECT_EQ(write_restblock(*block, 0), bytes);
}

TEST(Restblock, WithoutPayloadTheMarkStaysInTheTail) {
  const KitRestblock kit = kit_block();
  const Bytes bytes = testkit::restblock_bytes(kit, 0);
  auto block = parse_restblock(bytes, false, 0);
  ASSERT_TRUE(block) << block.error();
  EXPECT_FALSE(block->has_lazy_payload);
  // The 4 is the unread mark, which is followed by the payload and the real tail.
  EXPECT_EQ(block->tail.size(), 4 + kit.payload.size() + kit.tail.size());
  // No start offset is needed here: the mark is part of the tail and is copied as it stands.
  EXPECT_EQ(write_restblock(*block), bytes);
}

TEST(Restblock, ReadsThePayloadUpToTheMark) {
  KitRestblock kit = kit_block();
  kit.payload.assign(100, 0x5A);
  const std::uint64_t base = 1000;
  Bytes bytes = testkit::restblock_bytes(kit, base);
  const std::size_t mark_at = testkit::restblock_mark_offset(kit);
  auto block = parse_restblock(bytes, true, base);
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(block->lazy_payload.size(), 100u);

  // The file position just past the four mark bytes, from which the distance to the mark's target
  // is measured.
  const std::uint64_t here = base + mark_at + 4;
  // The mark now points at the block's own start, behind the read position, so the distance is
  // negative.
  put_u32_at(bytes, mark_at, 1000);
  EXPECT_EQ(parse_restblock(bytes, true, base).error(),
            fmt::format("Sprungmarke zeigt auf 0x3E8, wir stehen bei 0x{:X} \u2014 Abstand -{}", here, here - 1000));

  // The block is far shorter than this distance, yet the message is about the mark: the distance
  // is judged before the payload is read.
  put_u32_at(bytes, mark_at, static_cast<std::uint32_t>(here + 10'000'001));
  EXPECT_EQ(parse_restblock(bytes, true, base).error(),
            fmt::format("Sprungmarke zeigt auf 0x{:X}, wir stehen bei 0x{:X} \u2014 Abstand 10000001",
                        here + 10'000'001, here));

  // A distance of 200 is accepted as a mark, but fewer bytes are left. This message counts from
  // the start of the block, whereas the mark messages give absolute file positions.
  put_u32_at(bytes, mark_at, static_cast<std::uint32_t>(here + 200));
  EXPECT_EQ(parse_restblock(bytes, true, base).error(),
            fmt::format("Lazy-Nutzlast: braucht 200 Byte bei {}, hat {}", mark_at + 4, bytes.size()));
}

struct BadBlock {
  const char* name;
  Bytes bytes;
  std::string message;
};

TEST(Restblock, ReportsTheFieldThatFailed) {
  // No sections, the tag 0x454C1406, one node, then a number count of 65536. In a compact index
  // the first byte holds 6 value bits and later ones 7, so 40 80 08 is 8 << 13. The count ends at
  // offset 17, the position in the message.
  const Bytes big_node = block_start({0x00, 0x06, 0x14, 0x4C, 0x45, 0x01, 0x40, 0x80, 0x08});
  // An implausible count is reported at the position after it, a cut fixed-size field at its
  // start. 41 40 decodes to 1 + (64 << 6) = 4097, one above the section limit, while 40 40 is
  // exactly 4096 and passes, so the next read fails instead. Bit 0x80 of the first byte is the
  // sign, which makes 81 a count of -1.
  const std::vector<BadBlock> cases = {
      {"three bytes", {0xEA, 0x20, 0}, "Kennung 0x20EA: braucht 4 Byte bei 0, hat 3"},
      {"field b4 cut", {0xEA, 0x20, 0, 0, 1}, "Feld 0xB4: braucht 4 Byte bei 4, hat 5"},
      {"too many sections", block_start({0x41, 0x40}), "Sectionzahl: 4097 ist keine plausible Anzahl (bei 10)"},
      {"4096 sections are plausible", block_start({0x40, 0x40}), "Section 0: braucht 22 Byte bei 10, hat 10"},
      {"count cut short", block_start({0x40}), "Sectionzahl: Ende bei 9"},
      {"negative count", block_start({0x81}), "Sectionzahl: -1 ist keine plausible Anzahl (bei 9)"},
      {"colour count", {0xEA, 0x20, 0, 0, 1, 0, 0, 0, 0x40, 0x80, 0x08},
       "Farbzahl: 65536 ist keine plausible Anzahl (bei 11)"},
      {"material cut", [] {
         // The count is at offset 8 and the 22 raw bytes fill 9 to 30, so the material, which is
         // read after them, starts at 31 where the data ends.
         Bytes b = block_start({0x01});
         b.resize(b.size() + 22);
         return b;
       }(),
       "Section 0 Material: Ende bei 31"},
      {"node numbers", big_node, "Knoten 0: 65536 ist keine plausible Anzahl (bei 17)"},
      {"node number cut", block_start({0x00, 0x06, 0x14, 0x4C, 0x45, 0x01, 0x01, 0x00}),
       "Knoten 0 Nummer: braucht 2 Byte bei 15, hat 16"},
      {"node attachment", block_start({0x00, 0x06, 0x14, 0x4C, 0x45, 0x01, 0x00, 1, 2, 3}),
       "Knoten 0 Anhang: braucht 8 Byte bei 15, hat 18"},
      {"node count", block_start({0x00, 0x06, 0x14, 0x4C, 0x45, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
       "Knotenzahl: -17179869183 ist keine plausible Anzahl (bei 18)"},
  };
  for (const BadBlock& c : cases) {
    auto block = parse_restblock(c.bytes, false, 0);
    ASSERT_FALSE(block) << c.name;
    EXPECT_EQ(block.error(), c.message) << c.name;
  }
}

TEST(Restblock, ReportsLaterFieldsByTheirLabels) {
  // Cut the kit block at growing lengths: every cut fails, naming some field, never crashing.
  const Bytes bytes = testkit::restblock_bytes(kit_block(), 0);
  const std::size_t mark_at = testkit::restblock_mark_offset(kit_block());
  // Stops before mark_at because a block cut exactly there is complete when parsed without a
  // payload: the tail may be empty.
  for (std::size_t length = 0; length < mark_at; ++length) {
    const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    auto block = parse_restblock(cut, false, 0);
    ASSERT_FALSE(block) << length;
  }
  // Field 0x1DC takes the last four bytes before the mark, so one byte less cuts it.
  EXPECT_EQ(parse_restblock(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mark_at) - 1), false, 0)
                .error(),
            fmt::format("Feld 0x1DC: braucht 4 Byte bei {}, hat {}", mark_at - 4, mark_at - 1));
  // Only a parse with payload reads the mark as a field; two of its four bytes are present.
  EXPECT_EQ(parse_restblock(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(mark_at) + 2), true, 0)
                .error(),
            fmt::format("Sprungmarke: braucht 4 Byte bei {}, hat {}", mark_at, mark_at + 2));
}

TEST(Restblock, FixSkipMarkRewritesOnlyTheMark) {
  const KitRestblock kit = kit_block();
  Bytes bytes = testkit::restblock_bytes(kit, 300);
  auto mark = fix_skip_mark(bytes, 7000, kit.payload.size());
  ASSERT_TRUE(mark) << mark.error();
  // Comparing with a block built for 7000 proves that the mark is right and that no other byte
  // changed.
  EXPECT_EQ(bytes, testkit::restblock_bytes(kit, 7000));
  EXPECT_EQ(*mark, 7000 + testkit::restblock_mark_offset(kit) + 4 + kit.payload.size());
}

TEST(Restblock, FixSkipMarkFailsWithoutChangingTheBlock) {
  KitRestblock kit = kit_block();
  kit.with_mark = false;
  // Three bytes after the last field are one too few for a mark.
  kit.tail = {1, 2, 3};
  Bytes short_tail = testkit::restblock_bytes(kit, 0);
  const Bytes before = short_tail;
  EXPECT_EQ(fix_skip_mark(short_tail, 0, 0).error(), "Kein Platz fuer die Sprungmarke");
  EXPECT_EQ(short_tail, before);

  kit = kit_block();
  Bytes bytes = testkit::restblock_bytes(kit, 0);
  const Bytes original = bytes;
  // This base is 295 below the largest u32, so adding the fields, the mark and 1000 payload bytes
  // gives a target that four bytes cannot hold.
  const std::uint64_t base = 4'294'967'000;
  const std::uint64_t expected = base + testkit::restblock_mark_offset(kit) + 4 + 1000;
  EXPECT_EQ(fix_skip_mark(bytes, base, 1000).error(), fmt::format("Sprungmarke {} liegt ausserhalb", expected));
  EXPECT_EQ(bytes, original);

  // The block has to be parsed to find where the mark lies, so a parse error comes back with its
  // own text.
  Bytes broken = {0xEA, 0x20, 0};
  EXPECT_EQ(fix_skip_mark(broken, 0, 0).error(), "Kennung 0x20EA: braucht 4 Byte bei 0, hat 3");
}

}  // namespace
}  // namespace bs
