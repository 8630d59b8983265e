#include "auswahl/double_agent_needs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auswahl/catalogue.h"

namespace bs {
namespace {

// Every choice of the catalogue, row by row, as one letter each: - needs no file of the user's,
// C Common.lin, T CommonTex.lin, B both.
std::vector<std::string> needs_by_row() {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < kSelectionRowCount; ++r) {
    std::string letters;
    for (std::size_t c = 0; c < selection_rows()[r].choices.size(); ++c) {
      const DaFileSet needed = double_agent_files_needed(r, c);
      letters += needed.common_lin ? (needed.common_tex_lin ? 'B' : 'C') : (needed.common_tex_lin ? 'T' : '-');
    }
    rows.push_back(std::string(selection_rows()[r].id) + " " + letters);
  }
  return rows;
}

// The Double Agent weapons and the Double Agent rifle's parts are meshes of Common.lin; its skins
// and the Double Agent goggles need CommonTex.lin as well. The high-detail rifle (built from the
// program's data, though it needs the link) and the outfits read no file of the user's.
TEST(DoubleAgentNeeds, WhatEachChoiceIsMadeFrom) {
  EXPECT_EQ(needs_by_row(),
            (std::vector<std::string>{"pistol --C-",        "rifle --C",           "sight -C",          "magazine -C",
                                      "silencer -C",        "rifle-skin -BBB",     "knife --C",         "sam --",
                                      "outfit-a -------",   "outfit-b -------",    "outfit-c -------",  "outfit-d -------",
                                      "hud --",             "map-images --",       "loading-screens --", "one-outfit --",
                                      "rifle-hd-sight ---", "rifle-hd-magazine --", "rifle-hd-muzzle --",
                                      "rifle-finish -----", "pistol-finish -----", "knife-finish ---", "goggles --B"}));
}

TEST(DoubleAgentNeeds, MissingIsWhatIsNeededAndNotThereToBeRead) {
  using S = DaFileState;
  const DoubleAgentFiles only_meshes{S::found, S::missing, "Common.lin", "", {}};
  const DoubleAgentFiles damaged_meshes{S::unreadable, S::found, "Common.lin", "CommonTex.lin", {}};
  EXPECT_EQ(missing_double_agent_files(kRowKnife, kWeaponDoubleAgent, only_meshes), (DaFileSet{}));
  EXPECT_EQ(missing_double_agent_files(kRowGoggles, kWeaponDoubleAgent, only_meshes), (DaFileSet{false, true}));
  EXPECT_EQ(missing_double_agent_files(kRowRifleSkin, 2, damaged_meshes), (DaFileSet{true, false}));
  EXPECT_EQ(missing_double_agent_files(kRowGoggles, kWeaponDoubleAgent, DoubleAgentFiles{}), (DaFileSet{true, true}));
  EXPECT_FALSE(missing_double_agent_files(kRowHud, 1, DoubleAgentFiles{}).any());
  EXPECT_FALSE(missing_double_agent_files(kRowOutfitB, 3, DoubleAgentFiles{}).any());
}

}  // namespace
}  // namespace bs
