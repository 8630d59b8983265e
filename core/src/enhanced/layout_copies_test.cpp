/*
 * Checks the rewriting of sheet sizes, the comparison that ignores regions, and both functions
 * that work on a layout folder. The first two use tables of short texts; the folder tests write
 * small layouts into a temporary game folder. Nearly all of them use one sheet, alarm.dds at 512
 * by 512.
 */
#include "enhanced/layout_copies.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::bytes_of;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The entry name is a full path with backslashes, while the layouts below name the sheet by
// shorter endings of it, in other cases and with other separators.
const std::vector<SheetSize> kAlarm = {{"Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", 512, 512}};

TEST(LayoutRewrite, ReplacesOnlyTheWholeSheetRegionOfANamedSheet) {
  struct Case {
    const char* layout;
    const char* expected;
    std::size_t changed;
  };
  // The second case reads as 0, 0, 64, 32, because "+32" is a number and "x" is ignored; the new
  // text then replaces the entire content, spaces and "x" included.
  const Case cases[] = {
      {"a<FILE>Textures/HUD/alarm.dds</FILE>\r\n<REGION>0 0\n256 256</REGION>z",
       "a<FILE>Textures/HUD/alarm.dds</FILE>\r\n<REGION>0 0 512 512</REGION>z", 1},
      {"<FILE>TEXTURES\\hud\\ALARM.DDS</FILE> <REGION> 0 0 64 +32 x </REGION>",
       "<FILE>TEXTURES\\hud\\ALARM.DDS</FILE> <REGION>0 0 512 512</REGION>", 1},
      // Already right, five numbers, not starting at 0 0: left alone.
      {"<FILE>alarm.dds</FILE><REGION>0 0 512 512</REGION>", "<FILE>alarm.dds</FILE><REGION>0 0 512 512</REGION>", 0},
      {"<FILE>alarm.dds</FILE><REGION>0 0 1 2 3</REGION>", "<FILE>alarm.dds</FILE><REGION>0 0 1 2 3</REGION>", 0},
      {"<FILE>alarm.dds</FILE><REGION>1 0 256 256</REGION>", "<FILE>alarm.dds</FILE><REGION>1 0 256 256</REGION>", 0},
      // "larm.dds" is not preceded by a backslash in the entry name.
      {"<FILE>larm.dds</FILE><REGION>0 0 256 256</REGION>", "<FILE>larm.dds</FILE><REGION>0 0 256 256</REGION>", 0},
      // Something between </FILE> and <REGION>, and a region never closed.
      {"<FILE>alarm.dds</FILE>x<REGION>0 0 1 1</REGION>", "<FILE>alarm.dds</FILE>x<REGION>0 0 1 1</REGION>", 0},
      {"<FILE>alarm.dds</FILE><REGION>0 0 1 1", "<FILE>alarm.dds</FILE><REGION>0 0 1 1", 0},
  };
  for (const Case& c : cases) {
    const RewrittenLayout out = rewrite_layout_sheet_sizes(bytes_of(c.layout), kAlarm);
    // Comparing the whole text also shows that the bytes around a region, such as the line break
    // after </FILE>, are kept.
    EXPECT_EQ(text_of(out.text), c.expected) << c.layout;
    EXPECT_EQ(out.changed, c.changed) << c.layout;
  }
}

TEST(LayoutRewrite, EqualOutsideRegions) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Two identical texts with an unclosed region count as different, because the end of the region
  // cannot be found. In the last case only one side has a region, so '<' is compared with a space.
  const Case cases[] = {
      {"x<REGION>1 2</REGION>y", "x<REGION>0 0 9 9</REGION>y", true},
      {"x<REGION>1 2</REGION>y", "x<REGION>1 2</REGION>z", false},
      {"x<REGION>1 2", "x<REGION>1 2", false},
      {"", "", true},
      {"", "a", false},
      {"ab", "abc", false},
      {"x<REGION>1</REGION>", "x 1</REGION>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layouts_equal_outside_regions(bytes_of(c.a), bytes_of(c.b)), c.equal) << c.a << " / " << c.b;
  }
}

// layout() gives the path of a layout in the folder that list_enhanced_layouts reads, below this
// test's own temporary folder.
class EnhancedLayoutFolder : public testing::Test {
 protected:
  fs::path layout(std::string_view name) {
    return testkit::game_path(dir_.path(), "System\\Enhanced\\Data\\Magma\\DataPC") / name;
  }
  testkit::TempDir dir_{"layouts"};
};

TEST_F(EnhancedLayoutFolder, PlansCopiesOfChangedLayoutsOnly) {
  // Only this file leads to a copy. a.MGM is listed but names another sheet, c.txt has the wrong
  // extension, and d.mgm is a folder.
  testkit::write_text(layout("b.mgm"), "<FILE>Textures\\HUD\\alarm.dds</FILE><REGION>0 0 256 256</REGION>");
  testkit::write_text(layout("a.MGM"), "<FILE>other.dds</FILE><REGION>0 0 256 256</REGION>");
  testkit::write_text(layout("c.txt"), "<FILE>alarm.dds</FILE><REGION>0 0 256 256</REGION>");
  fs::create_directories(layout("d.mgm"));

  const auto layouts = list_enhanced_layouts(dir_.path());
  ASSERT_EQ(layouts.size(), 2u);
  // Written second but listed first, which shows the sorting by name.
  EXPECT_EQ(layouts[0].name, "a.MGM");
  EXPECT_EQ(layouts[1].name, "b.mgm");

  const auto copies = plan_enhanced_layout_copies(dir_.path(), kAlarm);
  ASSERT_TRUE(copies.has_value()) << copies.error();
  ASSERT_EQ(copies->size(), 1u);
  EXPECT_EQ((*copies)[0].target, "Data\\Magma\\DataPC\\b.mgm");
  EXPECT_EQ(text_of((*copies)[0].text), "<FILE>Textures\\HUD\\alarm.dds</FILE><REGION>0 0 512 512</REGION>");

  // Without sheets the plan is empty even though a layout that could change is there.
  EXPECT_TRUE(plan_enhanced_layout_copies(dir_.path(), {})->empty());
}

// Follows one installed copy while the layout it came from stays, changes or is absent.
TEST_F(EnhancedLayoutFolder, TellsCurrentChangedAndMissingLayouts) {
  testkit::write_text(layout("hud.mgm"), "<FILE>a.dds</FILE><REGION>0 0 256 256</REGION>end");
  // Differs from the file only in the numbers inside the region, so it counts as Current,
  // whichever separator the relative name uses.
  const auto copy = bytes_of("<FILE>a.dds</FILE><REGION>0 0 512 512</REGION>end");
  EXPECT_EQ(enhanced_layout_is_current(dir_.path(), "Data\\Magma\\DataPC\\hud.mgm", copy), LayoutState::Current);
  EXPECT_EQ(enhanced_layout_is_current(dir_.path(), "Data/Magma/DataPC/hud.mgm", copy), LayoutState::Current);
  // The new word stands after </REGION>, outside what the comparison skips, so the same copy is
  // now Changed.
  testkit::write_text(layout("hud.mgm"), "<FILE>a.dds</FILE><REGION>0 0 256 256</REGION>new end");
  EXPECT_EQ(enhanced_layout_is_current(dir_.path(), "Data\\Magma\\DataPC\\hud.mgm", copy), LayoutState::Changed);
  EXPECT_EQ(enhanced_layout_is_current(dir_.path(), "Data\\Magma\\DataPC\\none.mgm", copy), LayoutState::Missing);
}

}  // namespace
}  // namespace bs
