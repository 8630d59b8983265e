/*
 * Builds small layouts with a test writer and checks the reader's offsets, names and refusals,
 * then the patcher's buffer and report lines. Damaged inputs are made from good layouts by
 * changing a field or cutting the end, so that a case aims at one particular check. The patched
 * buffer is compared whole with a layout written afresh from the expected sizes, which would also
 * expose a stray write.
 */
#include "hud/magma_layout.h"

#include <gtest/gtest.h>

#include "testkit/magma_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::make_magma_layout;
using testkit::MagmaSheetSpec;

// The layout with a u32 field changed.
Bytes with_u32(Bytes bytes, std::size_t at, std::uint32_t v) {
  // Works on a copy, so the layout passed in can serve for further cases; at() throws if the field
  // lies outside the buffer.
  for (std::size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
  return bytes;
}

TEST(MagmaLayout, ReadsTheSheetTableWithEachSizeOffset) {
  // The empty second name makes a record of exactly 16 bytes; the third sheet shows that the
  // reader steps over it correctly.
  const std::vector<MagmaSheetSpec> specs = {{"Textures\\HUD\\alarm.dds", 256, 256}, {"", 1, 2}, {"radar", 64, 32}};
  const Bytes layout = make_magma_layout(specs, 9);
  const auto sheets = read_magma_layout(layout).value();
  ASSERT_EQ(sheets.size(), 3u);
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(sheets[i], (MagmaSheet{specs[i].name, testkit::magma_size_offset(specs, i, 9), specs[i].width,
                                     specs[i].height}));
  }

  // A lone 0xFF is invalid UTF-8: this one byte becomes the three bytes of U+FFFD.
  Bytes odd_name = make_magma_layout({{"a\xFF", 1, 1}});
  EXPECT_EQ(read_magma_layout(odd_name).value()[0].name, "a\xEF\xBF\xBD");

  // The smallest layout: 32 bytes, N = 6, no sheets.
  const Bytes empty = make_magma_layout({}, 6, 0);
  ASSERT_EQ(empty.size(), 32u);
  EXPECT_TRUE(read_magma_layout(empty).value().empty());
}

TEST(MagmaLayout, RefusesWhatIsNoLayoutOrIsCutShort) {
  const Bytes good = make_magma_layout({{"alarm", 256, 256}});
  Bytes short_magic = make_magma_layout({}, 6, 0);
  short_magic.pop_back();
  Bytes bad_magic = good;
  bad_magic[4] = 'B';
  const Bytes huge_n = with_u32(good, 14, 0xFFFFFFFF);
  // size - 25 + 26 is one more than the size, which makes this the smallest N that the bound
  // refuses.
  const Bytes n_past_end = with_u32(good, 14, static_cast<std::uint32_t>(good.size() - 25));
  // With N = 6 the count sits at 28. 4096 is still within the limit, but then the first record
  // finds 0 bytes left.
  const Bytes max_count = with_u32(make_magma_layout({}, 6, 0), 28, 4096);
  const Bytes too_many = with_u32(max_count, 28, 4097);
  // With N = 6 the first record starts at 32 and its name length at 36. In 32 bits, adding the
  // record's 16 fixed bytes to 0xFFFFFFF0 would wrap to 0.
  const Bytes long_name = with_u32(good, 36, 0xFFFFFFF0);

  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  };
  const Case cases[] = {
      {"31 bytes", short_magic, "kein MAGMA-Layout"},
      {"magic", bad_magic, "kein MAGMA-Layout"},
      {"N at the limit of u32", huge_n, "Layout abgeschnitten"},
      {"N one past the end", n_past_end, "Layout abgeschnitten"},
      {"4096 sheets, none there", max_count, "Layout abgeschnitten"},
      {"4097 sheets", too_many, "4097 Blaetter -- das ist kein Layout"},
      {"name length past the end", long_name, "Layout abgeschnitten"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_magma_layout(c.bytes).error(), c.error) << c.what;
  // Every cut of a real layout inside its table.
  const Bytes two = make_magma_layout({{"alarm", 256, 256}, {"radar", 64, 64}}, 6, 0);
  // Starting at 32 keeps the minimum size check out of play. A 5-byte name makes a record of 21
  // bytes, so the table ends at 32 + 42 = 74 and a shorter buffer breaks off in one of the two
  // records.
  for (std::size_t n = 32; n < two.size(); ++n) {
    const Bytes cut(two.begin(), two.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(read_magma_layout(cut).error(), "Layout abgeschnitten") << n;
  }
}

TEST(MagmaLayout, PatchesChangedSheetsInPlaceAndKeepsEveryOtherByte) {
  const std::vector<MagmaSheetSpec> specs = {
      {"Textures\\HUD\\Alarm.dds", 256, 256},  // matches the entry whatever the case
      {"radar.dds", 128, 128},                 // already at its new size
      {"m.dds", 32, 32},                       // a bare tail matches too: alarm.dds comes first
      {"other.dds", 64, 64},                   // no replaced sheet
      {"Textures\\HUD\\Alarm.dds", 256, 256},  // listed twice, patched twice
  };
  const std::vector<SheetSize> sizes = {
      {"Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", 512, 256},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\radar.dds", 128, 128},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\m.dds", 1, 1},
  };
  const Bytes before = make_magma_layout(specs);
  Bytes layout = before;
  EXPECT_EQ(patch_layout_sheet_sizes(layout, sizes).value(),
            (std::vector<std::string>{"    Layout: Textures\\HUD\\Alarm.dds 256x256 -> 512x256",
                                      "    Layout: m.dds 32x32 -> 512x256",
                                      "    Layout: Textures\\HUD\\Alarm.dds 256x256 -> 512x256"}));
  std::vector<MagmaSheetSpec> expected = specs;
  expected[0].width = expected[4].width = 512;
  expected[2] = {"m.dds", 512, 256};
  EXPECT_EQ(layout, make_magma_layout(expected));

  Bytes unchanged = make_magma_layout({{"radar.dds", 128, 128}, {"x", 1, 1}});
  const Bytes copy = unchanged;
  EXPECT_TRUE(patch_layout_sheet_sizes(unchanged, sizes).value().empty());
  EXPECT_EQ(unchanged, copy);
}

TEST(MagmaLayout, ANewSideAbove65535FailsOnlyForAChangedSheet) {
  Bytes layout = make_magma_layout({{"alarm.dds", 256, 256}});
  const std::vector<SheetSize> wide = {{"HUD\\alarm.dds", 65536, 256}};
  EXPECT_EQ(patch_layout_sheet_sizes(layout, wide).error(), "alarm.dds: 65536x256 passt nicht in die Tabelle");

  // The oversized side is looked at only after a name has matched, and radar.dds matches no entry.
  Bytes not_named = make_magma_layout({{"radar.dds", 256, 256}});
  EXPECT_TRUE(patch_layout_sheet_sizes(not_named, wide).value().empty());

  // Longer than 32 bytes, so it is the fifth letter of the magic that gets it refused.
  Bytes no_layout = testkit::bytes_of("MAGMB and then some bytes to reach 32");
  EXPECT_EQ(patch_layout_sheet_sizes(no_layout, wide).error(), "kein MAGMA-Layout");
}

}  // namespace
}  // namespace bs
