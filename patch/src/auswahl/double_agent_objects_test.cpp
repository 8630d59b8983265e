#include "auswahl/double_agent_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "auswahl/catalogue.h"
#include "auswahl/double_agent_needs.h"

namespace bs {
namespace {

// Both files found, Common.lin lacking `object` (with the build's text for it).
DoubleAgentFiles common_lin_lacking(std::string object) {
  DoubleAgentFiles files = both_double_agent_files_found();
  files.common_lin_path = "D:\\DA\\Common.lin";
  files.common_lin_faults = {{std::move(object), "the object is not in the package"}};
  return files;
}

// The rows that hold a Double Agent choice, each choice as one letter: x closed for the files as
// found, . open.
std::vector<std::string> closed_by_row(const DoubleAgentFiles& files) {
  std::vector<std::string> rows;
  for (const std::size_t r : {kRowPistol, kRowRifle, kRowSight, kRowMagazine, kRowSilencer, kRowRifleSkin, kRowKnife,
                              kRowGoggles}) {
    std::string letters;
    for (std::size_t c = 0; c < selection_rows()[r].choices.size(); ++c) {
      letters += missing_double_agent_files(r, c, files).any() ? 'x' : '.';
    }
    rows.push_back(std::string(selection_rows()[r].id) + " " + letters);
  }
  return rows;
}

// Each choice is closed by the objects it is built from and by no other: the pistol by its own
// parts, the rifle and its options by the rifle's parts as that option builds it (the scope in
// the sight slot takes the reflex sight's place), the knife by its blade, the goggles by their
// model. A fault of an object no choice reads closes nothing.
TEST(DoubleAgentObjects, ALackingObjectClosesOnlyTheChoicesMadeFromIt) {
  struct Case {
    const char* object;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"FN57_SAM_Slide",
       {"pistol ..x.", "rifle ...", "sight ..", "magazine ..", "silencer ..", "rifle-skin ....", "knife ...",
        "goggles ..."}},
      {"FN2000_SAM_Frame",
       {"pistol ....", "rifle ..x", "sight .x", "magazine .x", "silencer .x", "rifle-skin .xxx", "knife ...",
        "goggles ..."}},
      {"FN2000_SAM_ReflexSight",
       {"pistol ....", "rifle ..x", "sight ..", "magazine .x", "silencer .x", "rifle-skin .xxx", "knife ...",
        "goggles ..."}},
      {"Knife_SAM_01",
       {"pistol ....", "rifle ...", "sight ..", "magazine ..", "silencer ..", "rifle-skin ....", "knife ..x",
        "goggles ..."}},
      {"google_SC4",
       {"pistol ....", "rifle ...", "sight ..", "magazine ..", "silencer ..", "rifle-skin ....", "knife ...",
        "goggles ..x"}},
      {"SomethingNobodyReads",
       {"pistol ....", "rifle ...", "sight ..", "magazine ..", "silencer ..", "rifle-skin ....", "knife ...",
        "goggles ..."}},
  };
  for (const Case& c : cases) EXPECT_EQ(closed_by_row(common_lin_lacking(c.object)), c.rows) << c.object;

  // The faults of a Common.lin that is not found are not its verdict: the file's state is.
  DoubleAgentFiles unreadable = common_lin_lacking("Knife_SAM_01");
  unreadable.common_lin = DaFileState::unreadable;
  EXPECT_TRUE(unread_double_agent_objects(kRowKnife, kWeaponDoubleAgent, unreadable).empty());
  EXPECT_TRUE(missing_double_agent_files(kRowPistol, kWeaponDoubleAgent, unreadable).common_lin);
}

// --install and the job drop the chosen choices made from a lacking object, the others stay; the
// note names the choices that lack the same objects once, with the objects and the detail in
// English.
TEST(DoubleAgentObjects, DroppedChoicesAreNamedWithTheirObjects) {
  DoubleAgentFiles files = common_lin_lacking("FN2000_SAM_Frame");
  files.common_lin_faults.push_back({"google_SC4", "google_SC4 steckt nicht in Common.lin"});
  Selection selection{};
  selection[kRowPistol] = kWeaponDoubleAgent;
  selection[kRowRifle] = kWeaponDoubleAgent;
  selection[kRowSilencer] = 1;
  selection[kRowKnife] = kWeaponDoubleAgent;
  selection[kRowGoggles] = kWeaponDoubleAgent;
  const std::vector<DroppedChoice> dropped = drop_choices_missing_double_agent_objects(selection, files);
  Selection kept{};
  kept[kRowPistol] = kWeaponDoubleAgent;
  kept[kRowKnife] = kWeaponDoubleAgent;
  EXPECT_EQ(selection, kept);
  const std::vector<std::string> notes = double_agent_object_notes(dropped, "D:\\DA", files);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0],
            "Not built: Rifle (Double Agent) and Rifle silencer (Suppressor) need FN2000_SAM_Frame of Common.lin, which "
            "the Common.lin beside the linked SplinterCell4.exe in D:\\DA does not hold as Double Agent's (detail: the "
            "object is not in the package). Replace it with a good copy (verify Double Agent's files in your store, or "
            "copy it again from an installation that works) or link another Double Agent.");
  EXPECT_NE(notes[1].find("Not built: Goggles (Double Agent) needs google_SC4 of Common.lin"), std::string::npos);
  EXPECT_EQ(notes[1].find("steckt"), std::string::npos) << "the detail is said in English: " << notes[1];
}

}  // namespace
}  // namespace bs
