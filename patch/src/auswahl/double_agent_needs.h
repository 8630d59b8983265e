#pragma once
// Which of the user's Double Agent files each choice of the catalogue is converted from, and
// what is missing for a choice as the files stand. The window closes a choice that misses a
// file; an install can name what it dropped for the same reason.
//
// The Double Agent pistol, rifle and knife, and the Double Agent rifle's scope, short magazine
// and suppressor, are meshes out of Common.lin. The rifle skins and the Double Agent goggles also
// need CommonTex.lin: the skins are its sheets, and the goggles are built from its sheets as much
// as from their mesh. (Without CommonTex.lin the weapons keep the game's sheets; the build goes on.)
// The outfits and everything else come from data of the program, never from the user's files.

#include <cstddef>

#include "auswahl/launcher_settings.h"

namespace bs {

struct DaFileSet {
  bool common_lin = false;
  bool common_tex_lin = false;

  bool any() const { return common_lin || common_tex_lin; }
  friend bool operator==(const DaFileSet&, const DaFileSet&) = default;
};

// The files choice `choice` of catalogue row `row` is converted from; none for a choice that
// reads no file of the user's.
DaFileSet double_agent_files_needed(std::size_t row, std::size_t choice);

// The files the build reads for the choice as the linked Double Agent's files stand: those it is
// converted from, and CommonTex.lin too for every choice made from Common.lin where CommonTex.lin
// is there but unusable: the build reads a CommonTex.lin that is there (the weapons' sheets), and
// one it cannot use ends the build.
DaFileSet double_agent_files_read(std::size_t row, std::size_t choice, const DoubleAgentFiles& found);

// The files that were found and can be read.
DaFileSet usable_double_agent_files(const DoubleAgentFiles& found);

// The files the build reads for the choice (`double_agent_files_read`) that are not there to be
// read (missing or unreadable), Common.lin also where it is found but lacks an object the choice
// is made from (`unread_double_agent_objects`); none when the choice can be built from what was
// found.
DaFileSet missing_double_agent_files(std::size_t row, std::size_t choice, const DoubleAgentFiles& found);

}  // namespace bs
