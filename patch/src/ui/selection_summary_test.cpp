/*
 * Checks the summary's text and colours by building a UiState, calling selection_summary_lines and
 * comparing the result with lines written out in full. A table drives most of it: a case may link
 * a Double Agent program, then stores its choices straight into the selection, so combinations
 * that are stored but not built can be set up too. A last check outside the table covers the
 * shortening of the full stops in a line that would be too long.
 */
#include "ui/selection_summary.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <ostream>
#include <utility>
#include <vector>

#include "ui/colours.h"
#include "ui/linked_double_agent_test.h"
#include "ui/recording_canvas.h"  // failures show each line and its colour

namespace bs::ui {

namespace {

// The colour of a group whose built choice is not index 0, and of the indented lines below a
// group.
TextLine pale(std::string text) { return {std::move(text), colour::kPale}; }
// The colour of a group that is built with choice 0 and has no other choice waiting.
TextLine green(std::string text) { return {std::move(text), colour::kGreen}; }

// The expected strings spell out the padding: title and full stops together take 16 characters, so
// PISTOL (6) has 10 stops and LOADING SCREENS (15) has one. A change to the padding width or to a
// label in the item tables therefore shows up in many cases at once.
TEST(SelectionSummary, ListsEachGroupWithItsOwnLines) {
  struct Case {
    const char* name;
    // Decides what can be built: rifle choice 2 gives a pale DOUBLE AGENT line when this is true,
    // and an amber "STANDARD, not DOUBLE AGENT" when it is false.
    bool linked;
    // Written in this order, so a row named twice would end with its later choice. Rows left out
    // keep the value a new UiState gives them.
    std::vector<std::pair<std::size_t, std::uint8_t>> rows;  // selection row, choice
    std::vector<TextLine> lines;
  };
  // A built choice can differ from the stored one without turning amber. With Sam at 1 and goggles
  // left at 0, the goggles are built as HIGH DETAIL; because the stored value is 0, nothing counts
  // as waiting and the line is pale. Amber needs a stored choice that is neither 0 nor the one
  // built.
  const Case cases[] = {
      {"defaults", false, {},
       {green("> PISTOL .......... STANDARD"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"high-detail pistol and knife with their finishes, HUD", false,
       {{kRowPistol, 1}, {kRowPistolFinish, 2}, {kRowKnife, 1}, {kRowKnifeFinish, 2}, {kRowHud, 1}},
       {pale("> PISTOL .......... HIGH DETAIL"), pale(">   finish .. SAND"), green("> RIFLE ........... STANDARD"),
        pale("> KNIFE ........... HIGH DETAIL"), pale(">   finish .. BLACK"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), pale("> HUD ............. MODERNIZED"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"a finish of a pistol that has none counts for nothing", false,
       {{kRowPistol, 3}, {kRowPistolFinish, 4}, {kRowMapImages, 1}, {kRowLoadingScreens, 1}},
       {pale("> PISTOL .......... CUSTOM HIGH POLY"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), green("> HUD ............. ORIGINAL"),
        pale("> MAP IMAGES ...... IMPROVED"), pale("> LOADING SCREENS . IMPROVED")}},
      {"the high-detail rifle: its own parts and finish", true,
       {{kRowRifle, 1}, {kRowRifleHdSight, 2}, {kRowRifleHdMagazine, 1}, {kRowRifleHdMuzzle, 1},
        {kRowRifleFinish, 3}, {kRowSight, 1}},
       {green("> PISTOL .......... STANDARD"), pale("> RIFLE ........... HIGH DETAIL"),
        pale(">   sight .. NONE   mag .. SHORT"), pale(">   silencer .. FLASH HIDER   finish .. ARCTIC"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"the Double Agent rifle: its parts and skin", true,
       {{kRowRifle, 2}, {kRowSight, 1}, {kRowSilencer, 1}, {kRowRifleSkin, 1}, {kRowRifleFinish, 4}},
       {green("> PISTOL .......... STANDARD"), pale("> RIFLE ........... DOUBLE AGENT"),
        pale(">   sight .. SCOPE MK2   mag .. STANDARD"), pale(">   silencer .. SUPPRESSOR   skin .. CAMO"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      // The stored rifle stays chosen, and its one line says what is built and that choice.
      {"without Double Agent its rifle and outfits are not built", false,
       {{kRowRifle, 2}, {kRowSight, 1}, {kRowOutfitA, 5}},
       {green("> PISTOL .......... STANDARD"), TextLine{"> RIFLE ........... STANDARD, not DOUBLE AGENT", colour::kAmber},
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        green("> GOGGLES ......... ORIGINAL"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"Sam in high detail wears the high-detail goggles", false, {{kRowSam, 1}},
       {green("> PISTOL .......... STANDARD"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), pale("> SAM ............. HIGH DETAIL"),
        pale("> GOGGLES ......... HIGH DETAIL"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"outfits by suit, in outfit order; goggles kept by the outfits", true,
       {{kRowOutfitA, 5}, {kRowOutfitB, 1}, {kRowOutfitC, 5}, {kRowGoggles, 2}},
       {green("> PISTOL .......... STANDARD"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        pale(">   outfit LIGHT .. suit B"), pale(">   outfit COZUMEL .. suit A, C"),
        pale("> GOGGLES ......... DOUBLE AGENT"), pale(">   outfits keep their own goggles"),
        green("> HUD ............. ORIGINAL"), green("> MAP IMAGES ...... ORIGINAL"),
        green("> LOADING SCREENS . ORIGINAL")}},
      {"one outfit for all: suit A's for all four", true,
       {{kRowOneOutfit, 1}, {kRowOutfitA, 5}, {kRowOutfitB, 2}, {kRowSam, 1}},
       {green("> PISTOL .......... STANDARD"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), pale("> SAM ............. HIGH DETAIL"),
        pale(">   outfit COZUMEL .. all four suits"), pale("> GOGGLES ......... HIGH DETAIL"),
        pale(">   outfits keep their own goggles"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
      {"Spy 03's goggles sit in his hood", true, {{kRowOutfitC, 6}, {kRowGoggles, 1}},
       {green("> PISTOL .......... STANDARD"), green("> RIFLE ........... STANDARD"),
        green("> KNIFE ........... STANDARD"), green("> SAM ............. ORIGINAL"),
        pale(">   outfit SPY 03 .. suit C"), pale("> GOGGLES ......... HIGH DETAIL"),
        pale(">   outfits keep theirs; Spy 03's sit in his hood"), green("> HUD ............. ORIGINAL"),
        green("> MAP IMAGES ...... ORIGINAL"), green("> LOADING SCREENS . ORIGINAL")}},
  };
  for (const Case& c : cases) {
    // A new state for every case, so no link or choice carries over from the case before.
    UiState state;
    if (c.linked) link_double_agent(state, "Splinter Cell: Double Agent -- SplinterCell4.exe");
    // Written past the click handling, so the raw value lands in the selection as given. Pistol 3
    // with finish 4 stays stored that way, and the summary itself has to leave out the finish
    // line, which it adds for the high-detail pistol alone.
    for (const auto& [row, choice] : c.rows) state.selection[row] = choice;
    // Compares the whole list, so a missing, additional or reordered line fails as well as a wrong
    // colour. A failure names the case and the loop goes on with the next one.
    EXPECT_EQ(selection_summary_lines(state), c.lines) << c.name;
  }

  // The longest pair of values takes its room from the full stops, so that the line keeps to the
  // 49 characters of the narrowest window.
  UiState state;
  // Marks choice 3 as not available yet: the build falls back to STANDARD while the stored 3
  // stays, which gives the amber line with both labels.
  state.coming_soon.mark(kRowPistol, 3);
  state.selection[kRowPistol] = 3;
  // PISTOL is the first group, so its line is at index 0.
  const TextLine first = selection_summary_lines(state).at(0);
  // The value "STANDARD, not CUSTOM HIGH POLY" has 30 characters. With the 4 fixed characters, the
  // title's 6 and 10 full stops the line would have 50, one more than fits, so one stop goes and 9
  // remain.
  EXPECT_EQ(first, (TextLine{"> PISTOL ......... STANDARD, not CUSTOM HIGH POLY", colour::kAmber}));
  EXPECT_EQ(first.text.size(), 49u);
}

}  // namespace
}  // namespace bs::ui
