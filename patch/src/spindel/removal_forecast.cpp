#include "spindel/removal_forecast.h"

#include "fileio/io_reason.h"
#include "game/game_folder.h"
#include "spindel/entry_fate.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/link_words.h"
#include "spindel/owner.h"
#include "spindel/unlisted.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Whether the removal takes the backup of an entry with that look out of the backup folder (it
// goes back into the game, or is a copy of the original already there).
bool backup_goes(const EntryLook& look) {
  return look.fate == EntryFate::original_back || look.fate == EntryFate::backup_linked ||
         (look.fate == EntryFate::original_in_place && look.backup_is_copy);
}

}  // namespace

RemovalForecast forecast_removal(const std::filesystem::path& root, const UninstallOptions& options) {
  RemovalForecast forecast;
  const auto game = locate_game_folder_to_remove_from(root);
  if (!game) {
    forecast.refusal = not_a_game_folder_message(path_to_utf8(root));
    return forecast;
  }
  const std::filesystem::path& game_root = game->root;
  const std::filesystem::path tool = tool_folder(game_root);
  if (const std::error_code ec = check_no_link_below(game_root, tool)) {
    if (const auto link = first_link_level(game_root, tool); link && ec == platform::link_refused_error()) {
      forecast.refusal = linked_folder_message(*link);
    } else {
      forecast.refusal = describe_io_error("The spindle's folder could not be removed:", tool, ec);
    }
    return forecast;
  }
  const auto loaded = load_install_manifest(game_root);
  if (!loaded) {
    forecast.refusal = loaded.error();
    return forecast;
  }
  if (!*loaded) {
    // Without a manifest the removal refuses while any of the spindle's files or originals is there.
    forecast.refusal =
        unlisted_spindle_message(game_root, find_unlisted_spindle(game_root, options.spindle_digests));
    forecast.nothing_installed = !forecast.refusal;
    return forecast;
  }
  const InstallManifest& manifest = **loaded;
  if (auto moved = moved_game_refusal(game_root, manifest)) {
    forecast.refusal = std::move(moved);
    return forecast;
  }
  // The spindle's files and originals met before the removal: what the entries do not account
  // for is what the removal names once they are done.
  const UnlistedSpindle found = find_unlisted_spindle(game_root, options.spindle_digests);
  const EntryRecord record{&manifest, manifest_owner(game_root, manifest), options.spindle_digests};
  std::vector<std::string> every_entry;     // their spindle files go or stay listed
  std::vector<std::string> backups_listed;  // the entries left, and those whose backup goes
  for (const ManifestFile& entry : manifest.files) {
    every_entry.push_back(entry.path);
    std::optional<std::string> left;
    if (const auto damaged = damaged_file_entry(manifest, entry)) {
      left = damaged_entry_left(game_root, entry, *damaged, options.spindle_digests);
    } else if (const auto look = look_at_entry(game_root, entry, record, platform_file_ops())) {
      left = entry_left_step(game_root, entry, *look, record);
      if (backup_goes(*look)) backups_listed.push_back(entry.path);
    }
    if (left) {
      forecast.left.push_back(std::move(*left));
      backups_listed.push_back(entry.path);
    }
  }
  UnlistedSpindle beyond = beyond_listed(found, backups_listed);
  beyond.files = beyond_listed(found, every_entry).files;
  forecast.unlisted = unlisted_left_message(game_root, beyond);
  return forecast;
}

}  // namespace bs
