#pragma once
// One copy of Splinter Cell Chaos Theory: validating a path as a game folder, the fixed paths
// inside it, whether its game is running, and the wording of failed file operations.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace bs {

// A validated game folder. All paths but `staging` are set by locate_game_folder.
struct GameFolder {
  std::filesystem::path root;             // the folder that contains System
  std::filesystem::path container;        // <system>\dynamic-pc.umd
  std::filesystem::path system;           // <root>\System
  std::filesystem::path static_meshes;    // <root>\Data\StaticMeshes (never checked)
  std::filesystem::path ingredients_obj;  // <root>\Data\StaticMeshes\Ingredients_Obj.usx (never checked)
  std::optional<std::filesystem::path> staging;  // filled only by the content build

  friend bool operator==(const GameFolder&, const GameFolder&) = default;
};

// Accepts the game folder, its System folder or any file in System (such as
// System\splintercell3.exe). A game folder's System holds the files dynamic-pc.umd and
// splintercell3.exe. Only reads metadata; gives nothing for anything else.
std::optional<GameFolder> locate_game_folder(const std::filesystem::path& path);

// A folder whose System holds the game's program System\splintercell3.exe but not its content
// container System\dynamic-pc.umd (moved away, or a tool cut short while it replaced it): no game
// folder for anything that reads the container, but one the spindle can be removed from. Nothing
// where the container is there or the program is not. Only reads metadata.
std::optional<GameFolder> locate_game_folder_without_container(const std::filesystem::path& path);

// A folder whose System holds the game's content container but not the game's program
// System\splintercell3.exe (deleted by a virus scanner, say): the counterpart of the above.
std::optional<GameFolder> locate_game_folder_without_program(const std::filesystem::path& path);

// A folder the game was uninstalled from (by its store, say), which left the tool's files: its
// System holds neither the game's program nor its content container, but the tool's install
// manifest, and that manifest was written in this very folder: the game folder it records is this
// one by its full path and by its identity on the volume (a tool folder copied elsewhere, or a
// folder made at the recorded path since, has another identity). Nothing otherwise. Only reads
// metadata and the manifest's two lines that name its game folder. Also a folder whose tool folder
// is left there without any install manifest and without a file in its backup folder
// (`only_tool_folder_left`): a removal cut short once its manifest went leaves that, and the next
// one finishes it.
std::optional<GameFolder> locate_uninstalled_game_folder(const std::filesystem::path& path);

// Whether `game`'s System folder holds neither of the game's two files and the tool's folder
// without an install manifest and without a file in its backup folder (see above).
bool only_tool_folder_left(const GameFolder& game);

// The game folder a removal works on: a whole one, one whose container or program is missing (the
// removal reads neither), or one the game was uninstalled from with the tool's files left.
std::optional<GameFolder> locate_game_folder_to_remove_from(const std::filesystem::path& path);

// The store's repair of the game files, as the object of "bring it back with ...": what brings
// back a file of the game's own that is missing.
std::string_view store_repair_words();

// The one sentence for a folder the game was uninstalled from, with the tool's files left: that
// neither of the game's two files is there (in `root`, where given), that --uninstall takes out
// the spindle's files and puts the game's own files back, and that playing takes reinstalling the
// game. Every reply and view says it so (the window with its own button's name).
std::string game_uninstalled_sentence(const std::optional<std::filesystem::path>& root);

// The message of every operation whose game path is not accepted; `given` as the caller got it
// (its text is said as it was given).
// Where the game's program is there without its container (or the container without the
// program), it names the missing file and the store's repair that brings it back. Where neither
// is there but the tool's files are, it names reinstalling the game and the game's own files that
// wait in the backup folder: only --uninstall works on a folder the game was uninstalled from,
// and nothing at all where its manifest is not proven this folder's.
std::string not_a_game_folder_message(const std::filesystem::path& given);

// What a removal says of a game folder it works on without the game's program or container: which
// is missing and the store's repair that brings it back, or, where both are gone, that the game
// was uninstalled, so that only the tool's files go. Nothing for a whole game folder.
std::optional<std::string> missing_game_file_note(const GameFolder& game);

// Whether a running process is this folder's System\splintercell3.exe. Both sides are compared
// in their final, link-free spelling, ignoring ASCII case. Never fails: anything that cannot be
// checked counts as not this game.
bool is_game_running(const std::filesystem::path& root);

// `base` with a relative path appended. Backslashes and slashes in `relative` separate levels on
// every platform ("System\d3d9.dll" adds two), so game-relative texts join the same everywhere.
// The result always begins with `base`: no level replaces it, whatever it looks like.
std::filesystem::path join_path(const std::filesystem::path& base, std::string_view relative);

// Fixed paths inside a game folder.
std::filesystem::path game_exe_path(const std::filesystem::path& root);  // <root>\System\splintercell3.exe
std::filesystem::path tool_folder(const std::filesystem::path& root);    // <root>\System\BriscaSpindle
std::filesystem::path backup_folder(const std::filesystem::path& root);  // <tool folder>\backup
std::filesystem::path content_folder(const std::filesystem::path& root); // <tool folder>\content
std::filesystem::path staging_folder(const std::filesystem::path& root); // <tool folder>\content.bs-new

// Exists (links followed) and is not a folder.
bool is_file_entry(const std::filesystem::path& path);

// "<prefix> <path>: <reason>." with the reason chosen by the operating-system error: access
// denied, file in use and disk full have the installer's own words; any other error gives its
// own text (an operating-system error ends in " (os error N)"). The full stop always ends it.
std::string describe_io_error(std::string_view prefix, const std::filesystem::path& path, std::error_code error);

}  // namespace bs
