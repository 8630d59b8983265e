#include "ui/window_rules.h"

#include <gtest/gtest.h>

namespace bs::ui {
namespace {

TEST(InitialWindowSize, FollowsTheRuleOrTakesAStoredSizeThatFits) {
  struct Case {
    const char* name;
    WorkArea work;
    std::int32_t dpi;
    FrameSize frame;
    std::optional<WindowSize> stored;
    WindowPlacement expected;
  };
  const Case cases[] = {
      // want = max(624, 839) = 839 within [572, 936]; client 800 high, 880 wide.
      {"1920x1040", {0, 0, 1920, 1040}, 96, {16, 39}, std::nullopt, {512, 100, 896, 839}},
      // want 839 is clamped to 655; client 616 high, 677 wide.
      {"1366x728", {0, 0, 1366, 728}, 96, {16, 39}, std::nullopt, {336, 36, 693, 655}},
      // The DPI term: 800 * 120 / 96 + 49 = 1049 beats 60 % of the height.
      {"2560x1392 at 120 dpi", {0, 0, 2560, 1392}, 120, {20, 49}, std::nullopt, {720, 171, 1120, 1049}},
      // Work areas placed away from the origin centre within themselves.
      {"second monitor", {1920, 40, 1920, 1040}, 96, {16, 39}, std::nullopt, {2432, 140, 896, 839}},
      {"stored size fits", {0, 0, 1920, 1040}, 96, {16, 39}, WindowSize{1600, 900}, {160, 70, 1600, 900}},
      {"stored size exactly the work area", {0, 0, 1920, 1040}, 96, {16, 39}, WindowSize{1920, 1040},
       {0, 0, 1920, 1040}},
      {"stored size too wide", {0, 0, 1920, 1040}, 96, {16, 39}, WindowSize{2000, 900}, {512, 100, 896, 839}},
      {"stored size too high", {0, 0, 1920, 1040}, 96, {16, 39}, WindowSize{1600, 1041}, {512, 100, 896, 839}},
      // Below 640 x 480 the work area counts as 640 x 480: outer height 432 gives the 600-pixel
      // client, the width its 660-pixel least; centring truncates toward zero.
      {"tiny work area", {10, 20, 600, 400}, 96, {16, 39}, std::nullopt, {-8, -59, 676, 639}},
      {"stored size within the raised work area", {0, 0, 600, 400}, 96, {16, 39}, WindowSize{640, 480},
       {0, 0, 640, 480}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(initial_window_size(c.work, c.dpi, c.frame, c.stored), c.expected) << c.name;
  }
}

TEST(UiUnit, FollowsTheNarrowerRatioWithin72And480) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    std::int32_t unit;
  };
  const Case cases[] = {
      {880, 800, 96},    {440, 400, 72},    {4000, 4000, 436}, {20000, 20000, 480},
      {1920, 800, 96},   {880, 1600, 96},   {1920, 1040, 124}, {3840, 2088, 250},
      {0, 0, 72},        {-5, 800, 72},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_unit(c.width, c.height), c.unit) << c.width << " x " << c.height;
}

}  // namespace
}  // namespace bs::ui
