#include "ui/ui_services.h"

#include <gtest/gtest.h>

#include "auswahl/selection_file.h"
#include "auswahl/selection_pick_test.h"
#include "bsini/plugin_settings.h"
#include "spindel/install.h"
#include "spindel/spindle_files.h"
#include "text/utf8.h"
#include "testkit/game_folder.h"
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

}  // namespace
}  // namespace bs::ui
