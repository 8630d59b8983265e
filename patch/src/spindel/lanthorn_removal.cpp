#include "spindel/lanthorn_removal.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "fileio/io_reason.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "platform/platform.h"
#include "report/reader_detail.h"
#include "sha256/sha256.h"
#include "spindel/file_ops.h"
#include "spindel/lanthorn_links.h"
#include "spindel/manifest.h"
#include "text/sentence.h"
#include "text/spoken_list.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Room for the rewritten container beside the old one, beyond the container's own size.
constexpr std::uint64_t kRestoreExtraSpace = 67'108'864;

constexpr std::string_view kCouldNotRestore = "The older install could not be restored: ";
constexpr std::string_view kNothingChanged = "Nothing was changed.";
constexpr std::string_view kPartWay =
    "The undo stopped part-way: what it did so far stays done, and the rest of SCCT Lanthorn's files are still "
    "there.";
// What the user runs again once a step is mended: the job that undoes the older tool's traces,
// an install (--install or INSTALL) or the window's removal (UNINSTALL).
std::string_view again(LanthornPurpose purpose) {
  return purpose == LanthornPurpose::removal ? "UNINSTALL again" : "install again";
}

// After Steam has put the original container back, the undo finds nothing to put back and
// removes the older tool's backups and patch records unused.
std::string verify_then(LanthornPurpose purpose) {
  return fmt::format("Verify the game files in Steam (this puts the original System\\dynamic-pc.umd back), then {}: "
                     "SCCT Lanthorn's backups are then removed unused.",
                     again(purpose));
}

BuildFailure fail(std::string message) { return BuildFailure{std::move(message)}; }

// The cause of a refused file operation in the installer's words.
std::string reason(std::error_code error) { return io_reason_text(error, platform::io_error_text(error)); }

// What the user can do about it. A container that cannot be replaced is nearly always held open
// by another program; Windows then refuses the rename with "access denied".
std::string remedy(std::error_code error, LanthornPurpose purpose) {
  switch (io_reason(error)) {
    case IoReason::access_denied:
    case IoReason::in_use:
      return fmt::format("Close the program that holds the game's files (the game itself, or Steam while it verifies "
                         "or updates the game), then {}.",
                         again(purpose));
    case IoReason::disk_full:
      return fmt::format("Free some space on that drive, then {}.", again(purpose));
    case IoReason::name_taken:
    case IoReason::other:
      break;
  }
  return purpose == LanthornPurpose::removal ? "UNINSTALL again once that is mended." : "Install again once that is mended.";
}

std::string_view done_to(UndoFailure::Action action) {
  switch (action) {
    case UndoFailure::Action::read:
      return "read";
    case UndoFailure::Action::write:
      return "written";
    case UndoFailure::Action::replace:
      return "replaced";
    case UndoFailure::Action::remove:
      return "deleted";
    case UndoFailure::Action::rename:
      return "renamed back";
  }
  return "changed";
}

// The message for an undo step that stopped; `changed` says whether the game had been changed
// before it stopped.
std::string failure_message(const UndoFailure& failure, bool changed, LanthornPurpose purpose) {
  const std::string_view state = changed ? kPartWay : kNothingChanged;
  const std::string file = path_to_utf8(failure.file);
  switch (failure.kind) {
    case UndoFailure::Kind::file:
      return fmt::format("{}{} could not be {} ({}). {} {}", kCouldNotRestore, file, done_to(failure.action),
                         reason(failure.error), state, remedy(failure.error, purpose));
    case UndoFailure::Kind::unusable:
      return fmt::format("{}{} cannot be used as it is ({}). {} {}", kCouldNotRestore, file,
                         english_detail(failure.text), state, verify_then(purpose));
    case UndoFailure::Kind::unchecked:
      return fmt::format(
          "{}the restored container {} did not read back as written ({}) and was deleted again. {} {}; if this "
          "happens again, check the drive for errors.",
          kCouldNotRestore, file, english_detail(failure.text), state,
          purpose == LanthornPurpose::removal ? "UNINSTALL again" : "Install again");
    case UndoFailure::Kind::not_original: {
      std::vector<std::string> names = failure.traces;
      if (failure.hidden_entry) names.emplace_back("the hidden entry Ingredients_Obz.usx");
      return fmt::format(
          "{}with {} put back, System\\dynamic-pc.umd would not be the known original of game version 1.05: one of "
          "them does not hold the original bytes, or the container was changed since. {} {}",
          kCouldNotRestore, spoken_list(names),
          changed ? kPartWay : "Nothing was changed; every file of SCCT Lanthorn is still there.", verify_then(purpose));
    }
    case UndoFailure::Kind::changed_meanwhile:
      return fmt::format(
          "{}{} was changed by another program while it was being restored{}. {} Close the program that writes to "
          "the game's files (Steam while it verifies or updates the game), then {}.",
          kCouldNotRestore, file, changed ? "" : ", so nothing was swapped in",
          changed ? kPartWay : "Nothing was changed; every backup of SCCT Lanthorn is still there.", again(purpose));
    case UndoFailure::Kind::other:
      break;
  }
  // The undo's own texts are German; the player reads them in English.
  const std::string why = english_detail(failure.text);
  if (changed) return fmt::format("{}{} {}", kCouldNotRestore, closed_sentence(why), kPartWay);
  return fmt::format("{}{}", kCouldNotRestore, why);
}

// Whether the undo stopped before it changed anything because the container would not come out
// as the known original: another release's container, or backups that are damaged. The spindle
// goes in all the same; only the container and the content built on it wait.
bool container_refused(const UndoFailure& failure, bool changed) {
  return !changed && (failure.kind == UndoFailure::Kind::not_original || failure.kind == UndoFailure::Kind::unusable);
}

// The note of an install or removal that leaves the older tool's traces in place: which files
// stay, why, what that means for the job, and how they can be taken out, on the Steam release
// and by hand on any other. Its words hold before the job as after it.
std::string traces_kept_note(const GameFolder& game, const UndoFailure& failure, LanthornPurpose purpose) {
  const std::vector<std::string> leftovers = list_container_leftovers(game.system);
  const std::vector<std::string> names = game_relative_traces(game, leftovers);
  const std::string why =
      failure.kind == UndoFailure::Kind::unusable
          ? fmt::format("{} cannot be used as it is ({})", path_to_utf8(failure.file), english_detail(failure.text))
          : std::string(
                "with them put back, System\\dynamic-pc.umd would not be the known original of game version "
                "1.05 (the Steam release)");
  const std::string steps = lanthorn_steps_by_hand(game, leftovers, failure.hidden_entry);
  const bool removal = purpose == LanthornPurpose::removal;
  return fmt::format(
      "SCCT Lanthorn's files stay in place ({}): {}, so System\\dynamic-pc.umd is not changed{}. On the Steam "
      "release, verify the game files in Steam (this puts the original System\\dynamic-pc.umd back), then {} again: "
      "SCCT Lanthorn's backups are then removed unused. On another release, take SCCT Lanthorn out by hand: {}.",
      fmt::join(names, ", "), why,
      removal ? "; the removal leaves them"
              : " and no content is built on this container. The spindle does not depend on that file",
      removal ? "UNINSTALL" : "install", steps);
}

// What the older tool's undo leaves of a container that is not the known original: for an
// install, that no content is built on it and what to do; for a removal, that it stays as it is.
std::string container_not_original_note(const GameFolder& game, const ContentBuildServices& services,
                                        LanthornPurpose purpose) {
  if (purpose == LanthornPurpose::removal) {
    return "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam release); the removal "
           "leaves it as it is.";
  }
  return not_original_note(services.game_store ? services.game_store(game.root) : std::nullopt);
}

}  // namespace

namespace {

// What stands of the older tool's loose file, by the one rule the undo and the leftover list
// tell it by: the loose Ingredients_Obj.usx is the older tool's only while its marker lies in
// System; otherwise it may be the game's own.
LooseFileTrace loose_trace(const GameFolder& game, const std::vector<std::string>& leftovers) {
  const bool marker = std::ranges::find(leftovers, "scct-torvel.txt") != leftovers.end();
  return loose_file_trace(game.root / "Data" / "StaticMeshes", marker);
}

bool loose_file_is_trace(const GameFolder& game, const std::vector<std::string>& leftovers) {
  return loose_trace(game, leftovers) == LooseFileTrace::marked;
}

}  // namespace

std::vector<std::string> game_relative_traces(const GameFolder& game, const std::vector<std::string>& leftovers) {
  std::vector<std::string> names;
  for (const std::string& name : leftovers) {
    names.push_back(name.starts_with("Data\\") ? name : fmt::format("System\\{}", name));
  }
  if (loose_file_is_trace(game, leftovers)) names.emplace_back("Data\\StaticMeshes\\Ingredients_Obj.usx");
  return names;
}

std::string lanthorn_steps_by_hand(const GameFolder& game, const std::vector<std::string>& leftovers,
                                   bool hidden_entry) {
  // The container's own entries come back only with the game's own container, the
  // earlier loose file goes back over the older tool's, and the rest is deleted.
  std::vector<std::string> steps;
  const bool container_traces = hidden_entry || std::ranges::any_of(leftovers, [](const std::string& name) {
                                  return name.ends_with(".original") || name.ends_with(".bak");
                                });
  if (container_traces) {
    steps.emplace_back(
        "put the game's own System\\dynamic-pc.umd back from its installer or its store's repair (the .original "
        "backups and .bak records hold pieces of that file, not files of their own)");
  }
  const fs::path earlier = fs::path(game.ingredients_obj) += ".vorher";
  if (loose_trace(game, leftovers) == LooseFileTrace::undecided) {
    steps.emplace_back(
        "of Data\\StaticMeshes\\Ingredients_Obj.usx and Ingredients_Obj.usx.vorher beside it, keep the game's own "
        "as Ingredients_Obj.usx and delete the other");
  } else if (platform::entry_exists(earlier)) {
    steps.emplace_back(
        "move Data\\StaticMeshes\\Ingredients_Obj.usx.vorher over Data\\StaticMeshes\\Ingredients_Obj.usx");
  } else if (loose_file_is_trace(game, leftovers)) {
    steps.emplace_back("delete Data\\StaticMeshes\\Ingredients_Obj.usx");
  }
  std::vector<std::string> to_delete;
  for (const std::string& name : leftovers) {
    if (!name.starts_with("Data\\")) to_delete.push_back(fmt::format("System\\{}", name));
  }
  if (!to_delete.empty()) steps.push_back(fmt::format("then delete {}", spoken_list(to_delete)));
  return fmt::format("{}", fmt::join(steps, "; "));
}

namespace {

// Why the undo left `remaining` (names as `list_container_leftovers` gives them) and what the user
// does about it.
std::string why_left(const GameFolder& game, const std::vector<std::string>& remaining, LanthornPurpose purpose) {
  bool undecided = false;
  for (const std::string& name : remaining) {
    if (name.starts_with("Data\\") && platform::entry_exists(game.root / "Data" / "StaticMeshes" / "Ingredients_Obj.usx")) {
      undecided = true;
    }
  }
  // A link that came while the undo ran: named with the step that keeps what it leads to.
  std::string why;
  for (const std::string& step : lanthorn_link_steps(game)) why += step + " ";
  if (undecided) {
    why += "Data\\StaticMeshes\\Ingredients_Obj.usx stands beside Ingredients_Obj.usx.vorher without the older tool's "
           "marker, so which of the two is the game's own cannot be told: keep the game's own as Ingredients_Obj.usx "
           "and delete the other. ";
  }
  if (why.empty()) why = "Something the tool cannot see may stand in their way (under Wine a broken link): remove them by hand. ";
  return fmt::format("{}Then {}.", why, again(purpose));
}

// A sentence (ending in a blank) for a marker of the older tool that names the game at another
// place: the game was moved or copied after the older tool ran. Empty when the marker names this
// game, also where the game is reached through a link and the two names lead to one folder.
std::string moved_marker_note(const GameFolder& game, FileOps& files) {
  const auto bytes = files.read_file(game.system / "scct-torvel.txt");
  if (!bytes) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto target = torvel_marker_target(text);
  if (!target || is_torvel_marker(text, build_game_of(game))) return {};
  const fs::path named_folder = path_from_utf8(*target).parent_path();
  const auto named = platform::final_path(named_folder);
  const auto here = platform::final_path(game.root / "Data" / "StaticMeshes");
  if (named && here && iequals_ascii(*named, *here)) return {};
  return fmt::format("The older tool's marker names {}: the game was there when SCCT Lanthorn ran and has been moved "
                     "or copied since; its traces in this folder are undone all the same. ",
                     *target);
}

// The checks that can stop the undo, made before it changes anything.
std::expected<void, BuildFailure> refusal_before_undo(const GameFolder& game, const ContentBuildServices& services,
                                                      FileOps& files, LanthornPurpose purpose) {
  // Nothing is done through a link: one in the undo's way is named with the step that keeps every
  // file before anything else is looked at (a linked marker would otherwise pass for somebody
  // else's file).
  if (auto linked = lanthorn_link_refusal(game, again(purpose))) return std::unexpected(fail(std::move(*linked)));
  // A marker with another text is somebody else's file: it is no trace to act on, and the
  // loose file it would vouch for may be the game's own.
  if (has_foreign_marker(build_game_of(game), files)) {
    return std::unexpected(fail(fmt::format(
        "{} is not the marker SCCT Lanthorn writes for this game, so it is not taken for a trace of the older tool. "
        "Nothing was changed; move that file away and try again.",
        path_to_utf8(game.system / "scct-torvel.txt"))));
  }
  // The undo keeps the loose file the spindle's manifest lists: a manifest it cannot read stops it
  // here, before the container is rewritten, not on its last step.
  if (auto manifest = load_install_manifest(game.root, files); !manifest) {
    return std::unexpected(fail(std::move(manifest.error())));
  }
  if (services.has_container_backups(game.system)) {
    // The rewritten container is about as large as the original; where its size is not known,
    // the container's present size stands for it (a file that cannot be measured fails the
    // restore's own read of it).
    std::optional<std::uint64_t> original_size = services.original_umd ? services.original_umd->size : std::nullopt;
    if (!original_size) {
      std::error_code ec;
      const std::uintmax_t present = fs::file_size(game.container, ec);
      original_size = ec ? 0 : present;
    }
    if (auto space = services.check_free_space(game.system, *original_size + kRestoreExtraSpace,
                                               "to restore the original game file");
        !space) {
      return std::unexpected(fail(fmt::format("{} Nothing was changed; free some space on the drive of {}, then {}.",
                                              space.error(), path_to_utf8(game.system), again(purpose))));
    }
  }
  return {};
}

}  // namespace

std::expected<void, BuildFailure> check_lanthorn_removal(const fs::path& game_path,
                                                         const ContentBuildServices& services) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(not_a_game_folder_message(game_path)));
  if (is_game_running(game->root)) return std::unexpected(BuildFailure{});
  if (services.list_leftovers(game->system).empty()) return {};
  GameOps game_ops(ops_of(services), game->root);
  return refusal_before_undo(*game, services, game_ops.get(), LanthornPurpose::install);
}

std::string failed_after_undo(std::string_view message, const LanthornRemoval& removal) {
  return fmt::format("{} Done before that, and it stays done: {}", message, removal.note);
}

namespace {

// The name of each trace the undo found, for the notes.
// The traces by name, with the older tool's loose file where the undo takes it out (and puts the
// file it replaced back in its place), which the names of `found` leave out. Told before the undo.
std::string found_names(const GameFolder& game, const std::vector<std::string>& found) {
  std::string names = fmt::format("{}", fmt::join(found, ", "));
  if (loose_trace(game, found) == LooseFileTrace::marked) {
    names += platform::entry_exists(fs::path(game.ingredients_obj) += ".vorher")
                 ? ", Data\\StaticMeshes\\Ingredients_Obj.usx, replaced by the Ingredients_Obj.usx.vorher beside it"
                 : ", Data\\StaticMeshes\\Ingredients_Obj.usx";
  }
  return names;
}

}  // namespace

std::expected<LanthornRemoval, BuildFailure> remove_lanthorn_install(const fs::path& game_path,
                                                                     const ContentBuildServices& services,
                                                                     LanthornPurpose purpose) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(not_a_game_folder_message(game_path)));
  if (is_game_running(game->root)) return std::unexpected(BuildFailure{});

  const std::vector<std::string> found = services.list_leftovers(game->system);
  if (found.empty()) return LanthornRemoval("No older SCCT Lanthorn install was found; there was nothing to restore.");
  GameOps game_ops(ops_of(services), game->root);
  FileOps& files = game_ops.get();
  if (auto refused = refusal_before_undo(*game, services, files, purpose); !refused) return std::unexpected(refused.error());

  const std::string moved = moved_marker_note(*game, files);
  const std::string named = found_names(*game, found);

  // Whether the game was changed before a step stopped: the rebuild reports nothing when it
  // changed nothing, the patch records' step only its closing line.
  bool changed = false;
  const std::array<const ContentBuildServices::UndoStep*, 3> steps = {
      &services.undo_container_rebuild, &services.undo_fast_path_patch, &services.restore_delivery_state};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    auto done = (*steps[i])(*game, services.original_umd);
    if (!done && container_refused(done.error(), changed || done.error().changed)) {
      return LanthornRemoval(traces_kept_note(*game, done.error(), purpose), true);
    }
    if (!done) return std::unexpected(fail(failure_message(done.error(), changed || done.error().changed, purpose)));
    changed = changed || done->size() > (i == 0 ? 0u : 1u);
  }
  if (platform::entry_exists(game->system / "dynamic-pc.umd.neu")) {
    (void)files.remove_file(game->system / "dynamic-pc.umd.neu");
  }

  const std::vector<std::string> remaining = services.list_leftovers(game->system);
  if (!remaining.empty()) {
    return std::unexpected(fail(fmt::format("The older install was restored only in part; these files are still there: "
                                            "{}. {}",
                                            fmt::join(remaining, ", "), why_left(*game, remaining, purpose))));
  }
  // The undo changes the container only towards the original, so a container that is not the
  // original now had no change of the older tool left to undo: the traces are gone all the same,
  // and the install goes on without content.
  const auto original = is_original_umd(game->container, services.original_umd);
  if (!original) {
    return LanthornRemoval(fmt::format("{}The older SCCT Lanthorn install was removed ({}). {}{}", moved,
                                       named, original.error(),
                                       purpose == LanthornPurpose::removal
                                           ? ""
                                           : " No content is built on this container; the spindle does not depend on "
                                             "that file."),
                           true);
  }
  if (!*original) {
    return LanthornRemoval(fmt::format("{}The older SCCT Lanthorn install was removed ({}). {}", moved,
                                       named, container_not_original_note(*game, services, purpose)),
                           true);
  }
  return LanthornRemoval(fmt::format("{}The older SCCT Lanthorn install was removed ({}); dynamic-pc.umd is the "
                                     "original again.",
                                     moved, named));
}

LanthornOutlook lanthorn_outlook(const fs::path& game_path, const ContentBuildServices& services,
                                 LanthornPurpose purpose) {
  const auto game = locate_game_folder(game_path);
  if (!game) return {};
  const std::vector<std::string> found = services.list_leftovers(game->system);
  if (found.empty()) return {};
  LanthornOutlook outlook;
  GameOps game_ops(ops_of(services), game->root);
  FileOps& files = game_ops.get();
  if (auto refused = refusal_before_undo(*game, services, files, purpose); !refused) {
    outlook.refusal = error_text_or_running(refused.error());
    return outlook;
  }
  if (!services.undo_outcome) return outlook;
  const std::string moved = moved_marker_note(*game, files);
  const std::string_view when = purpose == LanthornPurpose::removal ? "as well" : "first";
  const auto outcome = services.undo_outcome(*game, services.original_umd);
  if (!outcome && container_refused(outcome.error(), false)) {
    // The traces stay: the job says so in these words.
    outlook.said = traces_kept_note(*game, outcome.error(), purpose);
    if (purpose == LanthornPurpose::install) outlook.no_content = outlook.said;
  } else if (!outcome) {
    outlook.refusal = failure_message(outcome.error(), false, purpose);
  } else if (*outcome) {
    outlook.said = fmt::format("{}An older SCCT Lanthorn install is in this game ({}): it is removed {}, and "
                               "dynamic-pc.umd is the original afterwards.",
                               moved, found_names(*game, found), when);
  } else {
    outlook.said = fmt::format("{}An older SCCT Lanthorn install is in this game ({}): it is removed {}.", moved,
                               found_names(*game, found), when);
    std::string container = container_not_original_note(*game, services, purpose);
    if (purpose == LanthornPurpose::install) {
      outlook.no_content = std::move(container);
    } else {
      outlook.said = fmt::format("{} {}", *outlook.said, container);
    }
  }
  return outlook;
}

}  // namespace bs
