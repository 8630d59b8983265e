/*
 * Compares game folders by full path text and by volume identity, and weighs a folder against the
 * path and identity read from an install manifest. The manifest's two texts are read once into a
 * record, which the later checks take together with the folder at hand.
 */
#include "game/folder_match.h"

#include "fileio/checked_entry.h"
#include "game/path_levels.h"
#include "ini/ini.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

std::string full_path_text(const std::filesystem::path& path) {
  return path_to_utf8(platform::full_path(path).value_or(path));
}

}  // namespace

bool same_game_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (same_entry(full_path_text(a), full_path_text(b))) return true;
  const auto left = checked::folder_identity(a);
  // Without this, two folders with no identity would compare equal.
  if (!left || left->empty()) return false;
  const auto right = checked::folder_identity(b);
  return right && *left == *right;
}

bool out_of_reach(const std::filesystem::path& folder) {
  const auto full = platform::full_path(folder);
  if (!full || platform::entry_exists(*full)) return false;
  const std::filesystem::path volume = full->root_path();
  // With no E: drive, "E:\Game" is out of reach; with E: there but no Game on it, the folder is
  // merely gone.
  return !volume.empty() && !platform::entry_exists(volume);
}

RecordedFolder read_recorded_folder(const std::filesystem::path& manifest_file) {
  const IniLines lines = read_ini_lines(manifest_file);
  const auto text = [&](std::string_view key) {
    const auto value = ini_get(lines, "install", key);
    return value ? std::string(trim_ascii(*value)) : std::string();
  };
  return {text("game"), text("game-id")};
}

RecordedPlace recorded_place(const std::filesystem::path& root, const RecordedFolder& recorded) {
  const auto identity = checked::folder_identity(root);
  // Empty recorded texts are ruled out first, so a missing line never counts as a match.
  return {.path = !recorded.path.empty() && same_entry(recorded.path, full_path_text(root)),
          .identity = !recorded.identity.empty() && identity == recorded.identity,
          .no_identity = recorded.identity.empty() && !identity};
}

bool written_here(const std::filesystem::path& root, const RecordedFolder& recorded) {
  const RecordedPlace place = recorded_place(root, recorded);
  return place.path && place.identity;
}

bool recorded_folder_stands_apart(const std::filesystem::path& root, const RecordedFolder& recorded) {
  if (recorded.path.empty() || recorded.identity.empty()) return false;
  const std::filesystem::path there = path_from_utf8(recorded.path);
  // A relative path would depend on the current directory, and a root with the recorded identity
  // is the recorded folder itself, not a copy.
  if (!there.is_absolute() || checked::folder_identity(root) == recorded.identity) return false;
  return checked::folder_identity(there) == recorded.identity;
}

}  // namespace bs
