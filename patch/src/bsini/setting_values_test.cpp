/*
 * Pins down the settings table and the functions that work on its values. The table tests compare
 * the rows with lists written out by hand, so a moved row or a changed default fails here. The
 * value tests run small tables of cases, mostly with a 1920 x 1080 screen, through parsing,
 * display and stepping. Rows are mostly found by key through row_of, so those cases do not depend
 * on row numbers.
 */
#include "bsini/setting_values.h"

#include <gtest/gtest.h>

#include <set>

#include "bsini/settings_rows_test.h"

namespace bs {
namespace {

using bsini_test::row_of;

TEST(SettingsTable, HasTheThirtySevenRowsInFileOrder) {
  const auto rows = setting_rows();
  // Row order is what ties a list of values to its keys. CompareKey stands last, apart from the
  // other Game rows, so the order of rows is not simply grouped by section.
  const std::pair<std::string_view, std::string_view> expected[kSettingCount] = {
      {"Display", "Mode"},          {"Display", "Width"},
      {"Display", "Height"},        {"Display", "RenderScale"},
      {"Display", "HorPlus"},       {"Display", "Canvas43"},
      {"Display", "HudEdges"},      {"Display", "VSync"},
      {"Display", "FpsLimit"},      {"Display", "Smaa"},
      {"Display", "Anisotropy"},    {"Display", "ShadowScale"},
      {"Display", "ShadowSoftness"}, {"Effects", "AmbientOcclusion"},
      {"Effects", "AmbientOcclusionStrength"}, {"Effects", "Bloom"},
      {"Effects", "BloomStrength"}, {"Effects", "DepthOfField"},
      {"Effects", "DepthOfFieldStrength"}, {"Input", "RawMouse"},
      {"Input", "MouseScale"},      {"Input", "InvertY"},
      {"Input", "LinearAim"},       {"Audio", "DSOAL"},
      {"Audio", "Spatial"},         {"Game", "SkipIntro"},
      {"Game", "SkipPressKey"},     {"Game", "SkipShaderCaching"},
      {"Game", "SafeMode"},         {"Feedback", "HeadshotMark"},
      {"Feedback", "HeadshotSound"}, {"Feedback", "HeadshotVolume"},
      {"Feedback", "HeadshotShake"}, {"Feedback", "WeaponShake"},
      {"Feedback", "Wounds"},       {"Feedback", "Blood"},
      {"Game", "CompareKey"},
  };
  // Read in parallel with the names above and the pages below: index 8 is FpsLimit, with default
  // 60 on page 0.
  const std::int32_t defaults[kSettingCount] = {0, 0, 0, 100, 1, 1, 1, 1, 60, 1, 16, 2, 25, 1, 50, 1, 45, 0, 55,
                                                1, 100, 0, 1, 1, 0, 1, 1, 1, 0, 1, 6, 40, 0, 0, 1, 1, 0};
  // Pages do not follow the sections: Smaa at index 9 belongs to Display but sits on page 1, while
  // Mode is on page 0. Game and Feedback share page 5.
  const std::uint32_t pages[kSettingCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                                              3, 3, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    EXPECT_EQ(rows[i].section, expected[i].first) << i;
    EXPECT_EQ(rows[i].key, expected[i].second) << i;
    EXPECT_EQ(rows[i].default_value, defaults[i]) << i;
    EXPECT_EQ(rows[i].page, pages[i]) << i;
    EXPECT_FALSE(rows[i].label.empty()) << i;
    EXPECT_FALSE(rows[i].help.empty()) << i;
  }
  EXPECT_EQ(default_setting_values(), SettingValues(std::begin(defaults), std::end(defaults)));
  // A few texts are compared word for word, by row number: 26 is SkipPressKey, 30 is HeadshotSound
  // and 36 is CompareKey. For the other rows it is enough that label and help are not empty.
  EXPECT_EQ(rows[26].label, "Skip \"press any key\"");
  EXPECT_EQ(rows[30].help,
            "Plays when your shot hits a head. Own file: System\\BriscaSpindle\\headshot.wav.");
  EXPECT_EQ(rows[36].label, "Compare with the original (F4)");
}

TEST(SettingsTable, EnhancedScctProvidesNineteenSettings) {
  // Comparing whole sets catches a key too many as well as one too few, and leaves the order of
  // the rows out of it.
  std::set<std::string_view> enhanced;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (is_enhanced_setting(i)) enhanced.insert(setting_rows()[i].key);
  }
  EXPECT_EQ(enhanced, (std::set<std::string_view>{"Mode", "Width", "Height", "RenderScale", "HorPlus", "Canvas43",
                                                  "HudEdges", "VSync", "FpsLimit", "Smaa", "ShadowScale", "RawMouse",
                                                  "MouseScale", "InvertY", "LinearAim", "DSOAL", "Spatial",
                                                  "SkipIntro", "SafeMode"}));
}

TEST(SettingValue, TextInValueOut) {
  struct Case {
    std::string_view key;
    std::optional<std::string_view> text;
    std::int32_t value;
  };
  // The numbers sit on both sides of the limits: RenderScale takes 50 and 200 but gives 100 for
  // 49, and Width takes 640 but gives 0 for 639 and for 1921. Whole decimals with a sign or outer
  // spaces are read, while "1.5e2", "150.0" and a lone "+" are not numbers here. 9999999999 does
  // not fit in 32 bits and is treated the same way.
  const Case cases[] = {
      {"FpsLimit", "250", 60},        // out of range: the default, not clamped to 240
      {"FpsLimit", "0", 0},
      {"FpsLimit", std::nullopt, 60},
      {"FpsLimit", "", 60},
      {"VSync", "7", 1},
      {"VSync", "-1", 1},
      {"VSync", "0", 0},
      {"DepthOfField", "x", 0},
      {"Anisotropy", "3", 16},        // not a choice: the default
      {"Anisotropy", "8", 8},
      {"Mode", " 1 ", 1},
      {"RenderScale", "+150", 150},
      {"RenderScale", "1.5e2", 100},
      {"RenderScale", "150.0", 100},
      {"RenderScale", "+", 100},
      {"RenderScale", "9999999999", 100},
      {"RenderScale", "50", 50},
      {"RenderScale", "200", 200},
      {"RenderScale", "49", 100},
      {"MouseScale", "301", 100},
      {"Width", "1600", 1600},
      {"Width", "639", 0},
      {"Width", "640", 640},
      {"Width", "1921", 0},
      {"Width", "-5", 0},
      {"Height", "479", 0},
      {"Height", "480", 480},
      {"Height", "1080", 1080},
      {"Height", "1081", 0},
  };
  for (const Case& c : cases) {
    // Rows are parsed singly, so Width gives 1600 here without any Height; the pairing is tested
    // on its own below.
    EXPECT_EQ(parse_setting_value(row_of(c.key), c.text, 1920, 1080), c.value)
        << c.key << "=" << c.text.value_or("<absent>");
  }
}

TEST(SettingValue, WidthAndHeightAreZeroTogether) {
  SettingValues values = default_setting_values();
  values[kSettingWidth] = 0;
  // One size without the other clears both, while the second pair, with both set, must come
  // through unchanged.
  values[kSettingHeight] = 900;
  pair_screen_size(values);
  EXPECT_EQ(values[kSettingHeight], 0);
  values[kSettingWidth] = 1600;
  values[kSettingHeight] = 900;
  pair_screen_size(values);
  EXPECT_EQ(values[kSettingWidth], 1600);
  EXPECT_EQ(values[kSettingHeight], 900);
}

TEST(SettingValue, DisplayTexts) {
  SettingValues values = default_setting_values();
  struct Case {
    std::string_view key;
    std::int32_t value;
    std::string_view text;
  };
  // Some values are ones that parsing would not return, such as 5 for VSync or 3 for Anisotropy.
  // The display must cope with them all the same: a non-zero toggle reads "On", and an unknown
  // choice gives empty text.
  const Case cases[] = {
      {"VSync", 0, "Off"},        {"VSync", 1, "On"},           {"VSync", 5, "On"},
      {"FpsLimit", 0, "No limit"}, {"FpsLimit", 60, "60 fps"},  {"RenderScale", 100, "100 %"},
      {"BloomStrength", 50, "50"}, {"Width", 0, "Monitor"},     {"Height", 1080, "1080"},
      {"Anisotropy", 0, "Game setting"}, {"Anisotropy", 3, ""}, {"HeadshotSound", 2, "Thwack with crack"},
      {"Spatial", 2, "Headphones HQ"},
  };
  for (const Case& c : cases) {
    values[row_of(c.key)] = c.value;
    EXPECT_EQ(setting_value_text(values, row_of(c.key)), c.text) << c.key << " " << c.value;
  }
}

// The value box is made as wide as this: the longest text of the table ("Thwack with crack") and
// no value of any row beyond it.
TEST(SettingValue, LongestValueTextCoversEveryValue) {
  const std::size_t longest = longest_setting_value_text();
  // The exact length is checked as well as the bound, so a longer label added to the table fails
  // here until this text is updated.
  EXPECT_EQ(longest, std::string_view("Thwack with crack").size());
  SettingValues values = default_setting_values();
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    // Starts at the default and goes up. Ranges stop at their maximum, so MouseScale gets from 100
    // to 300 in 40 steps of 5 and stays there; toggles, choices and sizes keep going round.
    for (int step = 0; step < 400; ++step) {
      // A 5120 x 2880 screen is large enough for every preset, so both size rows walk their full
      // lists.
      change_setting_value(values, row, 1, 5120, 2880);
      EXPECT_LE(setting_value_text(values, row).size(), longest) << row;
    }
  }
}

TEST(SettingValue, StepsAtTheBounds) {
  struct Case {
    std::string_view key;
    std::int32_t from;
    int delta;
    std::int32_t to;
  };
  // For an unlisted choice the start is place 0, which holds 1 for ShadowScale. From 3, a step up
  // therefore lands on place 1 with the value 2, and a step down wraps to 8 at the end.
  const Case cases[] = {
      {"ShadowScale", 8, +1, 1},   // choices wrap both ways
      {"ShadowScale", 1, -1, 8},
      {"ShadowScale", 2, +1, 4},
      {"ShadowScale", 3, +1, 2},   // a value not in the list counts as the first choice
      {"ShadowScale", 3, -1, 8},
      {"MouseScale", 300, +1, 300},  // ranges stop at their ends
      {"MouseScale", 25, -1, 25},
      {"MouseScale", 100, +1, 105},
      {"RenderScale", 195, +1, 200},
      {"FpsLimit", 0, -1, 0},
      {"FpsLimit", 235, +1, 240},
      {"VSync", 1, +1, 0},         // toggles flip whatever the delta
      {"VSync", 0, -1, 1},
      {"VSync", 7, +1, 0},
      {"Width", 0, +1, 1280},      // 1920 x 1080: 0, 1280, 1600, 1920
      {"Width", 1920, +1, 0},
      {"Width", 0, -1, 1920},
      {"Width", 1366, +1, 1280},   // not a candidate: stepping starts from the first
      {"Width", 1366, -1, 1920},
      {"Height", 0, +1, 720},
      {"Height", 1080, +1, 0},
      {"Height", 720, -1, 0},
  };
  for (const Case& c : cases) {
    // A new list for each case, so an earlier step cannot shift the starting point of a later one.
    SettingValues values = default_setting_values();
    values[row_of(c.key)] = c.from;
    change_setting_value(values, row_of(c.key), c.delta, 1920, 1080);
    EXPECT_EQ(values[row_of(c.key)], c.to) << c.key << " " << c.from << " " << c.delta;
  }
}

TEST(SettingValue, ScreenSizeCandidatesFollowTheScreen) {
  // The first three presets fit. 2560 x 1080 has the right height but is too wide, so it adds
  // nothing to either list.
  EXPECT_EQ(screen_size_candidates(kSettingWidth, 1920, 1080), (std::vector<std::int32_t>{0, 1280, 1600, 1920}));
  EXPECT_EQ(screen_size_candidates(kSettingHeight, 1920, 1080), (std::vector<std::int32_t>{0, 720, 900, 1080}));
  // 2560 appears once although two presets have it; 1440 likewise.
  EXPECT_EQ(screen_size_candidates(kSettingWidth, 3440, 1440),
            (std::vector<std::int32_t>{0, 1280, 1600, 1920, 2560, 3440}));
  EXPECT_EQ(screen_size_candidates(kSettingHeight, 3440, 1440),
            (std::vector<std::int32_t>{0, 720, 900, 1080, 1440}));
  // All ten presets fit, but 1080 occurs twice and 1440 three times, which leaves seven heights
  // and the 0.
  EXPECT_EQ(screen_size_candidates(kSettingHeight, 5120, 2880),
            (std::vector<std::int32_t>{0, 720, 900, 1080, 1440, 1600, 2160, 2880}));
  // A screen smaller than every preset offers only the monitor's own size.
  EXPECT_EQ(screen_size_candidates(kSettingWidth, 1024, 768), (std::vector<std::int32_t>{0}));
  SettingValues values = default_setting_values();
  // With 0 as the only entry, a step wraps back to the same place: (0 + 1) % 1 = 0.
  change_setting_value(values, kSettingWidth, +1, 1024, 768);
  EXPECT_EQ(values[kSettingWidth], 0);
}

}  // namespace
}  // namespace bs
