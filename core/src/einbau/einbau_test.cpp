#include "einbau/einbau.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(Einbau, RefusesEveryRequestWithoutWritingAnything) {
  BuildGame old;
  old.root = "game";
  old.staging = "old";
  const BuildGame game = with_staging_folder(old, "game/new");
  EXPECT_EQ(game.staging, std::filesystem::path("game/new"));

  BuildOptions nothing;
  EXPECT_EQ(einbau_install(game, nothing).error(), "Nichts ausgewaehlt");
  // A variant without a weapon to build it for asks for nothing.
  nothing.context.variant = 5;
  EXPECT_TRUE(nothing_chosen(nothing));

  BuildOptions outfit;
  outfit.context.outfits = {{0, 4}};
  BuildOptions rifle;
  rifle.rifle_variant = 5;
  BuildOptions hud;
  hud.context.hud_pictures = std::make_shared<const std::vector<AssetItem>>(
      std::vector<AssetItem>{{"hud/alarm.png", std::make_shared<const std::vector<std::uint8_t>>(1, 7)}});
  for (const BuildOptions& options : {outfit, rifle, hud}) {
    EXPECT_FALSE(nothing_chosen(options));
    const auto result = einbau_install(game, options);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Der Inhaltsbau ist in diesem Programm noch nicht enthalten")) << result.error();
  }
}

}  // namespace
}  // namespace bs
