/*
 * Answers which of the user's two files a catalogue choice is made from, which the build would
 * read, and which of those cannot serve. The first comes from a fixed table, the second widens it
 * by the state of the files found, and the third keeps those that are unusable or lack an object
 * the choice needs.
 */
#include "auswahl/double_agent_needs.h"

#include <array>
#include <cstdint>

#include "auswahl/catalogue.h"
#include "auswahl/double_agent_objects.h"

namespace bs {

namespace {

struct ChoiceFileNeed {
  std::size_t row;
  std::uint8_t choice;
  DaFileSet files;
};

constexpr DaFileSet kDaMeshes{true, false};
constexpr DaFileSet kDaMeshesAndSheets{true, true};

constexpr std::array<ChoiceFileNeed, 10> kChoiceFileNeeds = {{
    {kRowPistol, kWeaponDoubleAgent, kDaMeshes},
    {kRowRifle, kWeaponDoubleAgent, kDaMeshes},
    {kRowKnife, kWeaponDoubleAgent, kDaMeshes},
    {kRowSight, 1, kDaMeshes},      // scope MK2
    {kRowMagazine, 1, kDaMeshes},   // short
    {kRowSilencer, 1, kDaMeshes},   // suppressor
    {kRowRifleSkin, 1, kDaMeshesAndSheets},  // camo
    {kRowRifleSkin, 2, kDaMeshesAndSheets},  // arctic
    {kRowRifleSkin, 3, kDaMeshesAndSheets},  // white
    {kRowGoggles, kWeaponDoubleAgent, kDaMeshesAndSheets},
}};

bool da_file_usable(DaFileState state) { return state == DaFileState::found; }

}  // namespace

DaFileSet double_agent_files_needed(std::size_t row, std::size_t choice) {
  for (const ChoiceFileNeed& need : kChoiceFileNeeds) {
    if (need.row == row && need.choice == choice) return need.files;
  }
  // A pair without an entry, an index out of range included, needs no file.
  return {};
}

DaFileSet usable_double_agent_files(const DoubleAgentFiles& found) {
  return {da_file_usable(found.common_lin), da_file_usable(found.common_tex_lin)};
}

DaFileSet double_agent_files_read(std::size_t row, std::size_t choice, const DoubleAgentFiles& found) {
  DaFileSet read = double_agent_files_needed(row, choice);
  // With an unreadable CommonTex.lin the pistol's {true, false} becomes {true, true}; with a
  // missing one it stays {true, false}, so absence alone does not close a weapon.
  if (read.common_lin && found.common_tex_lin == DaFileState::unreadable) read.common_tex_lin = true;
  return read;
}

DaFileSet missing_double_agent_files(std::size_t row, std::size_t choice, const DoubleAgentFiles& found) {
  const DaFileSet needed = double_agent_files_read(row, choice, found);
  // A found Common.lin that lacks an object the choice is made from is missing for this choice.
  const bool common_lin_unusable =
      !da_file_usable(found.common_lin) || !unread_double_agent_objects(row, choice, found).empty();
  // Masking by need keeps a bad file from closing a choice that does not read it.
  return {needed.common_lin && common_lin_unusable, needed.common_tex_lin && !da_file_usable(found.common_tex_lin)};
}

}  // namespace bs
