#include "spindel/spindle_verdict.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "spindel/install.h"
#include "spindel/manifest.h"
#include "text/sentence.h"

namespace bs {

namespace {

bool among(const std::vector<std::string>& paths, const std::string& path) {
  return std::ranges::any_of(paths, [&](const std::string& p) { return same_entry(p, path); });
}

// Whether Enhanced SCCT's install or removal changed the spindle's places since the install: its
// loader took a listed place, or went. APPLY makes both work there, whatever stands at the place.
bool enhanced_changed_places(const InstallStatus& status) {
  const auto mode = static_cast<LoaderMode>(status.loader_mode);
  return mode == LoaderMode::displaced || mode == LoaderMode::overwritten || mode == LoaderMode::removed;
}

// What stands where the file the install replaced is back over the spindle's (the game's own, or
// the player's fix such as DSOAL, named by its program), and what each step then does:
// the install writes the spindle's file over it again (the backup holds the original), the
// removal leaves it and deletes a backup that is a copy of it. Empty where there is none.
std::string original_back_step(const SpindleVerdict& verdict, const VerdictWords& words) {
  std::string step;
  for (std::size_t i = 0; i < verdict.original_back.size(); ++i) {
    const std::string& path = verdict.original_back[i];
    const std::string back =
        original_back_words(path, i < verdict.original_back_programs.size() ? verdict.original_back_programs[i] : "");
    if (!step.empty()) step += " ";
    if (among(verdict.original_back_copies, path)) {
      step += fmt::format("{}, and the backup is a copy of it. {} to put the spindle's file there again, or {}: it "
                          "removes the copy and leaves that file.",
                          back, capitalised(words.apply), words.uninstall);
    } else {
      step += fmt::format("{}. {} to put the spindle's file there again, or {}: it leaves that file.", back,
                          capitalised(words.apply), words.uninstall);
    }
  }
  return step;
}

// What the removal does where the backup of an original is lost or holds the player's file; empty
// where there is none.
std::string backup_step(const SpindleVerdict& verdict, const VerdictWords& words) {
  std::string step;
  if (!verdict.backup_lost.empty()) {
    const bool one = verdict.backup_lost.size() == 1;
    step = fmt::format("{}: the backup of the file the spindle replaced {} gone, so a removal ({}) takes out the "
                       "spindle's file but cannot put back what was there before; {} what brings it back.",
                       fmt::join(verdict.backup_lost, ", "), one ? "is" : "are", words.uninstall, words.notes_say);
  }
  if (!verdict.backup_changed.empty()) {
    const bool one = verdict.backup_changed.size() == 1;
    step += fmt::format("{}{}: the backup holds another file than the one the install kept, yours; a removal ({}) "
                        "puts {} at {} place in the game.",
                        step.empty() ? "" : " ", fmt::join(verdict.backup_changed, ", "), words.uninstall,
                        one ? "it" : "each", one ? "its" : "its own");
  }
  return step;
}

// The step for a spindle whose manifest lists files that are not the spindle's in the game.
std::string incomplete_step(const InstallStatus& status, const SpindleVerdict& verdict, const VerdictWords& words) {
  if (enhanced_changed_places(status)) {
    return fmt::format("Enhanced SCCT's files stand at the spindle's places since the install: {} to make both work.",
                       words.apply);
  }
  const std::string back = original_back_step(verdict, words);
  const auto with_back = [&](std::string step) {
    if (back.empty()) return step;
    return step.empty() ? back : fmt::format("{} {}", step, back);
  };
  std::vector<std::string> files;
  std::ranges::copy_if(verdict.taken, std::back_inserter(files), [&](const std::string& path) {
    return !among(verdict.blocked, path) && !among(verdict.mixed_up, path);
  });
  if (!files.empty() || !verdict.blocked.empty() || !verdict.mixed_up.empty()) {
    std::string step;
    if (!files.empty()) {
      const bool one = files.size() == 1;
      step = fmt::format(
          "{} {} another program's file, put there since the install. To use the spindle, move {} out of the game "
          "folder (keep {} if that program needs {}), then {}; a removal ({}) leaves {} in place.",
          fmt::join(files, ", "), one ? "holds" : "hold", one ? "it" : "them", one ? "it" : "them",
          one ? "it" : "them", words.apply, words.uninstall, one ? "it" : "them");
    }
    if (!verdict.blocked.empty()) {
      // No install writes over a folder or a link, and no removal takes one out.
      const bool one = verdict.blocked.size() == 1;
      step += fmt::format("{}{} {} a folder or a link where the spindle's file belongs: move {} out of the game "
                          "folder, then {}.",
                          step.empty() ? "" : " ", fmt::join(verdict.blocked, ", "), one ? "is" : "are",
                          one ? "it" : "them", words.apply);
    }
    if (!verdict.mixed_up.empty()) {
      // The install writes over the spindle's own files: APPLY alone puts each in its place.
      const bool one = verdict.mixed_up.size() == 1;
      step += fmt::format("{}{} {} another of the spindle's files than {} own: {} to write the right {}.",
                          step.empty() ? "" : " ", fmt::join(verdict.mixed_up, ", "), one ? "holds" : "hold",
                          one ? "its" : "their", words.apply, one ? "one" : "ones");
    }
    return with_back(std::move(step));
  }
  if (verdict.missing.empty()) {
    if (!back.empty()) return back;
    return fmt::format("None of the spindle's files is here, and the install manifest lists none: {} to write them "
                       "again, or {} to take out the rest.",
                       words.apply, words.uninstall);
  }
  return with_back(fmt::format("{} {} not in the game any more: {} to write the spindle's files again, or {} to take "
                               "out the rest.",
                               fmt::join(verdict.missing, ", "), verdict.missing.size() == 1 ? "is" : "are",
                               words.apply, words.uninstall));
}

// The step where a removal stopped short and left some of the spindle's files with their record.
std::string partly_removed_step(const std::vector<std::string>& left, const VerdictWords& words) {
  const bool one = left.size() == 1;
  return fmt::format("A removal stopped short here: {} {} left, the rest of the spindle is out. {} again: it names "
                     "what keeps {} there and finishes the removal once that is dealt with.",
                     fmt::join(left, ", "), one ? "is" : "are", capitalised(words.uninstall), one ? "it" : "them");
}

// The step where the spindle stands under a record that nothing proves this game's: what the
// removal does, and why the install changes nothing.
std::string record_not_proven_step(const VerdictWords& words) {
  return fmt::format(
      "Nothing proves that the install manifest was written in this game folder (it may be a copy of another), so the "
      "backups are not proven to be this game's originals: a removal ({}) takes out the spindle's files, but for each "
      "one that replaced a file it first asks whether this folder was moved or copied whole, and an install ({}) "
      "changes nothing until then; {} why.",
      words.uninstall, words.apply, words.notes_say);
}

}  // namespace

SpindleVerdict spindle_verdict(const InstallStatus& status, const VerdictWords& words) {
  SpindleVerdict verdict;
  verdict.install = words.install;
  const bool files_here = !status.spindle_files.empty();
  switch (status.manifest) {
    case ManifestState::refused:
      verdict.presence = SpindlePresence::refused_record;
      verdict.line = "Spindle's install manifest cannot be read";
      verdict.badge = "INSTALL MANIFEST UNREADABLE";
      verdict.step = fmt::format("{} what to do with it; until then {} and {} change nothing.",
                                 capitalised(words.notes_say), words.install, words.uninstall);
      verdict.attention = true;
      return verdict;
    case ManifestState::none:
      // (A version comes only with a manifest; a status made by hand may carry one without it.)
      if (!files_here || status.installed_version) break;
      verdict.presence = SpindlePresence::without_record;
      verdict.line = "Spindle's files are here without a record";
      verdict.badge = "SPINDLE FILES WITHOUT A RECORD";
      // Without the tool folder no original waits in a backup: the notes say what was lost with it.
      verdict.step = status.tool_folder
                         ? fmt::format("Keep System\\BriscaSpindle: originals may wait in its backup folder. {} once to "
                                       "record the spindle's files, then {} to take them out and put the originals back.",
                                       capitalised(words.install), words.uninstall)
                         : fmt::format("System\\BriscaSpindle is not here, so no original waits in its backup folder. {} "
                                       "once to record the spindle's files, then {} to take them out; {} what brings "
                                       "back the game's own files they replaced.",
                                       capitalised(words.install), words.uninstall, words.notes_say);
      verdict.attention = true;
      return verdict;
    case ManifestState::other_game:
      if (!files_here) {
        verdict.presence = SpindlePresence::copied_record;
        verdict.line = "Spindle not installed: copied tool folder";
        verdict.badge = "TOOL FOLDER OF ANOTHER GAME";
        verdict.step = fmt::format(
            "The manifest in System\\BriscaSpindle was written in another game folder and none of the spindle's "
            "files are in this game, so its backups are not proven to be this game's originals; {} what to do with "
            "them.",
            words.notes_say);
        verdict.attention = true;
        return verdict;
      }
      break;
    case ManifestState::this_game:
      break;
  }
  // A manifest without a version counts as no install, as the install itself takes it.
  if (!status.installed_version) {
    verdict.line = "Spindle not installed";
    verdict.badge = "SPINDLE NOT INSTALLED";
    return verdict;
  }
  const std::string& version = *status.installed_version;
  verdict.install = words.apply;
  // Whole only while every file the manifest lists stands as the spindle's.
  for (const std::string& listed : status.listed_files) {
    if (among(status.listed_mixed_up, listed)) {
      verdict.mixed_up.push_back(listed);
      verdict.taken.push_back(listed);
      continue;
    }
    if (among(status.spindle_files, listed)) continue;
    if (const auto back = std::ranges::find_if(status.listed_original_back,
                                               [&](const std::string& p) { return same_entry(p, listed); });
        back != status.listed_original_back.end()) {
      verdict.original_back.push_back(listed);
      const auto at = static_cast<std::size_t>(back - status.listed_original_back.begin());
      verdict.original_back_programs.push_back(at < status.original_back_programs.size() ? status.original_back_programs[at]
                                                                                         : std::string());
      if (among(status.original_back_copies, listed)) verdict.original_back_copies.push_back(listed);
      continue;
    }
    if (among(status.listed_blocked, listed)) verdict.blocked.push_back(listed);
    (among(status.listed_taken, listed) || among(status.listed_blocked, listed) ? verdict.taken : verdict.missing)
        .push_back(listed);
  }
  verdict.backup_lost = status.listed_backup_lost;
  verdict.backup_changed = status.listed_backup_changed;
  const std::string backups = backup_step(verdict, words);
  // A manifest that lists none of the spindle's files while none is here (a removal that stopped
  // short once it had put every original back) is no spindle either.
  if (!verdict.taken.empty() || !verdict.missing.empty() || !verdict.original_back.empty() ||
      (status.listed_files.empty() && !files_here)) {
    verdict.presence = SpindlePresence::incomplete;
    const std::size_t here = status.listed_files.size() - verdict.taken.size() - verdict.missing.size() -
                             verdict.original_back.size();
    verdict.line = here == 0 ? fmt::format("Spindle v{}: none of its files are here", version)
                             : fmt::format("Spindle v{} incomplete: {} of {} files here", version, here,
                                           status.listed_files.size());
    verdict.badge = fmt::format("SPINDLE v{} INCOMPLETE", version);
    verdict.step = incomplete_step(status, verdict, words);
    if (!backups.empty()) verdict.step = fmt::format("{} {}", *verdict.step, backups);
    verdict.attention = true;
    return verdict;
  }
  if (status.partly_removed) {
    verdict.presence = SpindlePresence::incomplete;
    verdict.partly_removed = true;
    verdict.line = fmt::format("Spindle v{} partly removed: {} file{} left", version, status.listed_files.size(),
                               status.listed_files.size() == 1 ? "" : "s");
    verdict.badge = fmt::format("SPINDLE v{} PARTLY REMOVED", version);
    verdict.step = partly_removed_step(status.listed_files, words);
    verdict.attention = true;
    return verdict;
  }
  verdict.presence = SpindlePresence::installed;
  verdict.version = version;
  verdict.badge = fmt::format("SPINDLE v{} INSTALLED", version);
  if (status.manifest == ManifestState::other_game) {
    verdict.record_not_proven = true;
    verdict.line = fmt::format("Spindle v{} installed, record not proven", version);
    verdict.step = record_not_proven_step(words);
    verdict.attention = true;
    return verdict;
  }
  if (version == kToolVersion) {
    verdict.line = fmt::format("Spindle v{} installed", version);
  } else {
    verdict.line = fmt::format("Spindle v{} installed - APPLY brings v{}", version, kToolVersion);
    verdict.attention = true;
  }
  if (!backups.empty()) {
    verdict.step = backups;
    verdict.attention = true;
  }
  return verdict;
}

std::string_view spindle_presence_text(SpindlePresence presence) {
  switch (presence) {
    case SpindlePresence::installed:
      return "installed";
    case SpindlePresence::incomplete:
      return "incomplete";
    case SpindlePresence::without_record:
      return "without_record";
    case SpindlePresence::copied_record:
      return "copied_record";
    case SpindlePresence::refused_record:
      return "refused_record";
    case SpindlePresence::not_installed:
      break;
  }
  return "not_installed";
}

bool spindle_recorded(SpindlePresence presence) {
  return presence == SpindlePresence::installed || presence == SpindlePresence::incomplete;
}

}  // namespace bs
