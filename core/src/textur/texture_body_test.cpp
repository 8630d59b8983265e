/*
 * Checks the texture and palette readers and the texture writer on small bodies built in memory.
 * Helper functions encode properties and mips into byte vectors; reader tests compare the
 * resulting records or the exact errors, while writer tests pass in an old body and either compare
 * output bytes or read the result back with read_texture. Expected offsets and lengths are worked
 * out by hand from the encoded sizes, so a change to a helper's encoding shifts the numbers in
 * many tests. Tags are encoded by enum number and found again by the string at that position in
 * the name table.
 */
#include "textur/texture_body.h"

#include <gtest/gtest.h>

#include "reader/byte_writer.h"
#include "testkit/properties.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::vector<std::string> kNames = {"None",  "Format", "USize",   "VSize",   "UClamp",
                                         "VClamp", "UBits", "VBits",   "Palette", "LinkedHiResTexture",
                                         "bMasked", "Texture"};
// Each enumerator must equal its string's position in kNames, so both lists have to be changed
// together. The table's last entry has no enumerator.
enum Name : std::int64_t { kNone, kFormat, kUSize, kVSize, kUClamp, kVClamp, kUBits, kVBits, kPalette, kLinked, kMasked };

// Property tags as the game stores them: IntProperty 0x22, ByteProperty 0x01, a one-byte
// object reference 0x05.
Bytes int_property(std::int64_t name, std::int32_t value) {
  // Takes 6 bytes for the names used here: a one-byte index, the info byte and the four-byte
  // value.
  return testkit::encode_property({name, PropertyInt{value}});
}
Bytes byte_property(std::int64_t name, std::uint8_t value) {
  return testkit::encode_property({name, PropertyByte{value}});
}
Bytes object_property(std::int64_t name, std::int64_t ref) {
  return testkit::encode_property({name, PropertyObject{ref}});
}

// Closes the list with index 0, which takes one byte. The result is not a whole texture body yet,
// as the mip count must follow.
Bytes properties(const std::vector<Bytes>& tags) {
  Bytes out;
  for (const Bytes& tag : tags) append_bytes(out, tag);
  write_compact_index(kNone, out);
  return out;
}

// The mark is stored as given, right or wrong, so reader tests can use arbitrary values.
void append_mip(Bytes& out, std::uint32_t mark, const Bytes& data, std::uint32_t usize, std::uint32_t vsize) {
  append_u32(out, mark);
  write_compact_index(static_cast<std::int64_t>(data.size()), out);
  append_bytes(out, data);
  append_u32(out, usize);
  append_u32(out, vsize);
  append_u8(out, texture_size_bits(usize));
  append_u8(out, texture_size_bits(vsize));
}

// Writes as many mips as the count says, so even a body with too high a count is complete. Each
// mip takes 4 + 1 + 2 + 10 = 17 bytes.
Bytes body_with_mips(const Bytes& props, std::int64_t count) {
  Bytes out = props;
  write_compact_index(count, out);
  for (std::int64_t i = 0; i < count; ++i) append_mip(out, 0, {1, 2}, 1, 1);
  return out;
}

TEST(ReadTexture, PropertiesAndMips) {
  // VSize comes as a byte property and USize comes twice, so this covers both accepted kinds and
  // the rule for repeated names.
  Bytes body = properties({byte_property(kFormat, 3), int_property(kUSize, 8), byte_property(kVSize, 4),
                           object_property(kPalette, -2), int_property(kUSize, 99)});
  write_compact_index(2, body);
  // The marks are arbitrary because the reader keeps them without comparing them with the real
  // offsets. Nor does it compare the data length with the sides or the format.
  append_mip(body, 0x11223344, Bytes(32, 7), 8, 4);
  append_mip(body, 0xFFFFFFF0, Bytes(8, 9), 4, 2);
  append_bytes(body, Bytes{0xDE, 0xAD});  // trailing bytes are not read

  auto record = read_texture(body, kNames);
  ASSERT_TRUE(record) << display_read_error(record.error());
  EXPECT_EQ(record->format, TextureFormat::of(TextureFormatTag::DXT1));
  EXPECT_EQ(record->usize, 8);  // the first USize counts
  EXPECT_EQ(record->vsize, 4);
  EXPECT_EQ(record->palette, -2);
  ASSERT_EQ(record->mips.size(), 2u);
  EXPECT_EQ(record->mips[0], (TextureMip{Bytes(32, 7), 8, 4, 0x11223344}));
  EXPECT_EQ(record->mips[1], (TextureMip{Bytes(8, 9), 4, 2, 0xFFFFFFF0}));
}

// A property of an unsuitable kind reads like an absent one and is not an error. The bodies hold
// zero mips, which is a valid count, so only the properties decide the outcome.
TEST(ReadTexture, PropertyKindsDecideTheValues) {
  struct Case {
    const char* what;
    std::vector<Bytes> tags;
    TextureFormat format;
    std::int32_t usize;
    std::int64_t palette;
  };
  const Case cases[] = {
      {"Format as IntProperty reads as P8", {int_property(kFormat, 5)}, TextureFormat::from_byte(0), 0, 0},
      {"no properties", {}, TextureFormat::from_byte(0), 0, 0},
      {"USize IntProperty -5 reads as 0", {int_property(kUSize, -5)}, TextureFormat::from_byte(0), 0, 0},
      {"USize ByteProperty 64", {byte_property(kUSize, 64)}, TextureFormat::from_byte(0), 64, 0},
      {"Palette as IntProperty is no reference", {int_property(kPalette, 3)}, TextureFormat::from_byte(0), 0, 0},
      {"Palette reference", {object_property(kPalette, 4)}, TextureFormat::from_byte(0), 0, 4},
      {"unknown format code kept", {byte_property(kFormat, 200)}, TextureFormat::from_byte(200), 0, 0},
  };
  for (const Case& c : cases) {
    auto record = read_texture(body_with_mips(properties(c.tags), 0), kNames);
    ASSERT_TRUE(record) << c.what;
    EXPECT_EQ(record->format, c.format) << c.what;
    EXPECT_EQ(record->usize, c.usize) << c.what;
    EXPECT_EQ(record->palette, c.palette) << c.what;
    EXPECT_TRUE(record->mips.empty()) << c.what;
  }
  // The name is built from the raw byte, which from_byte keeps for codes outside the known range.
  EXPECT_EQ(texture_format_name(read_texture(body_with_mips(properties({byte_property(kFormat, 200)}), 0), kNames)->format),
            "Format 200");
}

TEST(ReadTexture, MipCountAndSizeBounds) {
  const Bytes props = properties({});
  // 32 is the highest count accepted. The body for 33 really holds 33 whole mips, so its error
  // comes from the limit and not from missing data.
  EXPECT_EQ(read_texture(body_with_mips(props, 32), kNames)->mips.size(), 32u);
  EXPECT_EQ(read_texture(body_with_mips(props, 33), kNames).error(), ReadError::unplausibel("33 Mipmaps"));
  Bytes negative = props;
  // Nothing follows the count, so the error shows that it is rejected before the first mark is
  // read.
  write_compact_index(-1, negative);
  EXPECT_EQ(read_texture(negative, kNames).error(), ReadError::unplausibel("-1 Mipmaps"));

  // A byte count beyond the whole body is implausible before any data is looked at.
  Bytes huge = props;
  write_compact_index(1, huge);
  // The mark stands before the byte count, so it has to be present for the reader to get as far as
  // the 1000.
  append_u32(huge, 0);
  write_compact_index(1000, huge);
  EXPECT_EQ(read_texture(huge, kNames).error(), ReadError::unplausibel("Mipmap mit 1000 Byte"));
}

TEST(ReadTexture, TruncationsFailAtTheFieldThatDoesNotFit) {
  const Bytes props = properties({});  // one byte: the None index
  Bytes full = props;
  write_compact_index(1, full);
  append_mip(full, 0, Bytes(6, 1), 2, 3);  // mark at 2, count at 6, data 7..12, sizes 13..20, bits 21, 22
  ASSERT_EQ(full.size(), 23u);
  // Reads only the first `size` bytes. The expected errors give the offset of the field, the bytes
  // it needs and the bytes left: with 10 bytes, the data starts at 7, needs 6 and finds 3. The
  // count of 6 is not above the 10 bytes of the body, so it passes the plausibility check first.
  auto cut = [&](std::size_t size) { return read_texture(std::span(full).first(size), kNames).error(); };
  EXPECT_EQ(cut(1), ReadError::ende(1, 1, 0));   // mip count
  EXPECT_EQ(cut(4), ReadError::ende(2, 4, 2));   // jump mark
  EXPECT_EQ(cut(6), ReadError::ende(6, 1, 0));   // byte count
  EXPECT_EQ(cut(10), ReadError::ende(7, 6, 3));  // data
  EXPECT_EQ(cut(15), ReadError::ende(13, 4, 2)); // USize
  EXPECT_EQ(cut(20), ReadError::ende(17, 4, 3)); // VSize
  EXPECT_EQ(cut(22), ReadError::ende(22, 1, 0)); // VBits
  EXPECT_TRUE(read_texture(full, kNames));
  EXPECT_EQ(read_texture({}, kNames).error().kind, ReadError::Kind::Ende);  // no property list
}

TEST(ReadPalette, ColoursAndBounds) {
  // One property stands in front, so the colours are found only if reading goes on where the list
  // ends.
  Bytes body = properties({int_property(kMasked, 1)});
  write_compact_index(2, body);
  append_bytes(body, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  auto palette = read_palette(body, kNames);
  ASSERT_TRUE(palette);
  EXPECT_EQ(palette->colours, (std::vector<std::array<std::uint8_t, 4>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));

  // The stored count and the number of colours present are separate, so that a test can make them
  // disagree.
  auto with_count = [](std::int64_t count, std::size_t colours) {
    Bytes out = properties({});
    write_compact_index(count, out);
    out.resize(out.size() + colours * 4, 0x40);
    return out;
  };
  // 4096 is the last count accepted; 4097 fails on the limit although all its colours are there.
  EXPECT_EQ(read_palette(with_count(4096, 4096), kNames)->colours.size(), 4096u);
  EXPECT_EQ(read_palette(with_count(4097, 4097), kNames).error(), ReadError::unplausibel("Palette mit 4097 Farben"));
  // Three whole colours of five: the fourth is the first that does not fit.
  Bytes short_body = with_count(5, 3);
  short_body.push_back(0);
  // One byte of None and one of count, then three colours of four bytes, put the fourth at offset
  // 14, where only the extra byte is left.
  EXPECT_EQ(read_palette(short_body, kNames).error(), ReadError::ende(2 + 12, 4, 1));
}

// Leaves the palette reference at 0, since the writer does not use that field; a Palette property
// is copied from the old body.
TextureRecord record_with(std::int32_t usize, std::int32_t vsize, std::vector<TextureMip> mips,
                          TextureFormat format = TextureFormat::of(TextureFormatTag::DXT1)) {
  TextureRecord r;
  r.mips = std::move(mips);
  r.usize = usize;
  r.vsize = vsize;
  r.format = format;
  return r;
}

TEST(WriteTextureBody, JumpMarkOfTheFirstMip) {
  // 40 bytes of properties (six IntProperties of 6 bytes, a ByteProperty of 3, None) and a
  // one-byte mip count: the first mark is 1000 + 41 + 4 + 1 + 16 = 1062.
  std::vector<Bytes> tags;
  // The writer does not re-encode bMasked, so these tags are copied and the length of 40 carries
  // over to the new body.
  for (int i = 0; i < 6; ++i) tags.push_back(int_property(kMasked, i));
  tags.push_back(byte_property(kMasked, 9));
  const Bytes old_body = body_with_mips(properties(tags), 0);
  ASSERT_EQ(old_body.size(), 41u);
  // The mip comes in with a mark of 0, which the writer ignores in favour of the one it works out.
  auto body = write_texture_body(old_body, kNames, record_with(4, 4, {{Bytes(16, 3), 4, 4, 0}}), 1000, {});
  ASSERT_TRUE(body) << body.error();
  auto record = read_texture(*body, kNames);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->mips[0].jump_mark, 1062u);
  EXPECT_TRUE(std::equal(old_body.begin(), old_body.begin() + 40, body->begin()));  // copied byte for byte
}

TEST(WriteTextureBody, SizeAndFormatPropertiesInNormalForm) {
  // USize as a one-byte ByteProperty with a stale value, UClamp and VClamp stale, the bits,
  // Format; VSize is absent and stays absent.
  const Bytes old_body = body_with_mips(properties({byte_property(kUSize, 2), int_property(kUClamp, 2),
                                                    int_property(kVClamp, 7), byte_property(kUBits, 1),
                                                    byte_property(kVBits, 9), byte_property(kFormat, 3)}),
                                        1);
  // A width of 300 does not fit into a byte, so USize has to change its kind as well as its value.
  // The height of 1 gives VBits 0.
  const TextureRecord record = record_with(300, 1, {{Bytes(8, 1), 300, 1, 0}}, TextureFormat::from_byte(200));
  auto body = write_texture_body(old_body, kNames, record, 0, {});
  ASSERT_TRUE(body) << body.error();
  // The tags keep the old order. The clamps take the full sides, and UBits is 8 because 300 lies
  // between 256 and 512.
  const Bytes expected_props = properties({int_property(kUSize, 300), int_property(kUClamp, 300),
                                           int_property(kVClamp, 1), byte_property(kUBits, 8),
                                           byte_property(kVBits, 0), byte_property(kFormat, 200)});
  ASSERT_GE(body->size(), expected_props.size());
  // Only the front is compared, because the mip count and the mip follow the property list.
  EXPECT_EQ(Bytes(body->begin(), body->begin() + expected_props.size()), expected_props);
  auto back = read_texture(*body, kNames);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format.raw, 200);
  // The record's height is 1, but with no VSize tag to rewrite none is written, and the reader
  // reports 0 for an absent one.
  EXPECT_EQ(back->vsize, 0);
  // The mip's own bits bytes: 300 gives 8, 1 gives 0.
  EXPECT_EQ((*body)[body->size() - 2], 8);
  EXPECT_EQ((*body)[body->size() - 1], 0);
}

// Covers the sizes below 1, which count as 1, a side between two powers of two, and an exact
// power, 1024 = 2^10.
TEST(WriteTextureBody, SizeBits) {
  EXPECT_EQ(texture_size_bits(0), 0);
  EXPECT_EQ(texture_size_bits(1), 0);
  EXPECT_EQ(texture_size_bits(-4), 0);
  EXPECT_EQ(texture_size_bits(300), 8);
  EXPECT_EQ(texture_size_bits(1024), 10);
}

TEST(WriteTextureBody, SkipListAndTrailingBytes) {
  Bytes old_body = body_with_mips(properties({object_property(kLinked, 3), int_property(kMasked, 1)}), 1);
  append_bytes(old_body, Bytes{0xAA, 0xBB, 0xCC});
  const TextureRecord record = record_with(1, 1, {{Bytes{1, 2}, 1, 1, 0}});

  auto kept = write_texture_body(old_body, kNames, record, 0, {});
  ASSERT_TRUE(kept);
  // The object tag takes three bytes: index, info byte and a one-byte reference. With an empty
  // skip list it stays in front, unchanged.
  EXPECT_EQ(object_property(kLinked, 3), Bytes(kept->begin(), kept->begin() + 3));

  const std::vector<std::string> skip = {"LinkedHiResTexture"};
  auto dropped = write_texture_body(old_body, kNames, record, 0, skip);
  ASSERT_TRUE(dropped);
  // With the first tag gone, the six bytes of bMasked move up to the start.
  EXPECT_EQ(int_property(kMasked, 1), Bytes(dropped->begin(), dropped->begin() + 6));
  // Only the three bytes of the skipped tag are missing: 28 bytes with it, 25 without.
  EXPECT_EQ(dropped->size(), kept->size() - 3);
  // The old trailing bytes are gone: the body ends with the last mip's VBits.
  EXPECT_EQ(kept->size(), 3 + 6 + 1 + 1 + (4 + 1 + 2 + 10));
}

TEST(WriteTextureBody, TheListEndsWithTheOldListsNone) {
  // "None" stands twice in the table; the old list ends with the later one (a two-byte index).
  std::vector<std::string> names = kNames;
  // Fills positions 12 to 99, so that the second "None" can stand at 90, whose index no longer
  // fits into one byte.
  names.resize(100, "Filler");
  names[90] = "None";
  Bytes old_body = body_with_mips(properties({int_property(kUSize, 1)}), 1);
  // The int tag fills bytes 0 to 5, so the terminator is byte 6. The two-byte index then goes in
  // at the same place.
  old_body.erase(old_body.begin() + 6);  // the list's end: index 0
  Bytes later;
  write_compact_index(90, later);
  old_body.insert(old_body.begin() + 6, later.begin(), later.end());
  auto body = write_texture_body(old_body, names, record_with(1, 1, {{Bytes{1, 2}, 1, 1, 0}}), 0, {});
  ASSERT_TRUE(body) << body.error();
  // Six bytes of tag and two of terminator. Looking up "None" by text would find index 0 instead
  // and make the body one byte shorter.
  EXPECT_EQ(Bytes(body->begin(), body->begin() + 8), Bytes(old_body.begin(), old_body.begin() + 8));
  EXPECT_EQ(body->size(), old_body.size());
}

TEST(WriteTextureBody, MarksWrapInThirtyTwoBitsAndRoundTrip) {
  const Bytes old_body = body_with_mips(properties({}), 0);
  const TextureRecord record =
      record_with(8, 8, {{Bytes(32, 1), 8, 8, 0}, {Bytes(8, 2), 4, 4, 0}, {Bytes(200, 3), 2, 2, 0}});
  // The base lies 16 below 2^32, so even the first mark passes the limit and all three are stored
  // wrapped.
  auto body = write_texture_body(old_body, kNames, record, 0xFFFFFFF0u, {});
  ASSERT_TRUE(body);
  auto back = read_texture(*body, kNames);
  ASSERT_TRUE(back);
  // None (1) + count (1): the first mark field is at 2; 0xFFFFFFF0 + 2 + 4 + 1 + 32 wraps to 23.
  EXPECT_EQ(back->mips[0].jump_mark, 23u);
  // Each further mark lies its record's length behind the one before: 10 + 4 + L + n.
  EXPECT_EQ(back->mips[1].jump_mark, 23u + 10 + 4 + 1 + 8);
  // The second mark is 46 and this one 262. L is the length of the compact count, which is 1 for 8
  // bytes of data but 2 for 200; the 10 are the sizes and bits that close the mip before.
  EXPECT_EQ(back->mips[2].jump_mark, 23u + 10 + 4 + 1 + 8 + 10 + 4 + 2 + 200);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(back->mips[i].data, record.mips[i].data);
}

TEST(WriteTextureBody, UnreadablePropertiesGiveTheReadersText) {
  // An empty body lacks even the terminator, so the property reader fails at offset 0. The writer
  // passes this on as display text, not as a ReadError.
  EXPECT_EQ(write_texture_body({}, kNames, TextureRecord{}, 0, {}).error(),
            "Daten enden vorzeitig bei Offset 0 (brauche 1, habe 0)");
}

}  // namespace
}  // namespace bs
