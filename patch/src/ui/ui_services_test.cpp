#include "ui/ui_services.h"

#include <gtest/gtest.h>

#include "auswahl/selection_file.h"
#include "auswahl/selection_pick_test.h"
#include "bsini/plugin_settings.h"
#include "sha256/sha256.h"
#include "spindel/default_services.h"
#include "spindel/install.h"
#include "spindel/spindle_files.h"
#include "text/utf8.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/lanthorn_game.h"
#include "testkit/temp_dir.h"
#include "ui/apply_action.h"

namespace bs::ui {
namespace {

TEST(UiDefaultServices, AGameFolderBringsItsSelectionAndASettingStepIsWrittenIntoIt) {
  testkit::TempDir dir("ui-services");
  const std::filesystem::path root = testkit::make_game_folder(dir.path() / "game");
  const Selection stored = auswahl_test::pick({{"hud", "modernized"}, {"knife", "high-detail"}});
  ASSERT_TRUE(save_selection(root, stored));
  const UiServices services = default_ui_services();

  UiState state;
  set_game_folder(state, root, services);
  EXPECT_EQ(state.selection, stored);
  ASSERT_TRUE(state.install_status.has_value());
  EXPECT_FALSE(state.install_status->installed_version.has_value());

  // The window still thinks the spindle is installed, but another run has removed it: the step is
  // not written, and the status line says why.
  constexpr std::size_t kShadowSoftness = 12;
  state.install_status->installed_version = "2.01";
  apply_action(state, setting_id(kShadowSoftness, SettingOp::up), services);
  EXPECT_NE(state.status.find("no longer installed"), std::string::npos) << state.status;
  EXPECT_FALSE(std::filesystem::exists(plugin_settings_path(root)));

  // Installed: the step goes into BriscaSpindle.ini at once.
  const std::uint8_t dll[] = {'M', 'Z'};
  const std::vector<SpindleFile> files = {{"d3d9.dll", dll}, {"dinput8.dll", dll}, {"dsound.dll", dll},
                                          {"dsoal-aldrv.dll", dll}};
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), files));
  state.status.clear();
  apply_action(state, setting_id(kShadowSoftness, SettingOp::up), services);
  EXPECT_EQ(state.status, "");
  EXPECT_EQ(load_plugin_settings(root, 1920, 1080)[kShadowSoftness], 35);
}

// A game its store uninstalled, with the spindle's files and the tool folder left under a manifest
// written there: the window keeps the folder as the game (not as no game at all), without a status
// that would offer the install, and says on the status line that only UNINSTALL works there.
TEST(UiDefaultServices, AnUninstalledGameIsKeptForItsRemovalOnly) {
  testkit::TempDir dir("ui-services");
  const std::filesystem::path root = testkit::make_game_folder(dir.path() / "game");
  const std::uint8_t dll[] = {'M', 'Z'};
  const std::vector<SpindleFile> files = {{"d3d9.dll", dll}, {"dinput8.dll", dll}, {"dsound.dll", dll},
                                          {"dsoal-aldrv.dll", dll}};
  ASSERT_TRUE(install_spindle_files(path_to_utf8(root), files));
  std::filesystem::remove(root / "System" / "splintercell3.exe");
  std::filesystem::remove(root / "System" / "dynamic-pc.umd");
  std::filesystem::remove_all(root / "Data");
  const UiServices services = default_ui_services();

  UiState state;
  set_game_folder(state, root, services);
  EXPECT_EQ(state.game_folder, std::optional<std::filesystem::path>(root));
  EXPECT_FALSE(state.install_status.has_value());
  ASSERT_TRUE(state.incomplete_game.has_value());
  EXPECT_TRUE(state.incomplete_game->uninstalled);
  EXPECT_TRUE(state.incomplete_game->recorded);
  EXPECT_NE(state.status.find("The game was uninstalled from"), std::string::npos) << state.status;
}

// START reads the container an install will build on: with the older tool's traces, the one its
// undo gives back, worked out without writing anything. Where that is the known original the
// content is that original's; where the traces stay, or nothing is the known original, none is
// built.
TEST(LookAtContainer, TheOlderToolsGameIsReadAsItsUndoLeavesIt) {
  testkit::TempDir dir("container-look");
  const testkit::LanthornGame lanthorn =
      testkit::make_lanthorn_game(dir.path() / "lanthorn", {testkit::LanthornTrace::SamBackup});
  const std::filesystem::path plain = testkit::make_game_folder(dir.path() / "plain");
  ContentBuildServices build = default_content_build_services(Selection{}, std::nullopt);
  const auto knowing = [&](const testkit::Bytes& container) {
    build.original_umd = OriginalUmd{std::nullopt, sha256_hex(container)};
    return build;
  };
  const testkit::TreeSnapshot before = testkit::snapshot_tree(lanthorn.root);

  const ContainerLook after_undo = look_at_container(lanthorn.root, knowing(lanthorn.original_container));
  EXPECT_EQ(after_undo.builds_none, std::nullopt);
  EXPECT_TRUE(after_undo.original_after_undo);
  // The container as it is now is not that original: read alone, it would build nothing.
  EXPECT_NE(sha256_hex(lanthorn.changed_container), sha256_hex(lanthorn.original_container));

  const ContainerLook traces_stay = look_at_container(lanthorn.root, knowing(testkit::bytes_of("another release")));
  EXPECT_TRUE(traces_stay.builds_none.has_value());
  EXPECT_FALSE(traces_stay.original_after_undo);
  EXPECT_EQ(testkit::snapshot_tree(lanthorn.root), before) << "a look writes nothing";

  EXPECT_EQ(look_at_container(plain, knowing(testkit::read_file(plain / "System" / "dynamic-pc.umd"))).builds_none,
            std::nullopt);
  EXPECT_TRUE(look_at_container(plain, knowing(testkit::bytes_of("another release"))).builds_none.has_value());
  build.original_umd.reset();
  EXPECT_TRUE(look_at_container(lanthorn.root, build).builds_none.has_value()) << "no original known, none built";
}

}  // namespace
}  // namespace bs::ui
