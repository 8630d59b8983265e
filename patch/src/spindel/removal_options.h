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

struct UninstallOptions {
  bool keep_settings = false;
  // The SHA-256 texts of the spindle's own images (see RestoreContext).
  std::vector<std::string> spindle_digests;
  // Whether another copy of the game on this machine (not `root`) still has the spindle; the
  // per-user launcher settings stay while one does.
  std::function<bool(const std::filesystem::path& root)> other_copy_installed;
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
