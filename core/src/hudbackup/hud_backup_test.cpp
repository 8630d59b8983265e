/*
 * Pins the backup format from both directions: exact bytes for small lists, round trips through
 * writer and reader, and the message for each kind of damaged input. Most damaged files are made
 * by altering or cutting a buffer that the writer produced, so their offsets depend on the layout
 * that the byte-for-byte tests fix.
 */
#include "hudbackup/hud_backup.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// EXPECT is used because ASSERT cannot return from a function with a result. After a failure the
// test goes on, so value_or supplies an empty buffer instead of reading a missing value.
Bytes write_ok(const std::vector<HudBackupEntry>& entries) {
  auto bytes = write_hud_backup(std::span<const HudBackupEntry>(entries));
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

TEST(HudBackup, EmptyListIsMagicAndZeroCount) {
  const Bytes bytes = write_ok({});
  EXPECT_EQ(bytes, (Bytes{'H', 'U', 'D', 'B', 0, 0, 0, 0}));
  auto back = read_hud_backup(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(HudBackup, OneEntryLayout) {
  const Bytes bytes = write_ok({{"abc", {1, 2, 3, 4, 5}}});
  EXPECT_EQ(bytes, (Bytes{'H', 'U', 'D', 'B', 1, 0, 0, 0,  //
                          3, 0, 0, 0, 'a', 'b', 'c',         //
                          5, 0, 0, 0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(bytes.size(), 24u);
}

TEST(HudBackup, RoundTripKeepsOrderAndDuplicates) {
  // The 300 data bytes need a second length byte (2C 01), the middle entry has no data at all, and
  // the first name returns at the end with other data.
  const std::vector<HudBackupEntry> entries = {
      {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds", Bytes(300, 0x11)},
      {"Data\\Maps\\map.bmp", {}},
      {"Data\\Magma\\DataPC\\Textures\\HUD\\hud_1.dds", {9}},
  };
  auto back = read_hud_backup(write_ok(entries));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, entries);
}

TEST(HudBackup, TrailingBytesAreIgnored) {
  Bytes bytes = write_ok({{"x", {7}}});
  bytes.insert(bytes.end(), {0xDE, 0xAD, 0xBE, 0xEF, 0x01});
  auto back = read_hud_backup(bytes);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (std::vector<HudBackupEntry>{{"x", {7}}}));
}

TEST(HudBackup, InvalidNameBytesBecomeReplacementCharacters) {
  // The name length is 2 and the data length 0. The lone 0xFF is never valid UTF-8 and turns into
  // the three bytes of U+FFFD, so the name read back has four bytes.
  const Bytes bytes = {'H', 'U', 'D', 'B', 1, 0, 0, 0, 2, 0, 0, 0, 'a', 0xFF, 0, 0, 0, 0};
  auto back = read_hud_backup(bytes);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].name, "a\xEF\xBF\xBD");
}

TEST(HudBackup, BadFilesGiveTheirMessages) {
  // Offsets in these 24 bytes: count at 4, name length at 8, name at 12, data length at 15, data
  // at 19. The cuts at 10, 13 and 17 below each end inside one of these fields.
  const Bytes good = write_ok({{"abc", {1, 2, 3, 4, 5}}});
  Bytes count_two = good;
  count_two[4] = 2;
  Bytes huge_name = good;
  huge_name[8] = 0xFF, huge_name[9] = 0xFF, huge_name[10] = 0xFF, huge_name[11] = 0xFF;
  Bytes huge_count = write_ok({});
  // With no bytes after the header the reader reserves room for min(count, 0 / 8) = 0 entries,
  // then fails on the first length field.
  huge_count[4] = 0xFF, huge_count[5] = 0xFF, huge_count[6] = 0xFF, huge_count[7] = 0xFF;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "keine HUD-Sicherung"},
      {"seven bytes", {'H', 'U', 'D', 'B', 0, 0, 0}, "keine HUD-Sicherung"},
      {"wrong magic", {'H', 'U', 'D', 'C', 0, 0, 0, 0}, "keine HUD-Sicherung"},
      {"inside a length field", Bytes(good.begin(), good.begin() + 10), "HUD-Sicherung abgeschnitten"},
      {"inside the name", Bytes(good.begin(), good.begin() + 13), "HUD-Sicherung abgeschnitten"},
      {"inside the data length", Bytes(good.begin(), good.begin() + 17), "HUD-Sicherung abgeschnitten"},
      {"inside the data", Bytes(good.begin(), good.end() - 1), "HUD-Sicherung abgeschnitten"},
      {"count 2, one entry", count_two, "HUD-Sicherung abgeschnitten"},
      {"name length beyond the file", huge_name, "HUD-Sicherung abgeschnitten"},
      {"count beyond the file", huge_count, "HUD-Sicherung abgeschnitten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = read_hud_backup(c.bytes);
    // Must stop the test here, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.message);
  }
}

TEST(HudBackup, EveryCutOfAFileIsRefused) {
  const Bytes good = write_ok({{"one", {1, 2}}, {"two", {3, 4, 5}}});
  // The file has 8 + 13 + 14 = 35 bytes. Cuts below 8 fail the header test, and longer ones leave
  // one of the two counted entries incomplete, even where the cut falls exactly between them at
  // 21.
  for (std::size_t n = 0; n < good.size(); ++n) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(read_hud_backup(cut).has_value()) << n;
  }
}

}  // namespace
}  // namespace bs
