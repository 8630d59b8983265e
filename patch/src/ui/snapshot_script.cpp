/*
 * Reads the "key=value" items of a snapshot command and turns them into changes of the UiState, or
 * into notes in the SnapshotScript for the painting that follows. There are two passes over the
 * same arguments: snapshot_script_refusal checks them strictly and changes nothing, then
 * apply_snapshot_script carries them out leniently, clamping numbers and ignoring what it does not
 * know. The second pass relies on the first to report mistakes. Items take effect from left to
 * right, so a later one sees, and may overwrite, what an earlier one did.
 */
#include "ui/snapshot_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "ui/apply_action.h"
#include "ui/input.h"
#include "ui/item_tables.h"
#include "ui/job_plan.h"
#include "ui/job_thread.h"

namespace bs::ui {

namespace {

// What a linked Double Agent program shows as; the `da` item links none for real.
constexpr std::string_view kScriptDoubleAgent = "Double Agent -- SplinterCell4.exe";

// Gives 0 for whatever is not a plain number that fits T: "+12" is 12, while "", "-5" and "12a"
// are 0, and so is "3000000000" for a 32-bit T. The digit test comes first because from_chars
// would accept a minus sign for a signed type and would stop quietly at the "a".
template <class T>
T parse_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Changes the letters A to Z and leaves other bytes alone, so the result does not depend on the
// locale and UTF-8 sequences stay whole.
std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// `w`: "<row id>:<n>" chooses choice n of that selection row, at most its last.
void choose_row(UiState& state, std::string_view value) {
  const std::size_t colon = value.find(':');
  if (colon == std::string_view::npos) return;
  const auto row = find_selection_row(value.substr(0, colon));
  if (!row) return;
  // Relies on the row having at least one choice; with none, the subtraction would wrap round to a
  // huge number.
  const std::size_t last = selection_rows()[*row].choices.size() - 1;
  const std::uint64_t n = script_number(value.substr(colon + 1));
  // The limit is applied in 64 bits, before the value is narrowed. For a row of three choices 256
  // becomes 2; narrowed first it would have wrapped to 0. A value that is not a number counts as
  // 0, the first choice.
  state.selection[*row] = static_cast<std::uint8_t>(std::min<std::uint64_t>(n, last));
}

// `da-files`: what was found of the linked Double Agent's files, as a list joined by ",":
// "common" and "tex" for Common.lin and CommonTex.lin found, "common-unreadable" and
// "tex-unreadable" for a file there that cannot be read; a file not named is missing.
DoubleAgentFiles script_double_agent_files(std::string_view value) {
  // Tokens are handled in order, so for the same file the later one wins:
  // "common,common-unreadable" ends as unreadable. An unknown token changes nothing.
  DoubleAgentFiles files;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view token = value.substr(0, comma);
    if (token == "common") files.common_lin = DaFileState::found;
    if (token == "tex") files.common_tex_lin = DaFileState::found;
    if (token == "common-unreadable") {
      files.common_lin = DaFileState::unreadable;
      files.common_lin_path = "Common.lin";
    }
    if (token == "tex-unreadable") {
      files.common_tex_lin = DaFileState::unreadable;
      files.common_tex_lin_path = "CommonTex.lin";
    }
    // Needed to end the loop after the last token: npos + 1 wraps to 0, so the line below would
    // remove nothing and the same token would be read for ever.
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return files;
}

// `do`: the job of the window's install or removal, run here and now.
void run_script_job(UiState& state, std::string_view value, const UiServices& services, const JobLauncher& jobs) {
  // Without a game folder there is nothing to work on, and the item does nothing.
  if (!state.game_folder) return;
  JobMode mode{};
  if (value == "install") {
    mode = JobMode::install;
  } else if (value == "remove") {
    mode = JobMode::remove_keep_settings;
  } else if (value == "remove-all") {
    mode = JobMode::remove_everything;
  } else {
    // A misspelt value must not fall through to the removal that takes the settings too.
    return;
  }
  // Set for each of the modes, so an install after a "remove-all" in the same script puts it back
  // to false.
  state.settings_removed = mode == JobMode::remove_everything;
  // The job runs to its end inside this call, so the items that follow, such as `message`, find
  // its result in the state.
  on_job_finished(state, guarded_run(jobs, job_request_of(state), mode), services);
}

// Carries out one item. A key that matches no branch leaves the state and the script as they were,
// without a report.
void apply_item_itself(UiState& state, std::string_view key, std::string_view value, SnapshotScript& script,
                       const UiServices& services, const JobLauncher& jobs) {
  if (key == "w") {
    choose_row(state, value);
  } else if (key == "da") {
    // The files' verdict is written by hand just below, so a check of the real files is dropped
    // first. The same goes for `da-files`.
    drop_double_agent_files_check(state);
    state.double_agent = std::string(kScriptDoubleAgent);
    state.double_agent_files = both_double_agent_files_found();
  } else if (key == "da-files") {
    drop_double_agent_files_check(state);
    // Sets the verdict but links no program. Because `da` marks both files as found, the order
    // counts: "da da-files=common" leaves CommonTex.lin missing, while "da-files=common da" ends
    // with both found.
    state.double_agent_files = script_double_agent_files(value);
  } else if (key == "do") {
    // The job is built from the state, so the verdict on the files has to be there before the job
    // is.
    finish_double_agent_files_check(state, services);
    run_script_job(state, value, services, jobs);
  } else if (key == "size") {
    const std::size_t x = value.find('x');
    if (x == std::string_view::npos) return;
    // Each half is read by itself, and one that is no number becomes 0, which the run then refuses
    // as too small.
    script.width = script_size(value.substr(0, x));
    script.height = script_size(value.substr(x + 1));
  } else if (key == "plan" || key == "remove") {
    // What a click on INSTALL (or UNINSTALL) does; the overlay is painted as it stands once the
    // plan of its job is worked out (below).
    apply_action(state, key == "plan" ? action::kInstall : action::kUninstall, services);
  } else if (key == "message") {
    // The message view of the last result (after a `do`, or of a `status` or `error` text).
    apply_action(state, action::kShowMessage, services);
  } else if (key == "admin") {
    state.needs_admin = true;
  } else if (key == "busy") {
    state.busy = true;
  } else if (key == "closing") {
    // A close request is shown as one made while a job is running, so both flags are set.
    state.busy = true;
    state.close_requested = true;
  } else if (key == "view") {
    // Anything but "green" selects the colour picture.
    state.launcher.preview_green = value == "green";
  } else if (key == "gallery") {
    // Held to the last picture, so the number can be used as an index: with a count of 5,
    // gallery=9 gives 4.
    state.gallery = static_cast<std::size_t>(std::min<std::uint64_t>(script_number(value), kGalleryCount - 1));
  } else if (key == "page") {
    state.settings_page = static_cast<std::size_t>(std::min<std::uint64_t>(script_number(value), kSettingsPageCount - 1));
  } else if (key == "click") {
    apply_action(state, script_number(value), services);
  } else if (key == "error") {
    set_status(state, value, StatusKind::error);
  } else if (key == "status") {
    set_status(state, value, StatusKind::note);
  } else if (key == "hover") {
    // Only noted here, like `focus` and `keys`: the click regions they work on exist after the
    // first paint, which comes once the whole script has been applied. A repeated item replaces
    // the earlier one.
    script.hover = script_number(value);
  } else if (key == "focus") {
    script.focus = script_number(value);
  } else if (key == "keys") {
    script.keys = std::string(value);
  }
}

void apply_item(UiState& state, std::string_view key, std::string_view value, SnapshotScript& script,
                const UiServices& services, const JobLauncher& jobs) {
  apply_item_itself(state, key, value, script, services, jobs);
  // The first paint shows the files of a linked Double Agent as being checked, as the window's
  // first frame does; an overlay opened by the script shows the plan of its job, worked out with
  // their verdict.
  if (key == "plan" || key == "remove" || key == "click") wait_for_job_plan(state, services);
}

// A number of an item whose value must be one: digits with an optional leading "+".
std::optional<std::uint64_t> strict_number(std::string_view text) {
  // Keeps "not a number" apart from 0, which script_number cannot do. A number too large for 64
  // bits is refused as well, not clamped.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Why a number item's value is refused: not a number, or beyond `last`.
std::optional<std::string> number_refusal(std::string_view value, std::uint64_t last, std::string_view what) {
  const auto n = strict_number(value);
  if (!n || *n > last) return fmt::format("it takes {} from 0 to {}", what, last);
  return std::nullopt;
}

// Gives the reason an item is refused, or nothing when it is fine. `has_value` tells "da" from
// "da=": both have an empty value, but the second wrote an equals sign and is refused.
std::optional<std::string> item_refusal(std::string_view key, std::string_view value, bool has_value) {
  if (key == "da" || key == "plan" || key == "remove" || key == "message" || key == "admin" || key == "busy" ||
      key == "closing") {
    if (has_value) return "it takes no value";
    return std::nullopt;
  }
  if (key == "error" || key == "status") return std::nullopt;
  if (key == "w") {
    // Without a colon the whole value is looked up as the row id; the test that follows refuses it
    // either way, so the substr(colon + 1) further down is reached with a real position.
    const std::size_t colon = value.find(':');
    const auto row = find_selection_row(value.substr(0, colon));
    if (colon == std::string_view::npos || !row) return "it takes a selection row and a choice, as w=rifle:2";
    const std::size_t last = selection_rows()[*row].choices.size() - 1;
    return number_refusal(value.substr(colon + 1), last, fmt::format("a choice of {}", value.substr(0, colon)));
  }
  if (key == "da-files") {
    constexpr std::array<std::string_view, 4> kFiles = {"common", "tex", "common-unreadable", "tex-unreadable"};
    if (value.empty()) return std::nullopt;  // none of the files found
    // The limit includes the end of the value, so that a trailing comma is noticed. For "common,"
    // the second round starts at 7, the length, finds an empty name and refuses it. For "tex" the
    // next start would be 4, beyond the length of 3, and the loop ends.
    for (std::size_t from = 0; from <= value.size();) {
      const std::size_t comma = std::min(value.find(',', from), value.size());
      if (std::find(kFiles.begin(), kFiles.end(), value.substr(from, comma - from)) == kFiles.end()) {
        return "it takes common, tex, common-unreadable and tex-unreadable, joined by commas";
      }
      from = comma + 1;
    }
    return std::nullopt;
  }
  if (key == "do") {
    if (value == "install" || value == "remove" || value == "remove-all") return std::nullopt;
    return "it takes install, remove or remove-all";
  }
  if (key == "size") {
    const std::size_t x = value.find('x');
    // Splits at the first "x", so "1920x1040x2" is refused because "1040x2" is no number. How
    // large or small the numbers may be is not judged here.
    if (x == std::string_view::npos || !strict_number(value.substr(0, x)) || !strict_number(value.substr(x + 1))) {
      return "it takes a width and a height, as size=1920x1040";
    }
    return std::nullopt;
  }
  if (key == "view") {
    if (value == "green" || value == "color") return std::nullopt;
    return "it takes green or color";
  }
  if (key == "gallery") return number_refusal(value, kGalleryCount - 1, "a picture");
  if (key == "page") return number_refusal(value, kSettingsPageCount - 1, "a RENDERER page");
  if (key == "click" || key == "hover" || key == "focus") {
    // Checks the form alone; an id that belongs to no region is accepted.
    if (!strict_number(value)) return "it takes an action id";
    return std::nullopt;
  }
  if (key == "keys") {
    // The letters are capitals, so "t" is refused. An empty list passes and presses nothing.
    if (!std::all_of(value.begin(), value.end(), [](char c) { return script_key(c).has_value(); })) {
      return "it takes the key letters T, B, U, D, L, R, E and X";
    }
    return std::nullopt;
  }
  return "there is no such item";
}

}  // namespace

// Stops at the first item it refuses and names that one. Items start at index 2, after the tab and
// the output file.
std::optional<std::string> snapshot_script_refusal(std::span<const std::string> args) {
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view item = args[i];
    // Splits at the first equals sign, so the value may hold more of them: "error=a=b" has the
    // value "a=b". Without one the whole item is the key. apply_snapshot_script has to split in
    // the same way, or it would carry out something other than what was checked.
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    if (auto why = item_refusal(key, value, equals != std::string_view::npos)) {
      return fmt::format("the script item {} is not understood: {}", item, *why);
    }
  }
  return std::nullopt;
}

std::uint64_t script_number(std::string_view text) { return parse_number<std::uint64_t>(text); }

std::int32_t script_size(std::string_view text) { return parse_number<std::int32_t>(text); }

// Any beginning of a tab's name will do, in either case, and the first match in tab order wins. An
// empty argument therefore finds the first tab.
std::optional<std::size_t> find_snapshot_tab(std::string_view argument) {
  const std::string wanted = ascii_lower(argument);
  for (std::size_t tab = 0; tab < kTabCount; ++tab) {
    if (ascii_lower(tab_defs()[tab].name).starts_with(wanted)) return tab;
  }
  return std::nullopt;
}

// Knows capital letters only. T and B are the same key, B with Shift held.
std::optional<ScriptKey> script_key(char letter) {
  switch (letter) {
    case 'T':
      return ScriptKey{key::kTab, false};
    case 'B':
      return ScriptKey{key::kTab, true};
    case 'U':
      return ScriptKey{key::kUp, false};
    case 'D':
      return ScriptKey{key::kDown, false};
    case 'L':
      return ScriptKey{key::kLeft, false};
    case 'R':
      return ScriptKey{key::kRight, false};
    case 'E':
      return ScriptKey{key::kEnter, false};
    case 'X':
      return ScriptKey{key::kEscape, false};
    default:
      return std::nullopt;
  }
}

// True means that the tab was found, not that every item was understood, since unknown items are
// passed over. Callers that want mistakes reported run snapshot_script_refusal first.
bool apply_snapshot_script(UiState& state, std::span<const std::string> args, SnapshotScript& script,
                           const UiServices& services, const JobLauncher& jobs) {
  if (args.empty()) return false;
  const auto tab = find_snapshot_tab(args[0]);
  if (!tab) return false;
  // Before the items, so that they act on the tab that was asked for.
  switch_tab(state, *tab);
  state.animate = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string_view item = args[i];
    const std::size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : item.substr(equals + 1);
    apply_item(state, key, value, script, services, jobs);
  }
  return true;
}

}  // namespace bs::ui
