#pragma once
// The script of a snapshot run: `<tab> <png> [key=value ...]` turned into the window's state
// and the few things that only the run needs (the picture size, the region to hover and the one
// to focus, and the keys to play after the first paint). The snapshot renders the window
// without showing it, so that layouts can be judged on screens one does not have.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/action_id.h"
#include "ui/job_thread.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace bs::ui {

// What a script sets besides UiState.
struct SnapshotScript {
  std::int32_t width = 880;
  std::int32_t height = 800;
  std::optional<ActionId> hover;
  std::optional<ActionId> focus;
  std::string keys;  // key letters, played after the first paint
};

// A number of a script: decimal digits with an optional leading "+". Anything else (a sign
// alone, a leading "-", other characters, a value beyond the type) counts as 0.
std::uint64_t script_number(std::string_view text);
std::int32_t script_size(std::string_view text);

// The first of the five tabs whose lower-cased name begins with the lower-cased argument ("weap"
// gives WEAPONS & GEAR, "" gives START); nothing when none does.
std::optional<std::size_t> find_snapshot_tab(std::string_view argument);

// A key letter of the `keys` item: T Tab, B Shift+Tab, U D L R the arrows, E Enter, X Esc.
// Nothing for any other character, lower-case letters included.
struct ScriptKey {
  std::uint32_t virtual_key = 0;
  bool shift = false;

  friend bool operator==(const ScriptKey&, const ScriptKey&) = default;
};
std::optional<ScriptKey> script_key(char letter);

// Why the script items args[2..] cannot be played: the first item whose key is not one of the
// script's, or whose value that key does not take (a page or gallery picture beyond the last, a
// choice beyond its row's, a file of `da-files`, a job of `do` or a key letter that does not
// exist, a flag with a value), named with what it takes. Nothing when every item is understood.
std::optional<std::string> snapshot_script_refusal(std::span<const std::string> args);

// Shows the tab that args[0] names with a fresh preview and no animation, then applies the items
// args[2..] in their order (a later item overrides an earlier one; unknown keys are ignored).
// A `do` item runs its job at once on this thread through `jobs.run` and applies its result as
// when a window's job ends. A check of a linked Double Agent's files that is wanted runs on this
// thread before a `do` item's job and after a `plan`, `remove` or `click` item, which show or run
// a plan, followed by the plan of an overlay such an item opened; without them the picture shows
// the files as being checked, as the window's first frame does.
// `da` and `da-files` say themselves what was found. Gives false, changing nothing, when no tab
// matches.
bool apply_snapshot_script(UiState& state, std::span<const std::string> args, SnapshotScript& script,
                           const UiServices& services, const JobLauncher& jobs);

}  // namespace bs::ui
