/*
 * Checks the catalogue's row layout and then each rule on small selections. Most selections are
 * built with pick, which leaves unnamed rows at choice 0, so comparing a whole Selection also
 * proves that no other row was touched. The drop tests look at both results of a call, the
 * returned entries and the changed selection, and then at the sentences made from the entries.
 * Expected entries use plain choice indices, which rest on the catalogue order that the first test
 * pins down.
 */
#include "auswahl/selection_rules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "auswahl/selection_pick_test.h"

namespace bs {
namespace {

using auswahl_test::pick;

// The labels of the rows dropped with nothing coming soon.
std::vector<std::string> dropped_labels(Selection& s, bool double_agent) {
  // Changes `s` as well as giving the labels; some tests call it for that effect alone. The empty
  // ComingSoon leaves out-of-range indices and the missing Double Agent as the only reasons for a
  // reset.
  return dropped_row_labels(drop_unavailable_choices(s, double_agent, ComingSoon{}));
}

// The row order matters beyond this test: selections are indexed by it and the dropped entries are
// listed in it. Adding or moving a row means changing the three tables here together.
TEST(SelectionCatalogue, RowsAndChoicesAsTheFileNamesThem) {
  const auto rows = selection_rows();
  const std::string_view ids[kSelectionRowCount] = {
      "pistol",   "rifle",    "sight",     "magazine",   "silencer",        "rifle-skin",
      "knife",    "sam",      "outfit-a",  "outfit-b",   "outfit-c",        "outfit-d",
      "hud",      "map-images", "loading-screens", "one-outfit", "rifle-hd-sight", "rifle-hd-magazine",
      "rifle-hd-muzzle", "rifle-finish", "pistol-finish", "knife-finish", "goggles"};
  const std::size_t counts[kSelectionRowCount] = {4, 3, 2, 2, 2, 4, 3, 2, 7, 7, 7, 7,
                                                  2, 2, 2, 2, 3, 2, 2, 5, 5, 3, 3};
  for (std::size_t i = 0; i < kSelectionRowCount; ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].choices.size(), counts[i]) << ids[i];
    // Choice 0 is what every drop falls back to, so it must not need Double Agent itself;
    // otherwise a reset row could still not be built.
    EXPECT_FALSE(rows[i].choices[0].needs_double_agent) << ids[i];
  }
  // Which choices need Double Agent, row by row, as a string of marks.
  const std::string_view marks[kSelectionRowCount] = {
      "--*-", "-**", "-*", "-*", "-*", "-***", "--*", "--", "-******", "-******", "-******", "-******",
      "--",   "--",  "--", "--", "---", "--",  "--",  "-----", "-----", "---", "--*"};
  for (std::size_t i = 0; i < kSelectionRowCount; ++i) {
    std::string got;
    // One mark per choice, in choice order. The pistol's "--*-" says that of its four choices only
    // index 2 needs Double Agent.
    for (const SelectionChoice& c : rows[i].choices) got += c.needs_double_agent ? '*' : '-';
    EXPECT_EQ(got, marks[i]) << ids[i];
  }
  EXPECT_EQ(rows[kRowOneOutfit].label_de, "Ein Outfit fuer alle Missionen");
  EXPECT_EQ(rows[kRowRifleHdMuzzle].choices[1].label_de, "Muendungsfeuerdaempfer");
  EXPECT_EQ(rows[kRowOutfitC].choices[2].label_en, "Diving suit, dark");
  // Ids are matched without regard to case, but in full: the same id with its last letter missing
  // finds nothing.
  EXPECT_EQ(find_selection_row("RIFLE-HD-Sight"), std::optional<std::size_t>(kRowRifleHdSight));
  EXPECT_EQ(find_selection_row("rifle-hd-sigh"), std::nullopt);
  EXPECT_EQ(find_selection_choice(rows[kRowRifle], "High-Detail"), std::optional<std::uint8_t>(1));
}

TEST(SelectionRules, NormalizeClearsRowsOfOtherWeapons) {
  struct Case {
    Selection in;
    Selection out;
  };
  // pick does not check whether a row applies, so these inputs can hold parts of a rifle that is
  // not chosen. The first case sets a part of each rifle under the standard one and expects both
  // gone. The fourth shows that pistol and knife are judged separately: the pistol finish is
  // cleared while the knife finish stays.
  const Case cases[] = {
      {pick({{"rifle", "standard"}, {"sight", "scope-mk2"}, {"rifle-finish", "sand"}}), pick({})},
      {pick({{"rifle", "high-detail"}, {"sight", "scope-mk2"}, {"rifle-skin", "camo"}, {"rifle-hd-muzzle", "flash-hider"}}),
       pick({{"rifle", "high-detail"}, {"rifle-hd-muzzle", "flash-hider"}})},
      {pick({{"rifle", "double-agent"}, {"magazine", "short"}, {"rifle-hd-sight", "none"}, {"rifle-finish", "grey"}}),
       pick({{"rifle", "double-agent"}, {"magazine", "short"}})},
      {pick({{"pistol", "double-agent"}, {"pistol-finish", "grey"}, {"knife", "high-detail"}, {"knife-finish", "black"}}),
       pick({{"pistol", "double-agent"}, {"knife", "high-detail"}, {"knife-finish", "black"}})},
      {pick({{"pistol", "high-detail"}, {"pistol-finish", "woodland"}, {"knife", "double-agent"}, {"knife-finish", "black"}}),
       pick({{"pistol", "high-detail"}, {"pistol-finish", "woodland"}, {"knife", "double-agent"}})},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Selection s = cases[i].in;
    normalize_selection(s);
    EXPECT_EQ(s, cases[i].out) << "case " << i;
  }
}

// The options of a weapon that is not chosen are cleared; --install names each one with the weapon
// it belongs to and the choice that leaves it out.
TEST(SelectionRules, OptionsOfAWeaponNotChosenAreNoted) {
  struct Case {
    Selection selection;
    std::vector<std::string> notes;
  };
  // The notes are taken from the selection as picked, without normalising it first, since that
  // would clear the options they name. Two options of the same rifle give two notes, in row order.
  const Case cases[] = {
      {pick({{"rifle", "standard"}, {"sight", "scope-mk2"}, {"magazine", "short"}}),
       {"Not built: Rifle sight slot (Scope MK2) belongs to the Double Agent rifle, and Rifle (Standard) is chosen.",
        "Not built: Rifle magazine (Short) belongs to the Double Agent rifle, and Rifle (Standard) is chosen."}},
      {pick({{"rifle", "high-detail"}, {"rifle-skin", "camo"}}),
       {"Not built: Rifle skin (Camo) belongs to the Double Agent rifle, and Rifle (High detail) is chosen."}},
      {pick({{"pistol", "double-agent"}, {"pistol-finish", "grey"}}),
       {"Not built: Pistol finish (Grey) belongs to the high-detail pistol, and Pistol (Double Agent) is chosen."}},
      // Options of the chosen weapon, and defaults, need no note.
      {pick({{"rifle", "double-agent"}, {"sight", "scope-mk2"}, {"magazine", "standard"}}), {}},
      {pick({}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(options_not_applying_notes(c.selection), c.notes);
}

TEST(SelectionRules, WithoutDoubleAgentItsChoicesAreDroppedAndReported) {
  Selection s = pick({{"outfit-b", "swat"}, {"knife", "double-agent"}, {"pistol", "high-detail"}});
  // The outfit is picked first but reported last, because the entries follow the rows and not the
  // order of the picks. The high-detail pistol does not need Double Agent and stays.
  EXPECT_EQ(dropped_labels(s, false), (std::vector<std::string>{"Knife", "Outfit, slot B"}));
  EXPECT_EQ(s, pick({{"pistol", "high-detail"}}));

  // With a recognised program nothing changes.
  s = pick({{"outfit-b", "swat"}, {"knife", "double-agent"}, {"rifle", "high-detail"}});
  const Selection before = s;
  EXPECT_TRUE(dropped_labels(s, true).empty());
  EXPECT_EQ(s, before);

  // The full list, in row order, for a selection with every Double Agent row chosen.
  s = pick({{"pistol", "double-agent"}, {"rifle", "double-agent"}, {"sight", "scope-mk2"}, {"magazine", "short"},
            {"silencer", "suppressor"}, {"rifle-skin", "white"}, {"knife", "double-agent"}, {"outfit-a", "light"},
            {"outfit-b", "dark"}, {"outfit-c", "cozumel"}, {"outfit-d", "spy03"}, {"goggles", "double-agent"}});
  // The rifle's parts are listed next to the rifle because each of those choices needs Double
  // Agent itself; nothing is skipped for having lost its weapon. The goggles stay at 0 here since
  // Sam is not in high detail.
  EXPECT_EQ(dropped_labels(s, false),
            (std::vector<std::string>{"Pistol", "Rifle", "Rifle sight slot", "Rifle magazine", "Rifle silencer",
                                      "Rifle skin", "Knife", "Outfit, slot A", "Outfit, slot B", "Outfit, slot C",
                                      "Outfit, slot D", "Goggles"}));
  EXPECT_EQ(s, pick({}));
}

// Coming-soon choices go back whether or not Double Agent is linked, each with its reason; one
// in a row that no longer applies once its weapon went back is not listed again.
TEST(SelectionRules, ComingSoonChoicesAreDroppedWithTheirReason) {
  // Marks are made per row and choice. The checks below cover a marked choice, the unmarked
  // default of the same row, and a row number past the end, which counts as not marked.
  ComingSoon soon;
  soon.mark(kRowRifle, 1);
  soon.mark(kRowRifleHdSight, 1);
  soon.mark(kRowHud, 1);
  soon.mark(kRowOutfitB, 3);
  EXPECT_TRUE(soon.contains(kRowHud, 1));
  EXPECT_FALSE(soon.contains(kRowHud, 0));
  EXPECT_FALSE(soon.contains(kSelectionRowCount, 1));

  Selection s = pick({{"rifle", "high-detail"}, {"rifle-hd-sight", "scope"}, {"hud", "modernized"},
                      {"outfit-b", "swat"}, {"knife", "double-agent"}, {"map-images", "improved"}});
  const std::vector<DroppedChoice> dropped = drop_unavailable_choices(s, false, soon);
  // SWAT in slot B both needs Double Agent and is coming soon, and no program is linked. It
  // carries `true` because coming soon is tested first, so the user is not told to link a program
  // that would not help. The knife is not marked and gets the other reason.
  EXPECT_EQ(dropped, (std::vector<DroppedChoice>{
                         {kRowRifle, 1, true}, {kRowKnife, 2, false}, {kRowOutfitB, 3, true}, {kRowHud, 1, true},
                         {kRowRifleHdSight, 1, true}}));
  // The improved map images are neither marked nor in need of Double Agent, so they are the one
  // pick left.
  EXPECT_EQ(s, pick({{"map-images", "improved"}}));
  std::vector<std::string> notes;
  for (const DroppedChoice& d : dropped) notes.push_back(dropped_choice_note(d));
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Not built: Rifle (High detail) is not part of this version yet.",
                       "Not built: Knife (Double Agent) needs your Double Agent: link SplinterCell4.exe first.",
                       "Not built: Outfit, slot B (SWAT) is not part of this version yet.",
                       "Not built: HUD (Modernized) is not part of this version yet.",
                       // The option of the rifle that is coming soon is told with it.
                       "Not built: High-detail rifle sight (Scope MK2) is not part of this version yet."}));

  // Linked, a choice that is coming soon still goes; the Double Agent one stays.
  s = pick({{"outfit-b", "swat"}, {"knife", "double-agent"}});
  EXPECT_EQ(drop_unavailable_choices(s, true, soon), (std::vector<DroppedChoice>{{kRowOutfitB, 3, true}}));
  EXPECT_EQ(s, pick({{"knife", "double-agent"}}));
}

// Which choices each of the linked Double Agent's files carries: Common.lin the weapons, the
// Double Agent rifle's parts and the goggles' model; CommonTex.lin the rifle's skins and the
// goggles' sheets. The Double Agent weapons themselves are built without CommonTex.lin.
TEST(SelectionRules, ChoicesWithoutTheirDoubleAgentFileAreDropped) {
  // Holds every choice that reads one of the two files, with the Double Agent value for each row,
  // and the HUD as a control: it reads neither file and has to survive all four cases.
  const Selection all = pick({{"pistol", "double-agent"}, {"rifle", "double-agent"}, {"sight", "scope-mk2"},
                              {"magazine", "short"}, {"silencer", "suppressor"}, {"rifle-skin", "white"},
                              {"knife", "double-agent"}, {"goggles", "double-agent"}, {"hud", "modernized"}});
  const std::vector<DroppedChoice> common = {
      {kRowPistol, 2, false, "Common.lin"},   {kRowRifle, 2, false, "Common.lin"},
      {kRowSight, 1, false, "Common.lin"},    {kRowMagazine, 1, false, "Common.lin"},
      {kRowSilencer, 1, false, "Common.lin"}, {kRowRifleSkin, 3, false, "Common.lin"},
      {kRowKnife, 2, false, "Common.lin"},    {kRowGoggles, 2, false, "Common.lin"}};
  // The rifle skin and the goggles also stand in the list above. They read both files, so with
  // both missing they are expected twice.
  const std::vector<DroppedChoice> common_tex = {{kRowRifleSkin, 3, false, "CommonTex.lin"},
                                                 {kRowGoggles, 2, false, "CommonTex.lin"}};
  struct Case {
    DaFileSet files;
    std::vector<DroppedChoice> dropped;
    Selection left;
  };
  // Eight Common.lin entries followed by two for CommonTex.lin, ten in all. This order and the
  // repeated rows hold only if the second pass still sees the choices as they were before the
  // first one reset them.
  std::vector<DroppedChoice> both = common;
  both.insert(both.end(), common_tex.begin(), common_tex.end());
  // The two flags are Common.lin and CommonTex.lin, true when the file is present. Without
  // CommonTex.lin the weapons and the rifle's sight, magazine and silencer stay; without
  // Common.lin all Double Agent picks go, whatever the other file is.
  const Case cases[] = {
      {{true, true}, {}, all},
      {{true, false}, common_tex,
       pick({{"pistol", "double-agent"}, {"rifle", "double-agent"}, {"sight", "scope-mk2"}, {"magazine", "short"},
             {"silencer", "suppressor"}, {"knife", "double-agent"}, {"hud", "modernized"}})},
      {{false, true}, common, pick({{"hud", "modernized"}})},
      {{false, false}, both, pick({{"hud", "modernized"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.files.common_lin << c.files.common_tex_lin);
    // Each case starts from a fresh copy, as the call resets choices in place.
    Selection s = all;
    const std::vector<DroppedChoice> dropped = drop_choices_without_double_agent_files(s, c.files);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(s, c.left);
  }

  // One note per missing file; a single choice "needs" it.
  Selection goggles = pick({{"goggles", "double-agent"}, {"knife", "double-agent"}});
  // Only the goggles are dropped, since the knife reads Common.lin alone. From here on `goggles`
  // holds just the knife, which the game_sheets_note checks below rely on.
  const auto dropped = drop_choices_without_double_agent_files(goggles, {true, false});
  EXPECT_EQ(double_agent_file_notes(dropped, "D:\\SCDA"),
            (std::vector<std::string>{"Not built: Goggles (Double Agent) needs CommonTex.lin, which is not beside the "
                                      "linked SplinterCell4.exe in D:\\SCDA. Copy it there or link another Double "
                                      "Agent."}));
  // A file that is there but does not read as Double Agent's is told so, not as missing.
  const DoubleAgentFiles garbage{DaFileState::found, DaFileState::unreadable, {}, "D:\\SCDA\\CommonTex.lin", {}};
  // The same entries are worded again with another file state: `found` changes the sentence, not
  // which choices are named.
  EXPECT_EQ(double_agent_file_notes(dropped, "D:\\SCDA", garbage),
            (std::vector<std::string>{"Not built: Goggles (Double Agent) needs CommonTex.lin, which does not read as "
                                      "Double Agent's beside the linked SplinterCell4.exe in D:\\SCDA. Replace it with "
                                      "a good copy (verify Double Agent's files in your store, or copy it again from an "
                                      "installation that works) or link another Double Agent."}));
  EXPECT_EQ(game_sheets_note(goggles, {true, false}, "D:\\SCDA"),
            "Built with the game's own sheets: Knife (Double Agent), since CommonTex.lin is not beside the linked "
            "SplinterCell4.exe in D:\\SCDA. Copy it there for Double Agent's sheets.");
  // No note when the file is present, and none in the next check either, where the goggles are
  // chosen but no Double Agent weapon is.
  EXPECT_EQ(game_sheets_note(goggles, {true, true}, "D:\\SCDA"), std::nullopt);
  EXPECT_EQ(game_sheets_note(pick({{"goggles", "double-agent"}}), {true, false}, "D:\\SCDA"), std::nullopt);
}

TEST(SelectionRules, DropResetsIndicesBeyondTheChoicesSilently) {
  Selection s{};
  // Sam has two choices, so 2 is the first index past the end, and 200 is far beyond an outfit
  // row's seven. Rifle finish 4 is the last of five and valid. It stays although the standard
  // rifle is chosen, because clearing options of other weapons is left to normalize_selection.
  s[kRowSam] = 2;
  s[kRowOutfitA] = 200;
  s[kRowRifleFinish] = 4;
  EXPECT_TRUE(dropped_labels(s, false).empty());
  EXPECT_EQ(s[kRowSam], 0);
  EXPECT_EQ(s[kRowOutfitA], 0);
  EXPECT_EQ(s[kRowRifleFinish], 4);
}

TEST(SelectionRules, HighDetailSamWearsAtLeastHighDetailGoggles) {
  for (const bool da : {false, true}) {
    // Only Sam is picked, so the goggles start at the original ones and have to be raised whether
    // or not Double Agent is linked.
    Selection s = pick({{"sam", "high-detail"}});
    dropped_labels(s, da);
    EXPECT_EQ(s, pick({{"sam", "high-detail"}, {"goggles", "high-detail"}}));
  }
  // Dropped Double Agent goggles come back as high-detail ones for a high-detail Sam.
  Selection s = pick({{"sam", "high-detail"}, {"goggles", "double-agent"}});
  // The goggles are reported as dropped even though the row ends at 1 and not at 0: the entry
  // tells that the Double Agent ones are not built, and the high-detail ones take their place.
  EXPECT_EQ(dropped_labels(s, false), (std::vector<std::string>{"Goggles"}));
  EXPECT_EQ(s[kRowGoggles], 1);
}

TEST(SelectionRules, RowHints) {
  struct Case {
    Selection selection;
    std::size_t row;
    std::optional<HintKind> kind;
    std::string_view text;
  };
  // An empty kind means that no hint is expected, and the text is then not compared. In the last
  // one-outfit case slot D holds Spy 03 but does not count, so the general wording is expected
  // instead of the one about his hood.
  const Case cases[] = {
      {pick({}), kRowSight, HintKind::DoesNotApply, "-- not for the standard rifle"},
      {pick({{"rifle", "high-detail"}}), kRowRifleSkin, HintKind::DoesNotApply, "-- Double Agent rifle only"},
      {pick({{"rifle", "double-agent"}}), kRowSilencer, std::nullopt, ""},
      {pick({}), kRowRifleHdSight, HintKind::DoesNotApply, "-- not for the standard rifle"},
      {pick({{"rifle", "high-detail"}}), kRowRifleFinish, std::nullopt, ""},
      {pick({{"rifle", "double-agent"}}), kRowRifleHdMuzzle, HintKind::DoesNotApply, "-- High detail rifle only"},
      {pick({{"pistol", "custom-high-poly"}}), kRowPistolFinish, HintKind::DoesNotApply, "-- High detail pistol only"},
      {pick({{"pistol", "high-detail"}}), kRowPistolFinish, std::nullopt, ""},
      {pick({{"knife", "double-agent"}}), kRowKnifeFinish, HintKind::DoesNotApply, "-- High detail knife only"},
      {pick({{"knife", "high-detail"}}), kRowKnifeFinish, std::nullopt, ""},
      {pick({{"outfit-b", "swat"}}), kRowGoggles, std::nullopt, ""},  // original goggles
      {pick({{"goggles", "high-detail"}}), kRowGoggles, std::nullopt, ""},  // no outfit worn
      {pick({{"goggles", "high-detail"}, {"outfit-b", "swat"}}), kRowGoggles, HintKind::Note,
       "-- outfits keep their own goggles"},
      {pick({{"goggles", "double-agent"}, {"outfit-a", "swat"}, {"outfit-d", "spy03"}}), kRowGoggles, HintKind::Note,
       "-- outfits keep theirs; Spy 03's sit in his hood"},
      // With one outfit for all missions only slot A counts.
      {pick({{"goggles", "high-detail"}, {"one-outfit", "1"}, {"outfit-b", "swat"}}), kRowGoggles, std::nullopt, ""},
      {pick({{"goggles", "high-detail"}, {"one-outfit", "1"}, {"outfit-a", "shanghai"}, {"outfit-d", "spy03"}}),
       kRowGoggles, HintKind::Note, "-- outfits keep their own goggles"},
      {pick({{"rifle", "double-agent"}}), kRowHud, std::nullopt, ""},
      {pick({}), kRowPistol, std::nullopt, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto hint = selection_row_hint(cases[i].selection, cases[i].row);
    // Asserted rather than expected, so that a mismatch ends the test before the kind is
    // dereferenced below; past this line a hint means that the case has a kind as well.
    ASSERT_EQ(hint.has_value(), cases[i].kind.has_value()) << "case " << i;
    if (hint) {
      EXPECT_EQ(hint->kind, *cases[i].kind) << "case " << i;
      EXPECT_EQ(hint->text, cases[i].text) << "case " << i;
    }
  }
}

TEST(SelectionRules, SuitsWearingAnOutfit) {
  const std::array<std::string_view, 4> names = {"Suit A", "Suit B", "Suit C", "Suit D"};
  const Selection s = pick({{"outfit-a", "swat"}, {"outfit-b", "light"}, {"outfit-c", "swat"}});
  // Outfits are counted from 0 without the empty choice: 2 is SWAT, stored as choice 3, and 0 is
  // the light suit, stored as choice 1. Slot D is left empty and shows up under neither.
  EXPECT_EQ(suits_wearing_outfit(s, 2, names), (std::vector<std::string>{"Suit A", "Suit C"}));
  EXPECT_EQ(suits_wearing_outfit(s, 0, names), (std::vector<std::string>{"Suit B"}));
  EXPECT_TRUE(suits_wearing_outfit(s, 5, names).empty());
  Selection one = s;
  one[kRowOneOutfit] = 1;
  // Slot A's SWAT now stands for all four suits, and the light suit in slot B is ignored though it
  // is still in the selection, so the next check finds nobody wearing it.
  EXPECT_EQ(suits_wearing_outfit(one, 2, names), (std::vector<std::string>{"Suit A", "Suit B", "Suit C", "Suit D"}));
  EXPECT_TRUE(suits_wearing_outfit(one, 0, names).empty());
}

}  // namespace
}  // namespace bs
