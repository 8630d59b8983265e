#pragma once
// What a removal is asked to do (`UninstallOptions`) and how it tells that it failed
// (`UninstallFailure`), with the words of its note on the per-user launcher.ini that stays. They
// sit below the removal's plan, its settings and its run, which all use them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "spindel/install.h"

namespace bs {

// What the copies of the game that the game search finds hold of the tool's, seen from one game
// folder: the per-user launcher.ini serves them all, so it stays while another one holds either.
struct OtherCopies {
  bool this_found = false;  // the game folder itself is among the copies found
  std::optional<std::filesystem::path> with_spindle{};   // another copy found that has the spindle (a manifest)
  std::optional<std::filesystem::path> with_settings{};  // another one that holds only the tool's settings (kept)

  friend bool operator==(const OtherCopies&, const OtherCopies&) = default;
};

struct UninstallOptions {
  bool keep_settings = false;
  // The SHA-256 texts of the spindle's own images (see RestoreContext).
  std::vector<std::string> spindle_digests;
  // What the copies of the game found on this machine hold, seen from `root` (asked only when the
  // settings go); the per-user launcher settings stay while another one holds the spindle or the
  // settings a removal kept.
  std::function<OtherCopies(const std::filesystem::path& root)> other_copies;
  std::optional<std::filesystem::path> user_data_dir;  // the per-user data folder, when known
  std::filesystem::path setup_result;                 // the setup-result file of a failed command
};

// How a removal failed: the message (nothing when the game is running), and the notes of what
// it had done before it stopped, so that the user learns both. It is an `InstallFailure` with
// those notes added, and reads as one wherever only the message counts.
struct UninstallFailure : InstallFailure {
  using InstallFailure::InstallFailure;
  UninstallFailure(InstallFailure message, std::vector<std::string> done = {})
      : InstallFailure(std::move(message)), notes(std::move(done)) {}

  std::vector<std::string> notes;
  // The removal met what its plan did not foresee, which only acting can meet (a file held open by
  // another program, a link the system refused to remove, a change that failed on the way).
  bool met = false;
};

// How the removal's note on the per-user launcher.ini that stays begins ("Your launcher.ini on
// this PC (<path>) stays, since ..."); it follows "settings removed".
inline constexpr std::string_view kUserSettingsStayNote = "Your launcher.ini on this PC";
inline bool is_user_settings_note(std::string_view note) { return note.starts_with(kUserSettingsStayNote); }

}  // namespace bs
