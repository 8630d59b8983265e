#include "ui/snapshot_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bs::ui {
namespace {

// The frame of Windows 10's overlapped window: 8 pixels each side and a 31-pixel caption at 96
// DPI, growing with the DPI.
FrameSize windows_frame(std::int32_t dpi) { return {16 * dpi / 96, 39 * dpi / 96}; }

TEST(SnapshotSizes, ReferenceScreensFollowThisPcAndTheFourFixedOnes) {
  std::vector<std::int32_t> asked;
  const auto frame_at = [&](std::int32_t dpi) {
    asked.push_back(dpi);
    return windows_frame(dpi);
  };
  const auto screens = reference_screens({10, 20, 1680, 1010}, 72, frame_at);
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_EQ(asked, (std::vector<std::int32_t>{96, 96, 120, 144, 96}));  // this PC's DPI at least 96
  const struct {
    const char* name;
    std::int32_t width, height, dpi, scaling;
  } expected[] = {
      {"this PC, primary monitor", 1680, 1010, 96, 100}, {"1920 x 1080 at 100 %", 1920, 1040, 96, 100},
      {"2560 x 1440 at 125 %", 2560, 1392, 120, 125},     {"3840 x 2160 at 150 %", 3840, 2088, 144, 150},
      {"1366 x 768 at 100 %", 1366, 728, 96, 100},
  };
  for (std::size_t i = 0; i < screens.size(); ++i) {
    EXPECT_EQ(screens[i].name, expected[i].name);
    EXPECT_EQ(screens[i].work_width, expected[i].width) << i;
    EXPECT_EQ(screens[i].work_height, expected[i].height) << i;
    EXPECT_EQ(screens[i].dpi, expected[i].dpi) << i;
    EXPECT_EQ(screens[i].scaling, expected[i].scaling) << i;
    EXPECT_EQ(screens[i].frame.height, windows_frame(expected[i].dpi).height) << i;
  }
  EXPECT_EQ(reference_screens({}, 168, windows_frame)[0].scaling, 175);
}

TEST(SnapshotSizes, LineGivesTheWindowItsShareItsScaleAndTypeSizes) {
  const struct {
    ReferenceScreen screen;
    const char* line;
  } cases[] = {
      // 800 design pixels and the frame fit: the reference layout at unit 96.
      {{"1920 x 1080 at 100 %", 1920, 1040, 96, 100, {16, 39}},
       "1920 x 1080 at 100 %: work area 1920 x 1040, scaling 100 %, window 896 x 839 = 80.7 % of the usable height, "
       "scale 96, smallest type 12 px (12 px at this scaling: 12 px)"},
      // Limited to 90 % of the height; the width follows the height, the unit the narrower ratio.
      {{"1366 x 768 at 100 %", 1366, 728, 96, 100, {16, 39}},
       "1366 x 768 at 100 %: work area 1366 x 728, scaling 100 %, window 693 x 655 = 90.0 % of the usable height, "
       "scale 73, smallest type 9 px (12 px at this scaling: 12 px)"},
      {{"3840 x 2160 at 150 %", 3840, 2088, 144, 150, {24, 58}},
       "3840 x 2160 at 150 %: work area 3840 x 2088, scaling 150 %, window 1344 x 1258 = 60.2 % of the usable "
       "height, scale 144, smallest type 18 px (12 px at this scaling: 18 px)"},
      // 60 % of a tall work area is more than 800 pixels.
      {{"tall", 1600, 2000, 96, 100, {16, 39}},
       "tall: work area 1600 x 2000, scaling 100 %, window 1293 x 1200 = 60.0 % of the usable height, scale 139, "
       "smallest type 17 px (12 px at this scaling: 12 px)"},
      // A narrow screen: 92 % of the width minus the frame, but never below 660.
      {{"narrow", 700, 1000, 96, 100, {16, 39}},
       "narrow: work area 700 x 1000, scaling 100 %, window 676 x 839 = 83.9 % of the usable height, scale 72, "
       "smallest type 9 px (12 px at this scaling: 12 px)"},
      // No screen to ask: counted as 640 x 480 like the window does, with no division by zero.
      {{"none", 0, 0, 96, 100, {16, 39}},
       "none: work area 0 x 0, scaling 100 %, window 676 x 639 = 133.1 % of the usable height, scale 72, smallest "
       "type 9 px (12 px at this scaling: 12 px)"},
  };
  for (const auto& c : cases) EXPECT_EQ(sizes_line(c.screen), c.line);
}

TEST(SnapshotSizes, TableJoinsTheLinesWithCrLfAndNoEnd) {
  const auto screens = reference_screens({0, 0, 1920, 1040}, 96, windows_frame);
  const std::string table = sizes_table(screens);
  std::string expected;
  for (const auto& screen : screens) expected += (expected.empty() ? "" : "\r\n") + sizes_line(screen);
  EXPECT_EQ(table, expected);
  EXPECT_FALSE(table.ends_with("\n"));
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
}

}  // namespace
}  // namespace bs::ui
