#pragma once
// The player's own fixes that the spindle takes the place of: the files of other programs at the
// spindle's places in System (DSOAL's dsound.dll and dsoal-aldrv.dll, an ASI loader as
// dinput8.dll, dsound.dll or d3d9.dll, a d3d9.dll wrapper), each named by the program its version
// resource names, and the .asi plugins that lose their loader with it. This version's spindle hands every call
// to Windows' own DLLs, so while it is installed the game runs without them; the install keeps
// each in the backup folder and the removal puts it back. Worked out by looking only: before an
// install from the files that stand there, while the spindle stands from its backups.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spindel/manifest.h"

namespace bs {

struct DisplacedFix {
  std::string path;     // game-relative: "System\dsound.dll"
  std::string program;  // the name its version resource gives, shown plainly; empty where it has none
  // For the first of the fixes that is an ASI loader (it exports IsUltimateASILoader, or its
  // version resource names an ASI loader), whatever its name, unless another loader stays in
  // System: the .asi plugins in System, System\scripts and System\plugins (the spindle's and
  // Enhanced SCCT's own left out), game-relative, in name order.
  std::vector<std::string> plugins;

  friend bool operator==(const DisplacedFix&, const DisplacedFix&) = default;
};

// The fixes among `replaced` (game-relative paths of the files an install is about to keep in the
// backup folder), named from the files that stand there now.
std::vector<DisplacedFix> fixes_the_install_displaces(const std::filesystem::path& root,
                                                      std::span<const std::string> replaced);

// The fixes the spindle stands in place of: the manifest's replaced entries whose place holds the
// spindle's file (`spindle_here`, manifest paths) while the original waits in the backup folder,
// named from their backups.
std::vector<DisplacedFix> fixes_the_spindle_displaces(const std::filesystem::path& root,
                                                      const InstallManifest& manifest,
                                                      std::span<const std::string> spindle_here);

// The fixes an install that just wrote `manifest` took the place of: every file it lists is the
// spindle's now.
std::vector<DisplacedFix> fixes_the_install_took(const std::filesystem::path& root, const InstallManifest& manifest);

// "System\dsound.dll (calls itself "Ultimate ASI Loader") with the plugins it loads,
// System\scripts\a.asi": the file, the name it gives itself where it has one, set in quotes as
// the file's own, and for the loader its plugins.
std::string displaced_fix_words(const DisplacedFix& fix);

// What an overlay says of the fixes an install is about to take the place of, in the command
// line's words: each named, that the game runs without them while this version of the spindle is
// installed, and that the removal puts them back.
std::string displaced_fixes_plan(std::span<const DisplacedFix> fixes);

// The note of an install that took their place, and of a game where the spindle stands in their
// place (`--status`, START): what the game runs without while the spindle is installed, and how
// to get it back. Nothing without fixes.
std::optional<std::string> displaced_fixes_note(std::span<const DisplacedFix> fixes);

}  // namespace bs
