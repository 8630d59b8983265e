#include "spindel/settings_removal.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/tool_kinds.h"
#include "text/utf8.h"

namespace bs {

namespace {

bool any_file(const std::vector<std::filesystem::path>& files) {
  return std::ranges::any_of(files, [](const std::filesystem::path& file) { return platform::is_file(file); });
}

}  // namespace

SettingsRemoval plan_settings_removal(const std::filesystem::path& root, bool listed, bool removing,
                                      const UninstallOptions& options) {
  SettingsRemoval plan;
  for (const std::string_view name : kToolSettings) plan.game.push_back(tool_folder(root) / name);
  plan.spindle_was_here = listed || any_file(plan.game);
  plan.other_copy =
      removing && plan.spindle_was_here && options.other_copy_installed && options.other_copy_installed(root);
  if (plan.spindle_was_here && !plan.other_copy && options.user_data_dir) {
    plan.user.push_back(*options.user_data_dir / "launcher.ini");
  }
  plan.any = any_file(plan.game) || any_file(plan.user);
  return plan;
}

std::string user_settings_stay_note(const std::filesystem::path& user_data_dir) {
  return fmt::format("{} ({}) stays, since another copy of the game on this computer still has the spindle; it holds "
                     "the window's settings and the link to your Double Agent.",
                     kUserSettingsStayNote, path_to_utf8(user_data_dir / "launcher.ini"));
}

}  // namespace bs
