/*
 * Runs loading and saving against real files in a temporary game folder. The loading tests write
 * ini text by hand and compare the resulting list with the defaults plus a few changed rows. The
 * saving tests compare the bytes of the file, so line ends, key order and kept lines all count.
 * The last two put a plain file or a link where the tool folder belongs and expect the save to
 * fail.
 */
#include "bsini/plugin_settings.h"

#include <gtest/gtest.h>

#include "auswahl/selection_file.h"
#include "bsini/setting_values.h"
#include "bsini/settings_rows_test.h"
#include "testkit/files.h"
#include "testkit/links.h"
#include "text/utf8.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

using bsini_test::row_of;

// GoogleTest builds a new fixture object for each test, so settings written by one test are not
// seen by the next. The temporary directory plays the part of the game folder.
class PluginSettings : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return testkit::game_path(dir_.path(), "System\\BriscaSpindle\\BriscaSpindle.ini"); }
  void write(std::string_view text) const { testkit::write_text(file(), text); }
  // The default screen of 1920 x 1080 matters to Width and Height alone: it is the largest size a
  // test can load without passing its own screen.
  SettingValues load(std::int32_t w = 1920, std::int32_t h = 1080) const { return load_plugin_settings(dir_.path(), w, h); }

  testkit::TempDir dir_{"bsini"};
};

TEST_F(PluginSettings, PathIsInTheToolFolder) {
  EXPECT_EQ(plugin_settings_path(dir_.path()), file());
}

TEST_F(PluginSettings, MissingFileGivesTheDefaults) { EXPECT_EQ(load(), default_setting_values()); }

TEST_F(PluginSettings, SettingsTextInValuesOut) {
  // Section and key names match in any letter case, as [display] and MODE show, and spaces around
  // a value are dropped. Several lines are here to be refused: FpsLimit=250 is out of range,
  // Anisotropy=3 is no choice, 2e1 is not a plain decimal, -5 is below the range and Wounds is
  // empty.
  write(
      "; written by hand\r\n"
      "[display]\r\n"
      "MODE= 1 \r\n"
      "FpsLimit=250\r\n"
      "VSync=7\r\n"
      "Anisotropy=3\r\n"
      "RenderScale=+150\r\n"
      "ShadowSoftness=2e1\r\n"
      "Smaa=0\r\n"
      "[Effects]\r\n"
      "Bloom=0\r\n"
      "BloomStrength=-5\r\n"
      "[Feedback]\r\n"
      "HeadshotSound=5\r\n"
      "Wounds=\r\n"
      "[Game]\r\n"
      "CompareKey=1\r\n"
      "[Audio]\r\n"
      "Spatial=2\r\n");
  // The refused lines have no entry below, so the comparison also proves that they fell back to
  // their defaults, for example FpsLimit to 60 and ShadowSoftness to 25. VSync=7 needs none
  // either, because it is read as 1, the default.
  SettingValues expected = default_setting_values();
  expected[row_of("Mode")] = 1;
  expected[row_of("RenderScale")] = 150;
  expected[row_of("Smaa")] = 0;
  expected[row_of("Bloom")] = 0;
  expected[row_of("HeadshotSound")] = 5;
  expected[row_of("CompareKey")] = 1;
  expected[row_of("Spatial")] = 2;
  EXPECT_EQ(load(), expected);
}

// Zero lies inside this row's range, so it has to survive loading and not turn into the default of
// 60.
TEST_F(PluginSettings, FrameLimitZeroMeansNoLimit) {
  write("[Display]\nFpsLimit=0\n");
  const SettingValues values = load();
  EXPECT_EQ(values[kSettingFpsLimit], 0);
  EXPECT_EQ(setting_value_text(values, kSettingFpsLimit), "No limit");
}

TEST_F(PluginSettings, ScreenSizeMustFitTheScreen) {
  struct Case {
    std::string_view text;
    std::int32_t screen_w, screen_h;
    std::int32_t width, height;
  };
  // A size can be lost in two ways. With 1600 x 900 on a 1280 x 1024 screen the width is too large
  // and becomes 0, and the height, which fits, is then cleared by the pairing. With Height=300 it
  // is the other way round, as 300 is below 480. The 640 x 480 case shows that the lower and upper
  // bounds themselves are allowed.
  const Case cases[] = {
      {"Width=2560\nHeight=1080\n", 1920, 1080, 0, 0},  // the width exceeds the screen: both 0
      {"Width=1600\nHeight=900\n", 1920, 1080, 1600, 900},
      {"Width=1600\nHeight=900\n", 1280, 1024, 0, 0},
      {"Width=1600\n", 1920, 1080, 0, 0},               // no height: both 0
      {"Width=1600\nHeight=300\n", 1920, 1080, 0, 0},
      {"Width=0\nHeight=900\n", 1920, 1080, 0, 0},
      {"Width=640\nHeight=480\n", 640, 480, 640, 480},
  };
  for (const Case& c : cases) {
    write(std::string("[Display]\n") + std::string(c.text));
    const SettingValues values = load(c.screen_w, c.screen_h);
    EXPECT_EQ(values[kSettingWidth], c.width) << c.text;
    EXPECT_EQ(values[kSettingHeight], c.height) << c.text;
  }
}

TEST_F(PluginSettings, SavingIntoAMissingFileWritesEverySectionInOrder) {
  ASSERT_TRUE(save_plugin_settings(default_setting_values(), dir_.path()));
  // Sections appear in the order of their first row. CompareKey is the last row of the table, yet
  // it lands at the end of [Game] and before [Feedback], because a key is added to its section
  // when that already exists.
  EXPECT_EQ(testkit::read_text(file()),
            "[Display]\r\nMode=0\r\nWidth=0\r\nHeight=0\r\nRenderScale=100\r\nHorPlus=1\r\nCanvas43=1\r\n"
            "HudEdges=1\r\nVSync=1\r\nFpsLimit=60\r\nSmaa=1\r\nAnisotropy=16\r\nShadowScale=2\r\n"
            "ShadowSoftness=25\r\n"
            "[Effects]\r\nAmbientOcclusion=1\r\nAmbientOcclusionStrength=50\r\nBloom=1\r\nBloomStrength=45\r\n"
            "DepthOfField=0\r\nDepthOfFieldStrength=55\r\n"
            "[Input]\r\nRawMouse=1\r\nMouseScale=100\r\nInvertY=0\r\nLinearAim=1\r\n"
            "[Audio]\r\nDSOAL=1\r\nSpatial=0\r\n"
            "[Game]\r\nSkipIntro=1\r\nSkipPressKey=1\r\nSkipShaderCaching=1\r\nSafeMode=0\r\nCompareKey=0\r\n"
            "[Feedback]\r\nHeadshotMark=1\r\nHeadshotSound=6\r\nHeadshotVolume=40\r\nHeadshotShake=0\r\n"
            "WeaponShake=0\r\nWounds=1\r\nBlood=1\r\n");
}

TEST_F(PluginSettings, SavingKeepsCommentsAndOtherKeys) {
  write("; my settings\r\n[Display]\r\nMode=1\r\n");
  ASSERT_TRUE(save_plugin_settings(default_setting_values(), dir_.path()));
  const std::string text = testkit::read_text(file());
  // Mode changes from 1 to 0 on its own line, and the keys that were missing follow it in table
  // order.
  EXPECT_TRUE(text.starts_with(
      "; my settings\r\n[Display]\r\nMode=0\r\nWidth=0\r\nHeight=0\r\nRenderScale=100\r\nHorPlus=1\r\n"
      "Canvas43=1\r\nHudEdges=1\r\nVSync=1\r\nFpsLimit=60\r\nSmaa=1\r\nAnisotropy=16\r\nShadowScale=2\r\n"
      "ShadowSoftness=25\r\n[Effects]\r\n"))
      << text;

  // The key is found despite its lower case and spaces, and its line is replaced as a whole by
  // "Mode=0". Extra is not in the table and keeps its place ahead of the added keys.
  write("[Display]\r\nmode = 1 ; window\r\nExtra=keep me\r\n\r\n[Other]\r\nx=1\r\n");
  SettingValues values = default_setting_values();
  values[row_of("FpsLimit")] = -20;  // whatever the values hold is written as it is
  ASSERT_TRUE(save_plugin_settings(values, dir_.path()));
  const std::string edited = testkit::read_text(file());
  EXPECT_TRUE(edited.starts_with("[Display]\r\nMode=0\r\nExtra=keep me\r\nWidth=0\r\n")) << edited;
  EXPECT_NE(edited.find("FpsLimit=-20\r\n"), std::string::npos);
  // Added keys go before the blank line that closes the section, so the gap before [Other] stays.
  // Sections the file lacks are put after the last one it has.
  EXPECT_NE(edited.find("ShadowSoftness=25\r\n\r\n[Other]\r\nx=1\r\n[Effects]\r\n"), std::string::npos) << edited;
}

TEST_F(PluginSettings, SavedValuesLoadBack) {
  // Only values that loading accepts can make the round trip: 1600 x 900 has both sizes set and
  // fits the default screen, and 25 is the lowest MouseScale.
  SettingValues values = default_setting_values();
  values[kSettingWidth] = 1600;
  values[kSettingHeight] = 900;
  values[row_of("MouseScale")] = 25;
  values[row_of("Spatial")] = 1;
  values[row_of("DepthOfField")] = 1;
  ASSERT_TRUE(save_plugin_settings(values, dir_.path()));
  EXPECT_EQ(load(), values);
}

TEST_F(PluginSettings, OnlyTheFirstValuesOfAShortListAreWritten) {
  // Two values reach the first two rows, Mode and Width. No key is written for the rows after
  // them, not even with a default.
  ASSERT_TRUE(save_plugin_settings(SettingValues{1, 0}, dir_.path()));
  EXPECT_EQ(testkit::read_text(file()), "[Display]\r\nMode=1\r\nWidth=0\r\n");
}

TEST_F(PluginSettings, AFailedSaveNamesTheFile) {
  // The tool folder is a file, so neither the folder nor the settings file can be made.
  testkit::write_text(testkit::game_path(dir_.path(), "System\\BriscaSpindle"), "in the way");
  const auto saved = save_plugin_settings(default_setting_values(), dir_.path());
  ASSERT_FALSE(saved);
  const std::string prefix = "The settings could not be saved to " + path_to_utf8(file()) + ": ";
  EXPECT_TRUE(saved.error().starts_with(prefix)) << saved.error();
  EXPECT_TRUE(saved.error().ends_with(".")) << saved.error();
}

// The tool folder swapped for a link to a folder of the user's: the settings and the selection
// are written through the operations anchored at the game folder, so neither lands there.
TEST_F(PluginSettings, NothingIsWrittenThroughALinkedToolFolder) {
  if (!testkit::links_can_be_made(dir_.path())) GTEST_SKIP() << "this system makes no links";
  const std::filesystem::path outside = dir_.path() / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(dir_.path() / "System");
  ASSERT_FALSE(testkit::make_link(outside, dir_.path() / "System" / "BriscaSpindle", true));
  // System is a real folder and the link sits one level below it, so the refusal has to come from
  // checking the levels on the way and not just the file itself.
  EXPECT_FALSE(save_plugin_settings(default_setting_values(), dir_.path()));
  EXPECT_FALSE(save_selection(dir_.path(), Selection{}));
  // A reported failure alone would not show that nothing was written before it, so the link's
  // target is looked at too.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
}

}  // namespace
}  // namespace bs
