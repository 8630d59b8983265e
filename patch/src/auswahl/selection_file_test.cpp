/*
 * Checks how the game's selection is read from launcher.ini in a game folder and written back.
 * Texts go through load_selection, which gives the choices alone, or through read_selection_file,
 * which also notes the lines it ignored; the two share one parser, so their rules agree. Saving is
 * checked by the bytes of the file and by loading it again. The last test runs a loaded selection
 * through the rules a build applies.
 */
#include "auswahl/selection_file.h"

#include <gtest/gtest.h>

#include "auswahl/selection_rules.h"
#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

// The temporary folder plays the game's root and no game files are put in it, since reading and
// saving the selection need nothing but the path.
class SelectionFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return testkit::game_path(dir_.path(), "System\\BriscaSpindle\\launcher.ini"); }
  Selection load_text(std::string_view text) const {
    testkit::write_text(file(), text);
    return load_selection(dir_.path());
  }

  testkit::TempDir dir_{"auswahl"};
};

// Rows that are not named stay at choice 0, so with({}) is the default selection.
Selection with(std::initializer_list<std::pair<std::size_t, std::uint8_t>> rows) {
  Selection s{};
  for (const auto& [row, choice] : rows) s[row] = choice;
  return s;
}

TEST_F(SelectionFile, PathIsInTheToolFolder) { EXPECT_EQ(game_launcher_ini_path(dir_.path()), file()); }

TEST_F(SelectionFile, MissingFileGivesTheDefaultSelection) { EXPECT_EQ(load_selection(dir_.path()), Selection{}); }

TEST_F(SelectionFile, StoredAndOlderValuesLoad) {
  struct Case {
    std::string_view text;
    Selection selection;
  };
  // sam=modernized-goggles is read as high-detail, choice 1, and also sets goggles to 2 once all
  // lines are read. That happens only if no goggles line named a choice, so goggles=original keeps
  // 0 and goggles=high-detail keeps 1, whether it stands before or after the Sam line.
  const Case cases[] = {
      {"[content]\nRIFLE = High-Detail\n", with({{kRowRifle, 1}})},
      {"[content]\nsam=modernized-goggles\n", with({{kRowSam, 1}, {kRowGoggles, 2}})},
      {"[content]\nsam=HIGH-DETAIL-GOGGLES\n", with({{kRowSam, 1}, {kRowGoggles, 2}})},
      {"[content]\nsam=modernized-goggles\ngoggles=original\n", with({{kRowSam, 1}})},
      {"[content]\ngoggles=high-detail\nsam=modernized-goggles\n", with({{kRowSam, 1}, {kRowGoggles, 1}})},
      {"[content]\nsam=modernized\n", with({{kRowSam, 1}})},
      {"[content]\npistol=five-seven\n", with({{kRowPistol, 3}})},
      {"[content]\nhud=improved\n", with({{kRowHud, 1}})},
      {"[content]\nmap-images=improved\n", with({{kRowMapImages, 1}})},  // only the HUD had the old name
      {"[content]\nknife=laser\n", with({})},
      {"[content]\nknife=high-detail2\n", with({})},
      {"[content]\none-outfit=1\noutfit-a=spy03\noutfit-d=Cozumel\n",
       with({{kRowOneOutfit, 1}, {kRowOutfitA, 6}, {kRowOutfitD, 5}})},
      {"[launcher]\nrifle=high-detail\n", with({})},  // other sections do not count
      {"rifle=high-detail\n", with({})},              // nor keys above every section
      {"[content]\nrifle-hd-sight=scope\nrifle-finish=woodland\nknife-finish=stonewash\n",
       with({{kRowRifleHdSight, 1}, {kRowRifleFinish, 4}, {kRowKnifeFinish, 1}})},
  };
  for (const Case& c : cases) EXPECT_EQ(load_text(c.text), c.selection) << c.text;
}

// Every line of the section that the reading does not take is noted, with what to do; values
// of older versions, other sections and keys above every section are not the reading's to note.
TEST_F(SelectionFile, IgnoredValuesAreNoted) {
  const std::string path = path_to_utf8(file());
  struct Case {
    std::string_view text;
    Selection selection;
    std::vector<std::string> ignored;
  };
  // In the case with three knife lines the empty one claims nothing, double-agent then counts for
  // the row, and standard is noted as set too late. A note quotes the key as written, such as
  // Pistol, but names the row by its id.
  const Case cases[] = {
      {"[content]\npistol=laser\n", with({}),
       {"Ignored pistol=laser in " + path +
        ": pistol has no choice laser; its choices are standard, high-detail, double-agent, custom-high-poly."}},
      {"[content]\nPistol=\nrifle=double-agent\n", with({{kRowRifle, 2}}),
       {"Ignored Pistol= in " + path +
        ": pistol is given no choice; its choices are standard, high-detail, double-agent, custom-high-poly."}},
      {"[content]\nlasers=on\n[other]\nlasers=on\n", with({}),
       {"Ignored lasers=on in " + path +
        ": there is no content row called lasers (--status lists the rows under selection)."}},
      {"[content]\nknife=high-detail\n[content]\nKNIFE=laser\n", with({{kRowKnife, 1}}),
       {"Ignored KNIFE=laser in " + path + ": knife is set earlier in the file, and that line counts."}},
      // A line that names no choice does not count: the next line of its row does.
      {"[content]\nknife=laser\nknife=high-detail\n", with({{kRowKnife, 1}}),
       {"Ignored knife=laser in " + path +
        ": knife has no choice laser; its choices are standard, high-detail, double-agent."}},
      {"[content]\nknife=\nknife=double-agent\nknife=standard\n", with({{kRowKnife, 2}}),
       {"Ignored knife= in " + path + ": knife is given no choice; its choices are standard, high-detail, double-agent.",
        "Ignored knife=standard in " + path + ": knife is set earlier in the file, and that line counts."}},
      {"rifle=laser\n[launcher]\nrifle=laser\n[content]\nsam=modernized-goggles\nhud=improved\n",
       with({{kRowSam, 1}, {kRowHud, 1}, {kRowGoggles, 2}}), {}},
  };
  for (const Case& c : cases) {
    testkit::write_text(file(), c.text);
    const SelectionFileReading reading = read_selection_file(dir_.path()).value();
    EXPECT_EQ(reading.selection, c.selection) << c.text;
    EXPECT_EQ(reading.ignored, c.ignored) << c.text;
  }
}

TEST_F(SelectionFile, SavingWritesEveryRowAndKeepsOtherLines) {
  testkit::write_text(file(), "; selection\r\n[content]\r\nRifle=double-agent\r\n[other]\r\nx=1\r\n");
  // Rifle is already in the file, so its line is rewritten in place with the id as key; the other
  // rows are added after it in catalogue order, ahead of [other].
  const Selection s = with({{kRowRifle, 1}, {kRowOneOutfit, 1}, {kRowGoggles, 2}});
  ASSERT_TRUE(save_selection(dir_.path(), s));
  EXPECT_EQ(testkit::read_text(file()),
            "; selection\r\n[content]\r\nrifle=high-detail\r\npistol=standard\r\nsight=reflex\r\n"
            "magazine=standard\r\nsilencer=none\r\nrifle-skin=standard\r\nknife=standard\r\nsam=original\r\n"
            "outfit-a=off\r\noutfit-b=off\r\noutfit-c=off\r\noutfit-d=off\r\nhud=original\r\n"
            "map-images=original\r\nloading-screens=original\r\none-outfit=1\r\nrifle-hd-sight=reflex\r\n"
            "rifle-hd-magazine=standard\r\nrifle-hd-muzzle=suppressor\r\nrifle-finish=standard\r\n"
            "pistol-finish=standard\r\nknife-finish=original\r\ngoggles=double-agent\r\n[other]\r\nx=1\r\n");
  EXPECT_EQ(load_selection(dir_.path()), s);
}

TEST_F(SelectionFile, EverySelectionRoundTrips) {
  // Each row at its last choice, then each at its second.
  Selection last{};
  Selection second{};
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    // The last index is one less than the number of choices: pistol has four, so it gets 3. Saving
    // applies no selection rules, so these combinations come back unchanged.
    last[row] = static_cast<std::uint8_t>(selection_rows()[row].choices.size() - 1);
    // Needs two choices in each row; with one, index 1 would be saved as choice 0 and the
    // comparison would fail.
    second[row] = 1;
  }
  for (const Selection& s : {last, second}) {
    ASSERT_TRUE(save_selection(dir_.path(), s));
    EXPECT_EQ(load_selection(dir_.path()), s);
  }
}

TEST_F(SelectionFile, AnIndexBeyondTheChoicesIsSavedAsTheDefault) {
  Selection s{};
  // Sam has no choice 9. chosen_index has to turn it into 0 before the id is looked up, or the
  // lookup would go past the row's choices.
  s[kRowSam] = 9;
  ASSERT_TRUE(save_selection(dir_.path(), s));
  EXPECT_NE(testkit::read_text(file()).find("sam=original\r\n"), std::string::npos);
}

TEST_F(SelectionFile, AFailedSaveNamesTheFile) {
  // A file stands where the tool folder belongs. The expected message is that of the write, so the
  // read that comes before it must get through without an error.
  testkit::write_text(testkit::game_path(dir_.path(), "System\\BriscaSpindle"), "in the way");
  const auto saved = save_selection(dir_.path(), Selection{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("The selection could not be saved to " + path_to_utf8(file()) + ": "))
      << saved.error();
}

TEST_F(SelectionFile, TakingASelectionForABuild) {
  // The order callers use: load, normalise, drop what cannot be built, normalise again.
  Selection s = load_text(
      "[content]\nrifle=double-agent\nsight=scope-mk2\nrifle-hd-sight=none\noutfit-b=swat\nknife=double-agent\n"
      "sam=high-detail\n");
  normalize_selection(s);
  EXPECT_EQ(dropped_row_labels(drop_unavailable_choices(s, false, ComingSoon{})),
            (std::vector<std::string>{"Rifle", "Rifle sight slot", "Knife", "Outfit, slot B"}));
  normalize_selection(s);
  // The text has no goggles line and loading leaves that row at 0, so the 1 here comes from the
  // steps after loading. The rows that were dropped are back at choice 0.
  EXPECT_EQ(s, with({{kRowSam, 1}, {kRowGoggles, 1}}));
}

}  // namespace
}  // namespace bs
