#include "spindel/settings_removal.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "game/folder_match.h"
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

// Whether `named` is the game folder at `root`: the game it locates (the window stores the root,
// but a user may have written System or the program), compared as Windows compares folders.
bool names_this_game(const std::string& named, const std::filesystem::path& root) {
  const std::filesystem::path given = path_from_utf8(named);
  const auto game = locate_game_folder_to_remove_from(given);
  return same_game_folder(game ? game->root : given, root);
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
    return platform::is_file(tool_folder(root) / "install.ini") || holds_tool_settings(root);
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
  // This removal takes something of the tool's from this game: its install, the settings an earlier
  // removal kept, or the tool folder a removal cut short left. One that takes nothing from a game
  // the file does not serve never takes it along.
  const bool takes = listed || plan.game_there || platform::is_folder(tool_folder(root));
  // The copies the game search finds, asked once and only where the answer counts.
  std::optional<OtherCopies> copies;
  const auto found = [&]() -> const OtherCopies& {
    if (!copies) copies = removing && options.other_copies ? options.other_copies(root) : OtherCopies{};
    return *copies;
  };
  // It goes with the last game that uses it; another copy found that holds the spindle or the
  // settings a removal kept keeps it, for that copy's removal to take.
  const auto goes_unless_another_copy = [&] {
    if (found().with_spindle) {
      plan.user_fate = UserSettingsFate::other_copy;
    } else if (found().with_settings) {
      plan.user_fate = UserSettingsFate::other_copy_kept;
      plan.other_copy = *found().with_settings;
    } else {
      plan.user_fate = UserSettingsFate::goes;
    }
  };
  const bool names_another = named && !names_this_game(*named, root);
  if (names_another && named_game_holds_the_tools(*named)) {
    plan.user_fate = UserSettingsFate::names_other_game;
    plan.named_game = *named;
  } else if (names_another && out_of_reach(path_from_utf8(*named))) {
    // Its drive is not plugged in: the game may be there, with the spindle, when it is.
    plan.user_fate = UserSettingsFate::named_out_of_reach;
    plan.named_game = *named;
  } else if (names_another && !takes) {
    // It names a game that is gone or holds nothing, and this removal is from a game the file does
    // not serve: only one that takes something of the tool's takes it along.
    plan.user_fate = UserSettingsFate::nothing_taken;
  } else if (named || listed || found().this_found) {
    // The game it names (this one, whose settings it is, or one gone or holding nothing any
    // more), an install, or a game found, which a file naming no game serves: what a removal
    // keeping the settings kept there may be this file alone.
    goes_unless_another_copy();
  } else {
    // A file that names no game serves the games found: the removal of settings alone from a game
    // the search does not find (a copy of another game's tool folder, say) never takes it.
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
    case UserSettingsFate::other_copy_kept:
      why = fmt::format("another copy of the game on this computer ({}) holds the settings you kept",
                        path_to_utf8(plan.other_copy));
      break;
    case UserSettingsFate::names_other_game:
      why = fmt::format("it names another game folder ({}), whose settings it holds", plan.named_game);
      break;
    case UserSettingsFate::named_out_of_reach:
      why = fmt::format("it names another game folder ({}), on a drive that cannot be reached now (not plugged in?)",
                        plan.named_game);
      break;
    case UserSettingsFate::nothing_taken:
      why = "this removal takes nothing of the tool's from this game (it has no install manifest and no settings of "
            "the tool)";
      break;
    case UserSettingsFate::no_install_here:
      why = "it names no game folder and the spindle is not installed in this game (it has no install manifest)";
      break;
  }
  return fmt::format("{} ({}) stays, since {}; it holds the window's settings and the link to your Double Agent.",
                     kUserSettingsStayNote, path_to_utf8(*plan.user), why);
}

}  // namespace bs
