/*
 * Tests the parser and the fit test on one small sheet that the kit builds and the cases then
 * alter. The parser has to reproduce what the packer makes from the same picture, and answer each
 * altered sheet with the same error text. The fit test gets the parsed sheet, with levels added or
 * removed, against different stop sizes.
 */
#include "neuwaffen/launcher_sheet.h"

#include <gtest/gtest.h>

#include <functional>

#include "testkit/new_weapon_data.h"
#include "testkit/weapon_textures.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitLauncherSheet;

// A 32 × 16 sheet packed down to 4: levels 32 × 16, 16 × 8, 8 × 4.
KitLauncherSheet kit_sheet() { return testkit::kit_launcher_sheet(testkit::kit_texture_picture(32, 16), false, 4); }

TEST(ReadLauncherSheet, GivesTheLevelsAsThePackerMadeThem) {
  const RgbaImage picture = testkit::kit_texture_picture(32, 16);
  const auto sheet = read_launcher_sheet(testkit::launcher_sheet_bytes(kit_sheet()));
  ASSERT_TRUE(sheet) << sheet.error();
  EXPECT_EQ(*sheet, pack_sheet_job(picture, false, 4));
  EXPECT_EQ(sheet->mips.size(), 3u);

  // Levels need not halve, and a level smaller than a block still takes one block.
  KitLauncherSheet odd = kit_sheet();
  // 16 × 16 is four rows of four blocks, 128 bytes; the 1 × 2 level below rounds up to one block,
  // 8 bytes.
  odd.levels[1] = {16, 16, std::nullopt, Bytes(128, 1)};
  odd.levels[2] = {1, 2, std::nullopt, Bytes(8, 2)};
  const auto read = read_launcher_sheet(testkit::launcher_sheet_bytes(odd));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->mips[2].usize, 1u);
  EXPECT_EQ(read->mips[2].data, Bytes(8, 2));
}

TEST(ReadLauncherSheet, RefusesEveryFaultWithTheOneText) {
  struct Case {
    const char* label;
    std::function<void(KitLauncherSheet&)> change;
  };
  // Each case alters a fresh good sheet. A header width of 64 is still a power of two within the
  // limit, so that case gets past the header check and fails only when the first level is compared
  // with it.
  const Case cases[] = {
      {"bad magic", [](KitLauncherSheet& s) { s.magic = "BSBLATT2"; }},
      {"no levels",
       [](KitLauncherSheet& s) {
         s.levels.clear();
       }},
      {"17 levels", [](KitLauncherSheet& s) { s.levels.resize(17, s.levels.back()); }},
      {"width not a power of two", [](KitLauncherSheet& s) { s.width = 24; }},
      {"height above 4096", [](KitLauncherSheet& s) { s.height = 8192; }},
      {"byte count one block short",
       [](KitLauncherSheet& s) { s.levels[1].data.erase(s.levels[1].data.end() - 8, s.levels[1].data.end()); }},
      {"byte count stated wrongly", [](KitLauncherSheet& s) { s.levels[0].stated_bytes = 64; }},
      // 0x80000000 · 2 wraps to 0 in 32 bits, which would let a level of no bytes pass.
      {"forged width that wraps 32 bits",
       [](KitLauncherSheet& s) {
         // In 64 bits this level needs 4294967296 bytes, which an empty level cannot match.
         s.levels[2] = {0x80000000u, 4, std::nullopt, {}};
       }},
      {"last level short",
       [](KitLauncherSheet& s) {
         // The count is fixed before the byte is removed, so it still agrees with the level's size
         // and the fault is found only by comparing it with the bytes remaining.
         s.levels[2].stated_bytes = static_cast<std::uint32_t>(s.levels[2].data.size());
         s.levels[2].data.pop_back();
       }},
      {"a level more stated than written", [](KitLauncherSheet& s) { s.stated_levels = 4; }},
      {"bytes left over", [](KitLauncherSheet& s) { s.trailing = {0}; }},
      {"first level not the header's size", [](KitLauncherSheet& s) { s.width = 64; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KitLauncherSheet sheet = kit_sheet();
    c.change(sheet);
    const auto read = read_launcher_sheet(testkit::launcher_sheet_bytes(sheet));
    // Stops the test if a fault is accepted, because error() may only be called on a result
    // without a value.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), kLauncherSheetDamaged);
  }
  const Bytes whole = testkit::launcher_sheet_bytes(kit_sheet());
  // One byte less than the magic and the three header words take.
  EXPECT_EQ(read_launcher_sheet(std::span(whole).first(19)).error(), kLauncherSheetDamaged);
}

TEST(PackedSheetsFit, OnlyChainsEndingExactlyAtTheirStopSize) {
  const PackedSheet sheet = read_launcher_sheet(testkit::launcher_sheet_bytes(kit_sheet())).value();
  PackedSheet longer = sheet;
  // The 8 × 4 level already reaches a stop of 4, so another level after it makes the chain too
  // long.
  longer.mips.push_back({Bytes(8, 0), 4, 2, 0});
  PackedSheet shorter = sheet;
  // Now ends at 16 × 8, where both sides are still above 4.
  shorter.mips.pop_back();
  struct Case {
    const char* label;
    PackedSheet n;
    StopSizes stops;
    bool fits;
  };
  const Case cases[] = {
      {"ends at 4", sheet, {4, 4, 4}, true},
      {"the 8 x 4 level reaches a stop of 7 by its height", sheet, {7, 7, 7}, true},
      {"one level too long", longer, {4, 4, 4}, false},
      {"one level too short", shorter, {4, 4, 4}, false},
      {"an earlier level already reaches the stop", sheet, {4, 8, 4}, false},
      {"no levels", PackedSheet{32, 16, {}}, {4, 4, 4}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The sheet under test sits in the middle, so a check that looked only at the first or last
    // sheet would miss it. With stops of 4, 8 and 4 the outer sheets fit and only the middle one
    // fails, which also shows that each sheet is held to the stop at its own index.
    EXPECT_EQ(packed_sheets_fit({sheet, c.n, sheet}, c.stops), c.fits);
  }
}

}  // namespace
}  // namespace bs
