#include "spindel/spindle_verdict.h"

#include <fmt/format.h>

#include "spindel/install.h"

namespace bs {

SpindleVerdict spindle_verdict(const InstallStatus& status) {
  SpindleVerdict verdict;
  const bool files_here = !status.spindle_files.empty();
  switch (status.manifest) {
    case ManifestState::refused:
      verdict.presence = SpindlePresence::refused_record;
      verdict.line = "Spindle's install manifest cannot be read";
      verdict.badge = "INSTALL MANIFEST UNREADABLE";
      verdict.step = "The status line says what to do with it; until then INSTALL and UNINSTALL change nothing.";
      verdict.attention = true;
      return verdict;
    case ManifestState::none:
      // (A version comes only with a manifest; a status made by hand may carry one without it.)
      if (!files_here || status.installed_version) break;
      verdict.presence = SpindlePresence::without_record;
      verdict.line = "Spindle's files are here without a record";
      verdict.badge = "SPINDLE FILES WITHOUT A RECORD";
      verdict.step =
          "Keep System\\BriscaSpindle: originals may wait in its backup folder. INSTALL once records the spindle's "
          "files, then UNINSTALL takes them out and puts the originals back.";
      verdict.attention = true;
      return verdict;
    case ManifestState::other_game:
      if (!files_here) {
        verdict.presence = SpindlePresence::copied_record;
        verdict.line = "Spindle not installed: copied tool folder";
        verdict.badge = "TOOL FOLDER OF ANOTHER GAME";
        verdict.step =
            "The manifest in System\\BriscaSpindle was written in another game folder and none of the spindle's "
            "files are in this game, so its backups are not proven to be this game's originals; the status line "
            "names the step for them.";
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
  verdict.presence = SpindlePresence::installed;
  verdict.version = version;
  verdict.badge = fmt::format("SPINDLE v{} INSTALLED", version);
  if (version == kToolVersion) {
    verdict.line = fmt::format("Spindle v{} installed", version);
  } else {
    verdict.line = fmt::format("Spindle v{} installed - APPLY brings v{}", version, kToolVersion);
    verdict.attention = true;
  }
  return verdict;
}

std::string_view spindle_presence_text(SpindlePresence presence) {
  switch (presence) {
    case SpindlePresence::installed:
      return "installed";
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

}  // namespace bs
