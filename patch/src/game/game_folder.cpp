#include "game/game_folder.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fileio/checked_entry.h"
#include "fileio/io_reason.h"
#include "game/folder_match.h"
#include "platform/platform.h"
#include "text/utf8.h"

namespace bs {

namespace {

// Trailing separators and "." ends do not name a further level: "Game\System\" is "Game\System".
std::filesystem::path without_trailing_separators(std::filesystem::path path) {
  while (path.has_relative_path() && (!path.has_filename() || path.filename() == ".")) path = path.parent_path();
  return path;
}

// A path's parent in the sense of "the folder that holds it": nothing for a root or an empty path.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  if (!path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

std::optional<GameFolder> game_folder_of_system(const std::filesystem::path& candidate) {
  const auto root = parent_folder(candidate);
  // A System folder at a drive's root has no game folder around it: a drive is never a game,
  // however it is spelled ("E:\", "\\?\E:\", "\\server\share").
  if (!root || !root->has_relative_path() || platform::is_volume_root(*root)) return std::nullopt;
  GameFolder folder;
  folder.root = *root;
  folder.container = candidate / "dynamic-pc.umd";
  folder.system = candidate;
  folder.static_meshes = join_path(*root, "Data\\StaticMeshes");
  folder.ingredients_obj = folder.static_meshes / "Ingredients_Obj.usx";
  return folder;
}

}  // namespace

bool is_file_entry(const std::filesystem::path& path) { return platform::leads_to_file(path); }

namespace {

// The folders that may be the System folder of the game that `given` names, in the order they are
// tried: the parent of a file, else `<path>\System` and the path itself.
std::vector<std::filesystem::path> system_candidates(const std::filesystem::path& given) {
  // One absolute spelling first, from which every other path is derived: a drive-relative
  // "C:" or "C:System" would otherwise pass the checks here and then have every path joined
  // onto "C:", which names whatever folder is current on that drive.
  const auto full = platform::full_path(given);
  if (!full) return {};
  const std::filesystem::path path = without_trailing_separators(*full);
  std::vector<std::filesystem::path> candidates;
  if (is_file_entry(path)) {
    const auto parent = parent_folder(path);
    if (!parent) return {};
    candidates.push_back(*parent);
  } else {
    // A folder, or a path that does not exist or cannot be read.
    candidates.push_back(path / "System");
    candidates.push_back(path);
  }
  return candidates;
}

}  // namespace

namespace {

// The tool's install manifest below a System folder.
std::filesystem::path manifest_below(const std::filesystem::path& system) {
  return system / "BriscaSpindle" / "install.ini";
}

// What a candidate System folder holds of the game's two files, or, holding neither, whether the
// tool's install manifest is there (the game was uninstalled from it, or the tool folder copied).
enum class SystemHolds : std::uint8_t { nothing, whole, program_alone, container_alone, manifest_alone };

SystemHolds system_holds(const std::filesystem::path& system) {
  const bool container = is_file_entry(system / "dynamic-pc.umd");
  const bool program = is_file_entry(system / "splintercell3.exe");
  if (container && program) return SystemHolds::whole;
  if (program) return SystemHolds::program_alone;
  if (container) return SystemHolds::container_alone;
  if (!platform::is_link(system / "splintercell3.exe") && !platform::is_link(system / "dynamic-pc.umd") &&
      is_file_entry(manifest_below(system))) {
    return SystemHolds::manifest_alone;
  }
  return SystemHolds::nothing;
}

// The candidates of `given` with what each holds, looked at once.
struct Candidate {
  std::filesystem::path system;
  SystemHolds holds;
};

std::vector<Candidate> look_at_candidates(const std::filesystem::path& given) {
  std::vector<Candidate> looked;
  for (std::filesystem::path& system : system_candidates(given)) {
    const SystemHolds holds = system_holds(system);
    looked.push_back({std::move(system), holds});
  }
  return looked;
}

// Whether `folder` or a folder below it (links never entered) holds anything but folders.
bool holds_a_file(const std::filesystem::path& folder, int depth) {
  for (const std::filesystem::path& entry : platform::list_folder(folder)) {
    if (platform::is_link(entry) || !platform::is_folder(entry)) return true;
    if (depth >= 4 || holds_a_file(entry, depth + 1)) return true;
  }
  return false;
}

// A System folder that holds neither of the game's two files (nor anything in their places), and
// the tool's folder without an install manifest (nothing at all at its place) and without a file
// in its backup folder: what a removal from a game its store uninstalled leaves when it is cut
// short once the manifest went (the tool's empty folders, its logs, settings kept). No original
// waits there, so nothing in it is anyone's but the tool's, or the player's own files by name.
bool tool_folder_left(const std::filesystem::path& system) {
  const std::filesystem::path tool = system / "BriscaSpindle";
  const std::filesystem::path manifest = manifest_below(system);
  const std::filesystem::path backup = tool / "backup";
  // Only the game's own System folder holds the tool's folder: no other folder that happens to hold
  // one of that name is taken for a game.
  if (!iequals_ascii(path_to_utf8(system.filename()), "System")) return false;
  return !platform::entry_exists(system / "splintercell3.exe") && !platform::is_link(system / "splintercell3.exe") &&
         !platform::entry_exists(system / "dynamic-pc.umd") && !platform::is_link(system / "dynamic-pc.umd") &&
         platform::is_folder(tool) && !platform::entry_exists(manifest) && !platform::is_link(manifest) &&
         !platform::is_link(backup) && (!platform::entry_exists(backup) || (platform::is_folder(backup) &&
                                                                            !holds_a_file(backup, 0)));
}

// The game folder of the first candidate that holds the game's program (`program`) or its
// container, where that one holds exactly `wanted`: a whole game folder is not one of the
// incomplete kinds, nor is one with the other file alone.
std::optional<GameFolder> first_holding(const std::vector<Candidate>& candidates, SystemHolds wanted) {
  for (const Candidate& candidate : candidates) {
    if (candidate.holds == SystemHolds::nothing || candidate.holds == SystemHolds::manifest_alone) continue;
    if (wanted == SystemHolds::whole && candidate.holds != SystemHolds::whole) continue;
    if (wanted == SystemHolds::program_alone && candidate.holds == SystemHolds::container_alone) continue;
    if (wanted == SystemHolds::container_alone && candidate.holds == SystemHolds::program_alone) continue;
    if (candidate.holds != wanted) return std::nullopt;
    return game_folder_of_system(candidate.system);
  }
  return std::nullopt;
}

// The game folder of the first candidate whose System holds the tool's manifest alone, where that
// manifest was written in this very folder, or only what a removal cut short there left.
std::optional<GameFolder> first_uninstalled(const std::vector<Candidate>& candidates) {
  for (const Candidate& candidate : candidates) {
    if (candidate.holds == SystemHolds::manifest_alone) {
      auto game = game_folder_of_system(candidate.system);
      if (game && written_here(game->root, read_recorded_folder(manifest_below(candidate.system)))) return game;
    } else if (candidate.holds == SystemHolds::nothing && tool_folder_left(candidate.system)) {
      if (auto game = game_folder_of_system(candidate.system)) return game;
    }
  }
  return std::nullopt;
}

}  // namespace

bool only_tool_folder_left(const GameFolder& game) { return tool_folder_left(game.system); }

std::optional<GameFolder> locate_game_folder(const std::filesystem::path& given) {
  return first_holding(look_at_candidates(given), SystemHolds::whole);
}

std::optional<GameFolder> locate_game_folder_without_container(const std::filesystem::path& given) {
  return first_holding(look_at_candidates(given), SystemHolds::program_alone);
}

std::optional<GameFolder> locate_game_folder_without_program(const std::filesystem::path& given) {
  return first_holding(look_at_candidates(given), SystemHolds::container_alone);
}

std::optional<GameFolder> locate_uninstalled_game_folder(const std::filesystem::path& given) {
  return first_uninstalled(look_at_candidates(given));
}

std::optional<GameFolder> locate_game_folder_to_remove_from(const std::filesystem::path& given) {
  const std::vector<Candidate> candidates = look_at_candidates(given);
  for (const SystemHolds kind : {SystemHolds::whole, SystemHolds::program_alone, SystemHolds::container_alone}) {
    if (auto game = first_holding(candidates, kind)) return game;
  }
  return first_uninstalled(candidates);
}

std::string_view store_repair_words() {
  return "your store's repair of the game files (Steam: the game's Properties, Installed Files, Verify integrity of "
         "game files; GOG Galaxy and Ubisoft Connect: Verify or Repair)";
}

namespace {

// How a message names a file of the game's that is not there as a file: "missing", or a link
// standing in its place that leads nowhere (which no repair that writes by name replaces), with
// the step that takes the link out first.
struct Missing {
  std::string what;
  std::string first_step;
};

Missing missing_file(const std::filesystem::path& path) {
  if (platform::is_link(path) || checked::hidden_at({}, path)) {
    return {"is a link that leads nowhere (or something the program cannot see)",
            fmt::format("Remove that link itself ({}), then bring the file back", path_to_utf8(path))};
  }
  return {"is missing", "Bring it back"};
}

}  // namespace

namespace {

// The files in a folder and its sub-folders (links not entered), as paths below `base`.
void files_below(const std::filesystem::path& base, const std::filesystem::path& folder, int depth,
                 std::vector<std::string>& out) {
  for (const std::filesystem::path& entry : platform::list_folder(folder)) {
    if (platform::is_link(entry)) continue;
    if (platform::is_folder(entry)) {
      if (depth < 4) files_below(base, entry, depth + 1, out);
    } else if (platform::is_file(entry)) {
      out.push_back(path_to_utf8(entry.lexically_relative(base)));
    }
  }
}

// " The game's own files that the spindle replaced wait in <backup folder>: a, b (keep them ...).",
// to follow a sentence; nothing where no file waits there.
std::string backups_waiting(const std::filesystem::path& system) {
  const std::filesystem::path backup = system / "BriscaSpindle" / "backup";
  std::vector<std::string> files;
  if (platform::is_folder(backup) && !platform::is_link(backup)) files_below(backup, backup, 0, files);
  if (files.empty()) return "";
  std::ranges::sort(files);
  return fmt::format(" The game's own files that the spindle replaced wait in {}: {} (keep them until they are back).",
                     path_to_utf8(backup), fmt::join(files, ", "));
}

}  // namespace

std::string game_uninstalled_sentence(const std::optional<std::filesystem::path>& root) {
  return fmt::format(
      "The game was uninstalled{}: neither its program System\\splintercell3.exe nor its content container "
      "System\\dynamic-pc.umd is {}, only the tool's files are left. --uninstall takes out the spindle's files and "
      "puts the game's own files back; to play, reinstall the game.",
      root ? " from " + path_to_utf8(*root) : std::string(), root ? "there" : "here");
}

std::string not_a_game_folder_message(const std::filesystem::path& given) {
  const std::vector<Candidate> candidates = look_at_candidates(given);
  if (const auto game = first_holding(candidates, SystemHolds::program_alone)) {
    const Missing missing = missing_file(game->container);
    return fmt::format(
        "The game's content container {} {}: {} is there, but no command but --uninstall can work on the game "
        "without its container. {} with {}, then run --install again; --uninstall removes the spindle without it.",
        path_to_utf8(game->container), missing.what, path_to_utf8(game_exe_path(game->root)), missing.first_step,
        store_repair_words());
  }
  if (const auto game = first_holding(candidates, SystemHolds::container_alone)) {
    const Missing missing = missing_file(game_exe_path(game->root));
    return fmt::format(
        "The game's program {} {}: {} is there, but no command but --uninstall can work on the game without its "
        "program. {} with {}, then run --install again; --uninstall removes the spindle without it.",
        path_to_utf8(game_exe_path(game->root)), missing.what, path_to_utf8(game->container), missing.first_step,
        store_repair_words());
  }
  // A folder that holds the tool's install manifest but neither of the game's two files: the game
  // was uninstalled from it, or the tool folder was copied here. Only a manifest written in this
  // very folder lets the removal work here; the words say what to do either way and name the
  // game's own files that wait in the backup folder, which nothing here touches.
  for (const Candidate& candidate : candidates) {
    if (!is_file_entry(manifest_below(candidate.system))) continue;
    const std::string waiting = backups_waiting(candidate.system);
    if (const auto game = first_uninstalled({candidate})) {
      return fmt::format("{}{} Nothing but --uninstall works here.", game_uninstalled_sentence(game->root), waiting);
    }
    const std::filesystem::path root = candidate.system.parent_path();
    return fmt::format(
        "{} holds the spindle's install manifest {}, but neither the game's program System\\splintercell3.exe nor "
        "its content container System\\dynamic-pc.umd is there, and the manifest was not written in this folder, so "
        "nothing can tell it is the game; nothing was changed.{} Reinstall the game into this folder (or, where it is "
        "still installed, bring the two files back with {}), then run --install or --uninstall again.",
        path_to_utf8(root), path_to_utf8(manifest_below(candidate.system)), waiting, store_repair_words());
  }
  // What a removal cut short once the manifest went leaves of the tool in such a folder.
  if (const auto left = first_uninstalled(candidates)) {
    return fmt::format(
        "The game was uninstalled from {}: neither its program System\\splintercell3.exe nor its content container "
        "System\\dynamic-pc.umd is there, only what a removal that was cut short left of the tool's folder {}. "
        "Nothing but --uninstall works here: it takes that out. To play with the spindle, reinstall the game and "
        "install the spindle again.",
        path_to_utf8(left->root), path_to_utf8(tool_folder(left->root)));
  }
  return fmt::format(
      "No Splinter Cell Chaos Theory was found in {}. Pick the game folder (it contains System\\splintercell3.exe).",
      path_to_utf8(given));
}

std::optional<std::string> missing_game_file_note(const GameFolder& game) {
  const std::filesystem::path program = game_exe_path(game.root);
  const bool program_there = is_file_entry(program);
  const bool container_there = is_file_entry(game.container);
  if (program_there && container_there) return std::nullopt;
  if (!program_there && !container_there) {
    return game_uninstalled_sentence(game.root);
  }
  const std::filesystem::path& gone = program_there ? game.container : program;
  const Missing missing = missing_file(gone);
  return fmt::format("The game's {} {} {}: the removal does not need it, but the game does. {} with {}.",
                     program_there ? "content container" : "program", path_to_utf8(gone), missing.what,
                     missing.first_step, store_repair_words());
}

bool is_game_running(const std::filesystem::path& root) {
  const std::filesystem::path exe = game_exe_path(root);
  if (!platform::leads_to_file(exe)) return false;
  const std::string wanted = platform::final_path(exe).value_or(path_to_utf8(exe));
  for (const std::string& image : platform::running_process_image_paths()) {
    const std::string canonical = platform::final_path(path_from_utf8(image)).value_or(image);
    if (iequals_ascii(canonical, wanted)) return true;
  }
  return false;
}

std::filesystem::path join_path(const std::filesystem::path& base, std::string_view relative) {
  // Each level is appended as text behind one separator: a level that looks like a root or a
  // drive ("C:") can never take the place of the base, as appending it as a path would, and the
  // result is parsed once, whatever the number of levels.
  using Native = std::filesystem::path::string_type;
  Native out = base.native();
  const auto separator = std::filesystem::path::preferred_separator;
  while (!relative.empty()) {
    const std::size_t end = relative.find_first_of("\\/");
    const std::string_view part = relative.substr(0, end);
    if (!part.empty()) {
      if (!out.empty() && out.back() != separator && out.back() != '/') out += separator;
      out += path_from_utf8(part).native();
    }
    relative = end == std::string_view::npos ? std::string_view() : relative.substr(end + 1);
  }
  return std::filesystem::path(std::move(out));
}

std::filesystem::path game_exe_path(const std::filesystem::path& root) { return join_path(root, "System\\splintercell3.exe"); }
std::filesystem::path tool_folder(const std::filesystem::path& root) { return join_path(root, "System\\BriscaSpindle"); }
std::filesystem::path backup_folder(const std::filesystem::path& root) { return tool_folder(root) / "backup"; }
std::filesystem::path content_folder(const std::filesystem::path& root) { return tool_folder(root) / "content"; }
std::filesystem::path staging_folder(const std::filesystem::path& root) { return tool_folder(root) / "content.bs-new"; }

std::string describe_io_error(std::string_view prefix, const std::filesystem::path& path, std::error_code error) {
  return fmt::format("{} {}: {}.", prefix, path_to_utf8(path),
                     io_reason_text_with_advice(error, platform::io_error_text(error)));
}

}  // namespace bs
