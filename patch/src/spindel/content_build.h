#pragma once
// The installer's side of the content build: checks that a game can be built from, lets the
// content build write every changed container entry as a loose file into the staging folder
// System\BriscaSpindle\content.bs-new, and moves those files into the spindle's content folder,
// recording each in the install manifest. The container itself is never written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "auswahl/catalogue.h"
#include "einbau/einbau.h"
#include "game/game_folder.h"
#include "lanthorn/undo.h"
#include "spindel/file_ops.h"

namespace bs {

// SHA-256 (lower-case hex) and, where known, size of the original System\dynamic-pc.umd of game
// version 1.05.
struct OriginalUmd {
  std::optional<std::uint64_t> size;  // without it the digest alone decides
  std::string sha256;
};

// The values this build was configured with: nothing without a digest (or with a size that is no
// number); a digest without a size is decided by the digest alone.
std::optional<OriginalUmd> configured_original_umd();

using ReportLines = std::vector<std::string>;

// What the driver asks of other parts of the program; every member must be set.
struct ContentBuildServices {
  // The original container; without one no container counts as the original.
  std::optional<OriginalUmd> original_umd;
  // Whether Enhanced SCCT's plugin is installed.
  std::function<bool(const std::filesystem::path& root)> enhanced_present;
  // The older tool's leftover files in System, in their fixed order.
  std::function<std::vector<std::string>(const std::filesystem::path& system)> list_leftovers;
  std::function<bool(const std::filesystem::path& system)> has_container_backups;
  // Fails with the whole message when the drive of `folder` has less than `bytes` free.
  std::function<std::expected<void, std::string>(const std::filesystem::path& folder, std::uint64_t bytes,
                                                 std::string_view purpose)>
      check_free_space;
  // The content build for the selection, run into game.staging: its report lines and the loose
  // files it wrote there.
  std::function<ContentBuildResult(const GameFolder& game)> run_content_build;
  // A container entry name joined onto a folder; a name that is not a plain relative path fails.
  std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& base,
                                                                  std::string_view name)>
      join_entry_path;
  // How the driver changes the game folder (moves, deletions, folders, the manifest); none: the
  // platform's file operations.
  FileOps* files = nullptr;
  // The older tool's undo steps; their report lines are not kept. They change the container only
  // when that gives back `original` (none known: never), and tell their failures apart so that
  // the installer can word them (a step that knows only a text gives that).
  using UndoStep = std::function<std::expected<ReportLines, UndoFailure>(const GameFolder& game,
                                                                        const std::optional<OriginalUmd>& original)>;
  UndoStep undo_container_rebuild;
  UndoStep undo_fast_path_patch;
  UndoStep restore_delivery_state;
  // What those three steps would come to, worked out without writing anything
  // (`undo_gives_expected_container`); asked only to tell a job's plan before it runs, and not
  // needed where no plan is told.
  std::function<std::expected<bool, UndoFailure>(const GameFolder& game, const std::optional<OriginalUmd>& original)>
      undo_outcome;
  // The store in which the game search finds the game folder ("steam", "gog", "ubisoft",
  // "retail"), asked only to word the note of a container that is not the known original; when
  // not set (or nothing is found) the note gives the remedies of both kinds of release.
  std::function<std::optional<std::string>(const std::filesystem::path& root)> game_store;
};

// The file operations the services name, or the platform's own when they name none.
FileOps& ops_of(const ContentBuildServices& services);

// What the selection asks of the build.
struct ContentRequest {
  bool anything_to_build = false;  // some row asks for content that applies
  bool hud_modernized = false;     // the hud row is "modernized"
};

// A failure without a message means that the game is running.
struct BuildFailure {
  std::optional<std::string> message;
};

// Builds the requested content into the staging folder and makes it the game's content. The
// earlier content is set aside into the staging folder, never deleted, until the new files are
// all in place; each change is recorded in the manifest before it is made. A failure puts the
// earlier content back, listed as before; a run cut short is undone by the next build (the
// earlier content back first) or the removal (everything listed, and the staging folder).
std::expected<ReportLines, BuildFailure> build_content(const std::filesystem::path& game_path,
                                                       const ContentRequest& request,
                                                       const ContentBuildServices& services);

// Whether the container is the known original: a size other than the known one is not; else its
// digest, read streaming, decides (the digest alone where the size is not known). The message of
// a failed read otherwise.
std::expected<bool, std::string> is_original_umd(const std::filesystem::path& container,
                                                 const std::optional<OriginalUmd>& original);

// The last note of a build after which no content file is installed (the selection asks for none
// and the earlier content was taken out); otherwise it is "{} loose content file(s) installed".
inline constexpr std::string_view kNoContentNote = "no content file is installed now";

// Why no content is built on a container that is not the known original: what this version
// builds only from that file, and what to do, for the store in which the game search found the
// copy ("steam", "gog", "ubisoft" or "retail"), or for both kinds of release when the copy's store
// is not known. Its words hold before a job as after it: a job's plan says it, and so does the
// job's result.
std::string not_original_note(std::optional<std::string_view> store);

// The same as a check: the "not the known original" message where it is not, for the store that
// `store` gives (asked only then; none given: a store not known).
std::expected<void, std::string> check_original_umd(
    const std::filesystem::path& container, const std::optional<OriginalUmd>& original,
    const std::function<std::optional<std::string>()>& store = {});

// Why the build of content refuses the game before it starts (once the older tool's traces are
// gone): a container that is not the known original (the note above, for the copy's store as
// `services.game_store` tells it), one that cannot be read, or too little free space on its drive.
// Nothing when it may go ahead. It reads the whole container.
std::optional<std::string> build_refusal(const GameFolder& game, const ContentBuildServices& services);

// Writes Enhanced SCCT's layout copies with the new HUD sheet sizes into the staging folder and
// appends their entry names to `loose`; the number of copies written.
std::expected<std::size_t, std::string> copy_enhanced_layouts(const std::filesystem::path& root,
                                                              const std::filesystem::path& staging,
                                                              std::vector<std::string>& loose,
                                                              const ContentBuildServices& services);

// The paths the content build needs of a game folder, its staging folder included, with the
// process list as the probe of whether the game runs.
BuildGame build_game_of(const GameFolder& game);

// Resolves the selection into build options (`resolve_options`) and runs the content build on
// the game with its staging folder set; the build's report and loose files, or an error text.
// A game without a staging folder is refused ("No staging folder was given for the loose files")
// before anything is resolved or built: the program never has the build change the container.
// The build writes its loose files through `files`.
ContentBuildResult run_content_build(const GameFolder& game,
                                     const std::function<std::expected<BuildOptions, std::string>()>& resolve_options,
                                     FileOps& files = platform_file_ops());

// The same for a selection, resolved with the asset store built into the program; Double Agent
// choices read the user's files in `double_agent_folder` when the store has no Double Agent set.
ContentBuildResult run_content_build(const GameFolder& game, const Selection& selection,
                                     const std::optional<std::filesystem::path>& double_agent_folder,
                                     FileOps& files = platform_file_ops());

std::string error_text_or_running(const BuildFailure& failure);
std::string join_message_and_error(std::string_view text, std::string_view error);

}  // namespace bs
