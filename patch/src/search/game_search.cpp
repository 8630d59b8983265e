/*
 * Finds copies of the game by looking in fixed folder names below each drive root, and answers
 * questions about the resulting list. find_games_in first collects Steam libraries and follows
 * their app manifests, then scans the store folders by entry name. Both passes go through
 * add_game_candidate, which confirms the game and drops duplicates, so the first find of a folder
 * decides its store and start. The functions at the end compare that list with one folder and read
 * the disk again for manifests and settings.
 */
#include "search/game_search.h"

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <iterator>
#include <system_error>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/manifest.h"
#include "spindel/tool_kinds.h"
#include "text/utf8.h"

namespace bs {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> kSteamFolders = {"Program Files (x86)\\Steam", "Program Files\\Steam",
                                                           "Steam", "SteamLibrary", "Games\\Steam"};
constexpr std::array<std::string_view, 6> kStoreFolders = {"GOG Games",
                                                           "Games",
                                                           "Program Files (x86)\\Ubisoft",
                                                           "Program Files\\Ubisoft",
                                                           "Program Files (x86)\\GOG Galaxy\\Games",
                                                           "Ubisoft"};

// Nothing is returned for a file that cannot be opened or breaks off while being read; an empty
// file gives an empty string.
std::optional<std::string> read_small_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// symlink_status does not follow links, so a symbolic link to a folder does not count. An error
// counts as no folder.
bool is_real_folder(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::is_directory(status);
}

}  // namespace

// Reads the values of one key line by line, without tracking the nesting of the file. The key is
// passed with its quotes, so "path" does not match a longer key that begins the same way.
std::vector<std::string> steam_library_paths(std::string_view text, std::string_view key) {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_ascii(line);
    if (line.starts_with(key)) {
      std::string_view value = trim_ascii(line.substr(key.size()));
      while (value.starts_with('"')) value.remove_prefix(1);
      while (value.ends_with('"')) value.remove_suffix(1);
      // Backslashes are doubled in these files. A value written as D:\\SteamLibrary becomes
      // D:\SteamLibrary; a single backslash is kept as it is.
      std::string out;
      for (std::size_t i = 0; i < value.size(); ++i) {
        out.push_back(value[i]);
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == '\\') ++i;
      }
      values.push_back(std::move(out));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return values;
}

std::string steam_start_link() { return fmt::format("steam://rungameid/{}", kSteamAppId); }

// The root that locate_game_folder reports is compared and stored, not the path passed in. A path
// without a game leaves the list unchanged.
void add_game_candidate(std::vector<GameCandidate>& list, const fs::path& path, bool steam) {
  const auto game = locate_game_folder(path);
  if (!game) return;
  for (const GameCandidate& c : list) {
    if (same_game_folder(c.folder, game->root)) return;
  }
  if (steam) {
    list.push_back({game->root, steam_start_link(), "steam"});
    return;
  }
  // The store is guessed from the whole path, with "gog" tried before "ubisoft": C:\GOG
  // Games\Chaos Theory gives gog, D:\Games\Chaos Theory gives retail. These copies start by their
  // exe, not by a link.
  const std::string lower = ascii_lower(path_to_utf8(game->root));
  const std::string_view store = lower.find("gog") != std::string::npos       ? "gog"
                                 : lower.find("ubisoft") != std::string::npos ? "ubisoft"
                                                                              : "retail";
  list.push_back({game->root, path_to_utf8(game_exe_path(game->root)), store});
}

std::vector<GameCandidate> find_games_in(const std::vector<fs::path>& roots) {
  std::vector<fs::path> steam_roots;
  for (const fs::path& drive : roots) {
    for (const std::string_view name : kSteamFolders) {
      const fs::path base = join_path(drive, name);
      if (const auto vdf = read_small_text(base / "steamapps" / "libraryfolders.vdf")) {
        for (const std::string& library : steam_library_paths(*vdf, "\"path\"")) {
          steam_roots.push_back(path_from_utf8(library));
        }
      }
      // A library may enter twice, here and through the vdf; add_game_candidate drops the repeated
      // game.
      if (is_real_folder(base / "steamapps")) steam_roots.push_back(base);
    }
  }

  std::vector<GameCandidate> list;
  const std::string manifest_name = fmt::format("appmanifest_{}.acf", kSteamAppId);
  // Steam goes before the store folders, so a copy both passes reach keeps its Steam link.
  for (const fs::path& root : steam_roots) {
    const auto acf = read_small_text(root / "steamapps" / manifest_name);
    if (!acf) continue;
    for (const std::string& dir : steam_library_paths(*acf, "\"installdir\"")) {
      add_game_candidate(list, root / "steamapps" / "common" / path_from_utf8(dir), true);
    }
  }

  for (const fs::path& drive : roots) {
    for (const std::string_view name : kStoreFolders) {
      std::error_code ec;
      fs::directory_iterator it(join_path(drive, name), ec);
      // A missing store folder sets ec and the loop does not run; an error while stepping ends
      // only this folder's scan. Only direct entries are looked at.
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string entry = ascii_lower(path_to_utf8(it->path().filename()));
        if (entry.find("splinter") != std::string::npos || entry.find("chaos") != std::string::npos) {
          add_game_candidate(list, it->path(), false);
        }
      }
    }
  }
  return list;
}

std::vector<GameCandidate> find_games() {
  std::vector<fs::path> roots;
  for (const std::string& root : platform::drive_roots()) roots.push_back(path_from_utf8(root));
  return find_games_in(roots);
}

bool other_copy_installed(const std::vector<GameCandidate>& list, const fs::path& folder) {
  for (const GameCandidate& c : list) {
    if (!same_game_folder(c.folder, folder) && read_install_manifest(c.folder)) return true;
  }
  return false;
}

// The first match in list order wins for each kind, and the folder itself only sets this_found.
OtherCopies other_copies(const std::vector<GameCandidate>& list, const fs::path& folder) {
  OtherCopies copies;
  for (const GameCandidate& c : list) {
    if (same_game_folder(c.folder, folder)) {
      copies.this_found = true;
    } else if (read_install_manifest(c.folder)) {
      // The test for an earlier find sits inside this branch, so a second copy with a manifest is
      // not taken for one that has settings alone.
      if (!copies.with_spindle) copies.with_spindle = c.folder;
    } else if (!copies.with_settings && holds_tool_settings(c.folder)) {
      copies.with_settings = c.folder;
    }
  }
  return copies;
}

std::optional<GameCandidate> find_candidate_for_folder(const std::vector<GameCandidate>& list, const fs::path& folder) {
  for (const GameCandidate& c : list) {
    if (same_game_folder(c.folder, folder)) return c;
  }
  return std::nullopt;
}

}  // namespace bs
