#pragma once
// Taking out of a game what the older tool SCCT Lanthorn left there (a rebuilt container with
// backups, patched bytes, a hidden entry, marker and loose files) before the spindle is
// installed, so that the container is the game's delivered file again.

#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_folder.h"
#include "spindel/content_build.h"

namespace bs {

// What the removal came to when the install may go on.
struct LanthornRemoval {
  std::string note;  // for the user
  // System\dynamic-pc.umd is not the known original, and would not be with the older tool's
  // traces put back: it was left as it is (so were the traces the note names), and no content
  // may be built on it. The spindle's own files do not depend on it.
  bool container_not_original = false;

  LanthornRemoval(std::string note, bool container_not_original = false)  // NOLINT(google-explicit-constructor)
      : note(std::move(note)), container_not_original(container_not_original) {}
};

// The older tool's files as notes name them, relative to the game folder: the names that
// `list_container_leftovers` gives for the System folder with "System\" before them, and its
// loose Data\StaticMeshes\Ingredients_Obj.usx when there is one.
std::vector<std::string> game_relative_traces(const GameFolder& game, const std::vector<std::string>& leftovers);

// How the older tool's traces are taken out by hand, steps joined by "; ": the game's own
// container back from its installer or its store's repair (when the traces include container
// backups or records, or a hidden entry), the earlier loose file back over the older tool's, then
// its other files deleted.
std::string lanthorn_steps_by_hand(const GameFolder& game, const std::vector<std::string>& leftovers,
                                   bool hidden_entry);

// The checks that can stop the undo, all made before it changes anything: the game located and
// not running, and where the older tool's traces are there, no link in the undo's way
// (`lanthorn_link_refusal`), no marker of somebody else's, a manifest of the spindle's that can be
// read (the undo keeps the files it lists) and room for the rewritten container. The failure is a
// message, or nothing when the game is running. `remove_lanthorn_install` makes them first too.
std::expected<void, BuildFailure> check_lanthorn_removal(const std::filesystem::path& game_path,
                                                         const ContentBuildServices& services);

// The message of a step that failed after the undo, with what the undo did, which stays done:
// "{message} Done before that, and it stays done: {note}".
std::string failed_after_undo(std::string_view message, const LanthornRemoval& removal);

// Whether the older tool's traces are taken out before an install or before a removal of the
// spindle: the notes say what each job leaves and what to do next.
enum class LanthornPurpose : std::uint8_t { install, removal };

// Undoes the older tool's traces through the undo steps of `services` and gives the note for the
// user. A container that would not come out as the known original (another release, damaged
// backups) is never written: the traces stay, and the note names them and says how they can be
// taken out. The failure is a message, or nothing when the game is running.
std::expected<LanthornRemoval, BuildFailure> remove_lanthorn_install(
    const std::filesystem::path& game_path, const ContentBuildServices& services,
    LanthornPurpose purpose = LanthornPurpose::install);

// What `remove_lanthorn_install` will come to on this game, worked out before it runs and writing
// nothing (through `services.undo_outcome`); all empty without the older tool's traces, or when
// that service is not set.
struct LanthornOutlook {
  // Why it stops before it changes anything, in its own words.
  std::optional<std::string> refusal;
  // What becomes of the traces, said before the job: where they stay, the note the job gives.
  std::optional<std::string> said;
  // Why no content is built on this game after it (the traces stay, or the container is not the
  // known original), with what to do; for an install only.
  std::optional<std::string> no_content;
};

// It reads the whole container: never on a thread that must stay free.
LanthornOutlook lanthorn_outlook(const std::filesystem::path& game_path, const ContentBuildServices& services,
                                 LanthornPurpose purpose);

}  // namespace bs
