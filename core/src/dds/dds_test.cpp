/*
 * Checks the DDS reader and both writers on small files built in memory. Reading is tested with
 * files from make_dds, some of them then damaged at fixed offsets, and writing with textures from
 * record, whose headers are compared word by word. Round trips through read_dds tie the two sides
 * together. The numeric offsets are those of the file, so the header layout is checked
 * independently of the constants in the code under test.
 */
#include "dds/dds.h"

#include <gtest/gtest.h>

#include "reader/byte_writer.h"
#include "testkit/dds_builder.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::DdsForm;
using testkit::make_dds;

// Only the top byte needs the cast: shifted by 24 as an int, a value of 0x80 or more would reach
// the sign bit.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Builds a texture whose levels have the sizes that read_dds expects, so it can be compared whole
// after a round trip. Asking for more levels than lead down to 1 x 1 would repeat that level,
// which the reader does not do.
TextureRecord record(TextureFormatTag tag, std::int32_t w, std::int32_t h, std::size_t levels) {
  TextureRecord t;
  t.format = TextureFormat::of(tag);
  t.usize = w;
  t.vsize = h;
  for (std::size_t i = 0; i < levels; ++i) {
    const auto lw = static_cast<std::uint32_t>(std::max(w >> i, 1)), lh = static_cast<std::uint32_t>(std::max(h >> i, 1));
    // Each level is filled with its own number, from 1 on, so levels that are swapped or shifted
    // compare unequal.
    t.mips.push_back({Bytes(dds_level_size(t.format, lw, lh), static_cast<std::uint8_t>(i + 1)), lw, lh, 0});
  }
  return t;
}

TEST(DdsRead, LevelsFollowTheHeaderAndTheBytes) {
  Bytes cut = make_dds(DdsForm::DXT1, 16, 16, 3);
  cut.pop_back();  // the 4 x 4 level lacks its last byte
  // The first size listed is also the one expected for the whole texture. The byte counts can be
  // worked out by hand: 256 x 128 in DXT1 is 64 x 32 blocks of 8 bytes, 16384 in all, and 8 x 2 in
  // DXT3 is two blocks of 16.
  const struct {
    const char* name;
    Bytes file;
    TextureFormatTag format;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;  // width, height
    std::size_t top_bytes;
  } cases[] = {
      {"256x128 DXT1 claiming 0 levels", make_dds(DdsForm::DXT1, 256, 128, 1, 0), TextureFormatTag::DXT1, {{256, 128}}, 16384},
      {"4x4 DXT5 claiming 5 levels", make_dds(DdsForm::DXT5, 4, 4, 5), TextureFormatTag::DXT5, {{4, 4}, {2, 2}, {1, 1}}, 16},
      {"last level cut short", cut, TextureFormatTag::DXT1, {{16, 16}, {8, 8}}, 128},
      {"DXT3 8x2", make_dds(DdsForm::DXT3, 8, 2, 4), TextureFormatTag::DXT3, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}, 32},
      {"RGBA8 3x2", make_dds(DdsForm::RGBA8, 3, 2, 2), TextureFormatTag::RGBA8, {{3, 2}, {1, 1}}, 24},
      {"zero sides count as 1", make_dds(DdsForm::RGBA8, 0, 0, 1), TextureFormatTag::RGBA8, {{1, 1}}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextureRecord t = read_dds(c.file).value();
    EXPECT_EQ(t.format, TextureFormat::of(c.format));
    EXPECT_EQ(t.palette, 0);
    EXPECT_EQ(t.usize, static_cast<std::int32_t>(c.levels[0].first));
    EXPECT_EQ(t.vsize, static_cast<std::int32_t>(c.levels[0].second));
    // Stops here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(t.mips.size(), c.levels.size());
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      EXPECT_EQ(t.mips[i].usize, c.levels[i].first);
      EXPECT_EQ(t.mips[i].vsize, c.levels[i].second);
      EXPECT_EQ(t.mips[i].jump_mark, 0u);
    }
    EXPECT_EQ(t.mips[0].data.size(), c.top_bytes);
    // The top level must begin directly behind the 128-byte header.
    EXPECT_EQ(t.mips[0].data, Bytes(c.file.begin() + 128, c.file.begin() + 128 + static_cast<std::ptrdiff_t>(c.top_bytes)));
  }
}

TEST(DdsRead, Refusals) {
  Bytes other_fourcc = make_dds(DdsForm::DXT1, 4, 4);
  // Offset 84 holds the FourCC, and the pixel flags still announce one, so the reader gets as far
  // as looking the code up.
  std::copy_n("ATI2", 4, other_fourcc.begin() + 84);
  Bytes bad_fourcc = other_fourcc;
  // 0xFF occurs nowhere in UTF-8, so the message must carry the replacement character, EF BF BD,
  // in its place.
  bad_fourcc[84] = 0xFF;
  Bytes bits24 = make_dds(DdsForm::RGBA8, 4, 4);
  // The bit count is at offset 88.
  put_u32(bits24, 88, 24);
  Bytes no_magic = make_dds(DdsForm::DXT1, 4, 4);
  // The fourth character of the magic is a space.
  no_magic[3] = 'X';
  Bytes short_file = make_dds(DdsForm::DXT1, 4, 4);
  // One byte less than a header, with the magic still in place.
  short_file.resize(127);
  Bytes header_only = make_dds(DdsForm::DXT5, 4, 4);
  // A complete header with no data: the first level needs 16 bytes and finds none. The huge sides
  // below end in the same error, because their size in bytes exceeds 64 bits and saturates.
  header_only.resize(128);
  const struct {
    const char* name;
    Bytes file;
    std::string error;
  } cases[] = {
      {"127 bytes", short_file, "keine DDS-Datei"},
      {"no magic", no_magic, "keine DDS-Datei"},
      {"other FourCC", other_fourcc, "unbekanntes FourCC ATI2"},
      {"FourCC not UTF-8", bad_fourcc, "unbekanntes FourCC \xEF\xBF\xBDTI2"},
      {"24 bits", bits24, "24 Bit pro Pixel kann ich nicht lesen"},
      {"header only", header_only, "keine Bilddaten"},
      {"huge sides", make_dds(DdsForm::RGBA8, 0xFFFFFFFF, 0xFFFFFFFF, 0), "keine Bilddaten"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_dds(c.file).error(), c.error);
  }
}

TEST(DdsWrite, FreshHeaders) {
  const Bytes one = write_dds(record(TextureFormatTag::RGBA8, 1, 1, 1)).value();
  // 128 bytes of header and one pixel of 4 bytes. The words read below depend on this length.
  ASSERT_EQ(one.size(), 132u);
  EXPECT_EQ(Bytes(one.begin(), one.begin() + 4), (Bytes{'D', 'D', 'S', ' '}));
  EXPECT_EQ(u32_at(one, 4), 124u);
  EXPECT_EQ(u32_at(one, 8), 0x81007u);
  EXPECT_EQ(u32_at(one, 20), 4u);
  EXPECT_EQ(u32_at(one, 28), 0u);
  EXPECT_EQ(u32_at(one, 76), 32u);
  EXPECT_EQ(u32_at(one, 80), 0x41u);
  EXPECT_EQ(u32_at(one, 88), 32u);
  EXPECT_EQ(u32_at(one, 92), 0x00FF0000u);
  // The alpha mask is the last of the four that start at 92.
  EXPECT_EQ(u32_at(one, 104), 0xFF000000u);
  EXPECT_EQ(u32_at(one, 108), 0x1000u);

  const Bytes dxt = write_dds(record(TextureFormatTag::DXT1, 64, 32, 7)).value();
  // The base flags 0x81007 with the mip count flag 0x20000 added.
  EXPECT_EQ(u32_at(dxt, 8), 0xA1007u);
  EXPECT_EQ(u32_at(dxt, 12), 32u);
  EXPECT_EQ(u32_at(dxt, 16), 64u);
  // Covers the top level alone: 16 x 8 blocks of 8 bytes.
  EXPECT_EQ(u32_at(dxt, 20), 1024u);
  EXPECT_EQ(u32_at(dxt, 28), 7u);
  EXPECT_EQ(u32_at(dxt, 80), 4u);
  EXPECT_EQ(Bytes(dxt.begin() + 84, dxt.begin() + 88), (Bytes{'D', 'X', 'T', '1'}));
  EXPECT_EQ(u32_at(dxt, 108), 0x401008u);
  // Depth, reserved words, bit count, first mask and the words behind the caps stay zero in a DXT
  // header.
  for (const std::size_t at : {24u, 32u, 88u, 92u, 112u, 124u}) EXPECT_EQ(u32_at(dxt, at), 0u) << at;

  // Every writable form reads back as it was written.
  for (const auto tag : {TextureFormatTag::DXT1, TextureFormatTag::DXT3, TextureFormatTag::DXT5, TextureFormatTag::RGBA8}) {
    // Six levels are the full chain from 32 x 8 to 1 x 1, so the reader's stop at 1 x 1 loses
    // nothing.
    const TextureRecord t = record(tag, 32, 8, 6);
    EXPECT_EQ(read_dds(write_dds(t).value()).value(), t) << texture_format_name(t.format);
  }
}

TEST(DdsWrite, RefusedFormats) {
  const struct {
    TextureFormat format;
    std::string error;
  } cases[] = {
      {TextureFormat::of(TextureFormatTag::RGB8), "RGB8 kann ich nicht als DDS schreiben"},
      {TextureFormat::of(TextureFormatTag::P8), "P8 kann ich nicht als DDS schreiben"},
      {TextureFormat::of(TextureFormatTag::V8U8), "V8U8 kann ich nicht als DDS schreiben"},
      {TextureFormat::of(TextureFormatTag::NODATA), "NODATA kenne ich nicht"},
      {TextureFormat::of(TextureFormatTag::RRRGGGBBB), "RRRGGGBBB kenne ich nicht"},
      {TextureFormat::from_byte(42), "Format 42 kenne ich nicht"},
  };
  // A usable DXT template, so the refusals below come from the texture's format and not from the
  // template.
  const Bytes original = make_dds(DdsForm::DXT5, 8, 8, 4);
  for (const auto& c : cases) {
    TextureRecord t = record(TextureFormatTag::RGBA8, 4, 4, 1);
    // Changed only after the levels are filled, because dds_level_size gives 0 bytes for these
    // formats.
    t.format = c.format;
    EXPECT_EQ(write_dds(t).error(), c.error);
    // Both writers must give the same message, whether the template path refuses by itself or
    // hands over to write_dds.
    EXPECT_EQ(write_dds_from_template(t, original).error(), c.error);
  }
}

TEST(DdsWrite, TemplateKeepsItsHeaderWherePossible) {
  // The reserved word, the further caps and the extra bit 0x2 are marks that a fresh header would
  // not contain, so finding them again proves that the header was copied.
  Bytes original = make_dds(DdsForm::DXT5, 128, 128, 8);
  put_u32(original, 32, 0x12345678);   // reserved word
  put_u32(original, 112, 0x200);       // further caps
  put_u32(original, 108, 0x401008 | 0x2);

  const Bytes dxt1 = write_dds_from_template(record(TextureFormatTag::DXT1, 64, 64, 7), original).value();
  EXPECT_EQ(u32_at(dxt1, 80), 4u);
  EXPECT_EQ(Bytes(dxt1.begin() + 84, dxt1.begin() + 88), (Bytes{'D', 'X', 'T', '1'}));
  EXPECT_EQ(u32_at(dxt1, 28), 7u);
  EXPECT_EQ(u32_at(dxt1, 12), 64u);
  EXPECT_EQ(u32_at(dxt1, 16), 64u);
  // 16 x 16 blocks of 8 bytes, worked out for the new texture and not taken from the template.
  EXPECT_EQ(u32_at(dxt1, 20), 2048u);
  EXPECT_EQ(u32_at(dxt1, 32), 0x12345678u);
  EXPECT_EQ(u32_at(dxt1, 112), 0x200u);
  // Template and texture both have a chain of levels, so the flags need no change.
  EXPECT_EQ(u32_at(dxt1, 8), u32_at(original, 8));
  // Equality also shows that none of the template's own picture data came along.
  EXPECT_EQ(read_dds(dxt1).value(), record(TextureFormatTag::DXT1, 64, 64, 7));

  // One level: mip flag and mip caps cleared, texture cap set, other caps kept.
  const Bytes single = write_dds_from_template(record(TextureFormatTag::DXT5, 16, 16, 1), original).value();
  EXPECT_EQ(u32_at(single, 8), u32_at(original, 8) & ~0x20000u);
  EXPECT_EQ(u32_at(single, 108), 0x1000u | 0x2u);
  EXPECT_EQ(u32_at(single, 28), 0u);
  // The format is the template's own, so its pixel flags are left alone.
  EXPECT_EQ(u32_at(single, 80), u32_at(original, 80));

  // A single-level template given a chain gets the mip flag and caps.
  const Bytes flat = make_dds(DdsForm::DXT1, 8, 8, 1);
  const Bytes chain = write_dds_from_template(record(TextureFormatTag::DXT1, 8, 8, 4), flat).value();
  EXPECT_EQ(u32_at(chain, 8), u32_at(flat, 8) | 0x20000u);
  EXPECT_EQ(u32_at(chain, 108), 0x401008u);

  // RGBA8 and a template that is no DDS file get a fresh header.
  const TextureRecord rgba = record(TextureFormatTag::RGBA8, 4, 4, 1);
  EXPECT_EQ(write_dds_from_template(rgba, original).value(), write_dds(rgba).value());
  const TextureRecord dxt = record(TextureFormatTag::DXT3, 4, 4, 1);
  // 100 bytes are too few for a header, so the template is passed over before any of it is copied.
  EXPECT_EQ(write_dds_from_template(dxt, Bytes(100, 0)).value(), write_dds(dxt).value());
}

}  // namespace
}  // namespace bs
