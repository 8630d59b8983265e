#include "report/info.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "json/json.h"

namespace bs {
namespace {

TEST(FeatureId, MadeFromTheName) {
  EXPECT_EQ(feature_id("Rifle sight slot: Scope MK2"), "rifle-sight-slot-scope-mk2");
  EXPECT_EQ(feature_id("Outfit: Diving suit (light)"), "outfit-diving-suit-light");
  EXPECT_EQ(feature_id("  --Grey--  "), "grey");
  EXPECT_EQ(feature_id("M\xC3\xBCller 57"), "m-ller-57");
  EXPECT_EQ(feature_id(""), "");
}

TEST(Info, ListsTheFixedThenTheCatalogueFeatures) {
  const std::vector<std::string> derived = {
      "pistol-high-detail", "pistol-double-agent", "pistol-custom-high-poly", "rifle-high-detail",
      "rifle-double-agent", "rifle-sight-slot-scope-mk2", "rifle-magazine-short", "rifle-silencer-suppressor",
      "rifle-skin-camo", "rifle-skin-arctic", "rifle-skin-white", "knife-high-detail", "knife-double-agent",
      "sam-high-detail", "outfit-diving-suit-light", "outfit-diving-suit-dark", "outfit-swat", "outfit-shanghai",
      "outfit-cozumel", "outfit-spy-03", "hud-modernized", "map-images-improved", "loading-screens-improved",
      "one-outfit-for-all-missions", "high-detail-rifle-sight-scope-mk2", "high-detail-rifle-sight-none",
      "high-detail-rifle-magazine-short", "high-detail-rifle-muzzle-flash-hider", "rifle-finish-grey",
      "rifle-finish-sand", "rifle-finish-arctic", "rifle-finish-woodland", "pistol-finish-grey",
      "pistol-finish-sand", "pistol-finish-arctic", "pistol-finish-woodland", "knife-finish-stonewash",
      "knife-finish-black", "goggles-high-detail", "goggles-double-agent"};
  const auto features = feature_list();
  ASSERT_EQ(features.size(), 63u);
  EXPECT_EQ(features[0].id, "borderless-and-window");
  EXPECT_EQ(features[22].id, "blood");
  for (std::size_t i = 0; i < derived.size(); ++i) EXPECT_EQ(features[23 + i].id, derived[i]) << i;
  EXPECT_EQ(features[28].name, "Rifle sight slot: Scope MK2");
  EXPECT_EQ(features[28].name_de, "Gewehr: Visierplatz: Scope MK2");

  const CommandReply info = cmd_info();
  EXPECT_EQ(info.code, 0);
  EXPECT_TRUE(info.json.starts_with("{\"id\":\"brisca-spindle\",\"name\":\"Brisca Spindle\",\"version\":\"2.01\","
                                    "\"funktionen\":[{\"id\":\"borderless-and-window\",\"name\":"));
  // The members in their fixed order, launchers may read them by position: what is not
  // delivered stands last, after the settings files.
  EXPECT_NE(info.json.find("}],\"einstellungen\":[\"game/System/BriscaSpindle/BriscaSpindle.ini\","
                           "\"game/System/BriscaSpindle/launcher.ini\",\"appdata/Brisca Spindle/launcher.ini\"],"
                           "\"nicht_geliefert\":[\"borderless-and-window\","),
            std::string::npos)
      << info.json;
  EXPECT_TRUE(info.json.ends_with("\"]}")) << info.json;
  EXPECT_EQ(info.json.find("\"ok\""), std::string::npos);
}

// What does not reach the game: every fixed feature but the one the installer makes itself, then
// every choice of the catalogue, the Double Agent content that is built (loose files that this
// version's in-game DLLs do not load) as well as the COMING SOON choices.
TEST(Info, NamesAllThatDoesNotReachTheGame) {
  std::vector<std::string> want;
  for (const Feature& f : feature_list()) {
    if (f.id != "enhanced-scct") want.push_back(f.id);
  }
  ASSERT_EQ(want.size(), feature_list().size() - 1);
  EXPECT_EQ(undelivered_feature_ids(), want);
  for (const std::string_view id : {"pistol-double-agent", "rifle-double-agent", "knife-double-agent",
                                    "goggles-double-agent", "outfit-spy-03", "one-outfit-for-all-missions"}) {
    EXPECT_NE(std::ranges::find(want, id), want.end()) << id;
  }

  // The reply lists them last, after the features.
  const std::string json = cmd_info().json;
  EXPECT_EQ(json_string_array(json, "nicht_geliefert"), want);
  EXPECT_TRUE(json.ends_with(fmt::format("\"{}\"]}}", want.back()))) << json;
}

}  // namespace
}  // namespace bs
