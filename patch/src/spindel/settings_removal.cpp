#include "spindel/settings_removal.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "platform/platform.h"
#include "spindel/link_words.h"
#include "spindel/manifest.h"
#include "spindel/tool_kinds.h"
#include "text/utf8.h"

namespace bs {

namespace {

bool any_file(const std::vector<std::filesystem::path>& files) {
  return std::ranges::any_of(files, [](const std::filesystem::path& file) { return platform::is_file(file); });
}

// The game folder the per-user launcher.ini names (its `game` key, as written); nothing where it
// names none.
std::optional<std::string> named_game(const std::filesystem::path& user) {
  const auto named = ini_get(read_ini_lines(user), "launcher", "game");
  if (!named || trim_white_space(*named).empty()) return std::nullopt;
  return std::string(trim_white_space(*named));
}

std::string settings_full_path(const std::filesystem::path& path) {
  return path_to_utf8(platform::full_path(path).value_or(path));
}

// Whether `named` is the game folder at `root`: the game it locates (the window stores the root,
// but a user may have written System or the program) by its full path or by the folder's identity.
bool names_this_game(const std::string& named, const std::filesystem::path& root) {
  const std::filesystem::path given = path_from_utf8(named);
  const auto game = locate_game_folder_to_remove_from(given);
  const std::filesystem::path named_root = game ? game->root : given;
  if (same_entry(settings_full_path(named_root), settings_full_path(root))) return true;
  const auto named_id = checked::folder_identity(named_root);
  const auto this_id = checked::folder_identity(root);
  return named_id && this_id && !named_id->empty() && *named_id == *this_id;
}

// Whether the game folder the per-user file names still holds what it serves: the spindle (an
// install manifest) or the settings a removal kept in its tool folder. Where the name locates no
// game, the folder as written, or the game folder around a System folder written as the name.
bool named_game_holds_the_tools(const std::string& named) {
  const std::filesystem::path given = path_from_utf8(named);
  std::vector<std::filesystem::path> roots;
  if (const auto game = locate_game_folder_to_remove_from(given)) {
    roots.push_back(game->root);
  } else {
    roots.push_back(given);
    if (iequals_ascii(path_to_utf8(given.filename()), "System")) roots.push_back(given.parent_path());
  }
  return std::ranges::any_of(roots, [](const std::filesystem::path& root) {
    const std::filesystem::path tool = tool_folder(root);
    return platform::is_file(tool / "install.ini") ||
           std::ranges::any_of(kToolSettings, [&](std::string_view name) { return platform::is_file(tool / name); });
  });
}

}  // namespace

SettingsPlan plan_settings_removal(const std::filesystem::path& root, bool listed, bool removing,
                                   const UninstallOptions& options) {
  SettingsPlan plan;
  for (const std::string_view name : kToolSettings) plan.game.push_back(tool_folder(root) / name);
  plan.game_there = any_file(plan.game);
  plan.result_goes = listed || plan.game_there;
  if (!options.user_data_dir) return plan;
  const std::filesystem::path user = *options.user_data_dir / "launcher.ini";
  // A link there is the user's way of keeping the settings elsewhere: read through, never removed.
  plan.user_is_link = platform::is_link(user);
  if (!plan.user_is_link && !platform::is_file(user)) return plan;
  plan.user = user;
  const auto linked = ini_get(read_ini_lines(*plan.user), "launcher", "double-agent-exe");
  plan.user_links_double_agent = linked && !trim_white_space(*linked).empty();
  const std::optional<std::string> named = named_game(*plan.user);
  // It goes with the last game that holds the spindle or its settings: the game it names (the
  // spindle's or only the settings an earlier removal kept, which this one takes), or any game
  // where the one it names is gone (renamed, moved, deleted) or holds neither any more. Another
  // copy found with the spindle keeps it, for that copy's removal to take.
  const auto goes_unless_another_copy = [&] {
    plan.user_fate = removing && options.other_copy_installed && options.other_copy_installed(root)
                         ? UserSettingsFate::other_copy
                         : UserSettingsFate::goes;
  };
  if (named && !names_this_game(*named, root) && named_game_holds_the_tools(*named)) {
    plan.user_fate = UserSettingsFate::names_other_game;
    plan.named_game = *named;
  } else if (named || listed) {
    goes_unless_another_copy();
  } else {
    // A file that names no game serves none in particular: only the removal of an install takes
    // it, never one of settings alone (a copy of another game's, say).
    plan.user_fate = UserSettingsFate::no_install_here;
  }
  return plan;
}

std::optional<Stuck> user_settings_link_left(const SettingsPlan& plan) {
  if (!plan.user || !plan.user_is_link || plan.user_fate != UserSettingsFate::goes) return std::nullopt;
  return Stuck{*plan.user, {}, false,
               fmt::format("Your launcher.ini on this PC is {}: the tool removes no link to your settings, nor what "
                           "it leads to. Remove the link itself (never what it leads to), or keep your settings "
                           "(--keep-settings).",
                           named_link(*plan.user))};
}

bool settings_to_remove(const SettingsPlan& plan) {
  return plan.game_there || plan.user_fate == UserSettingsFate::goes;
}

std::optional<std::string> user_settings_stay_note(const SettingsPlan& plan) {
  if (!plan.user) return std::nullopt;
  std::string why;
  switch (plan.user_fate) {
    case UserSettingsFate::none:
    case UserSettingsFate::goes:
      return std::nullopt;
    case UserSettingsFate::other_copy:
      why = "another copy of the game on this computer still has the spindle";
      break;
    case UserSettingsFate::names_other_game:
      why = fmt::format("it names another game folder ({}), whose settings it holds", plan.named_game);
      break;
    case UserSettingsFate::no_install_here:
      why = "it names no game folder and the spindle is not installed in this game (it has no install manifest)";
      break;
  }
  return fmt::format("{} ({}) stays, since {}; it holds the window's settings and the link to your Double Agent.",
                     kUserSettingsStayNote, path_to_utf8(*plan.user), why);
}

}  // namespace bs
