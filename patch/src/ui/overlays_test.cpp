#include "ui/overlays.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "auswahl/catalogue.h"
#include "ui/apply_action.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/pages.h"
#include "ui/paint_fixture_test.h"
#include "ui/painter.h"
#include "ui/picture_tables.h"
#include "ui/selection_summary.h"
#include "ui/window_words.h"

namespace bs::ui {
namespace {

// Wide enough that no line wraps.
constexpr std::size_t kWide = 1000;

TEST(Gallery, TableOfPicturesAndCaptions) {
  EXPECT_EQ(gallery_entry(0), (GalleryEntry{"gal_orig_A_ov", "ORIGINAL SAM A \u2014 upper body, front"}));
  EXPECT_EQ(gallery_entry(22), (GalleryEntry{"gal_mod_B_gv", "HIGH DETAIL SAM B \u2014 full model, front"}));
  EXPECT_EQ(gallery_entry(37), (GalleryEntry{"gal_suit_dark_oh", "DA DARK SUIT \u2014 upper body, back"}));
  EXPECT_EQ(gallery_entry(51), (GalleryEntry{"gal_suit_cozumel_gh", "DA COZUMEL \u2014 full model, back"}));
  EXPECT_EQ(gallery_entry(52), gallery_entry(51));
  EXPECT_EQ(gallery_entry(1000), gallery_entry(51));

  // The gallery's pictures are the previews named "gal_...", in the picture table's order.
  std::vector<std::string> gallery_previews;
  for (const std::string& name : picture_names(PictureTable::png_previews)) {
    if (name.starts_with("gal_")) gallery_previews.push_back(name);
  }
  std::vector<std::string> pictures;
  for (std::size_t i = 0; i < kGalleryCount; ++i) pictures.push_back(gallery_entry(i).picture);
  EXPECT_EQ(pictures, gallery_previews);
}

struct GalleryPaint : ReferencePaint {
  GalleryPaint() {
    state.game_folder = "C:\\Games\\SCCT";
    state.install_status = InstallStatus{};
  }
  void paint() {
    canvas.clear();
    paint_ui(canvas, cuts, 880, 800, state);
  }
};

TEST(Gallery, LastEntryWithItsCounterCaptionAndNavigation) {
  for (const std::size_t gallery : {std::size_t{51}, std::size_t{70}}) {
    GalleryPaint page;
    page.state.gallery = gallery;
    page.paint();
    EXPECT_EQ(page.state.gallery, gallery) << "the paint changes nothing";
    // The frame runs from (14, 114) to (866, 770); its lowest text line is at 744.
    EXPECT_EQ(page.texts_equal("52/52"), (std::vector{text_at(694, 744, "52/52", colour::kGreen)})) << gallery;
    EXPECT_EQ(page.texts_equal("DA COZUMEL \u2014 full model, back"),
              (std::vector{text_at(24, 744, "DA COZUMEL \u2014 full model, back", colour::kLightGreen)}));
    EXPECT_EQ(page.texts_equal(" MODEL GALLERY ").size(), 1u);
    EXPECT_TRUE(page.has_call(line_at(14, 769, 866, 769, colour::kDarkGreen)));
    const std::vector<ActionId> ids = page.ids();
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(std::vector(ids.end() - 4, ids.end()), (std::vector<ActionId>{918, 913, 912, 911}));
    EXPECT_EQ(page.region(911), (Rect{779, 742, 857, 762}));

    // The picture is fitted into the frame's inside above the navigation.
    std::vector<DrawCall> pictures;
    for (const DrawCall& call : page.canvas.calls()) {
      if (call.kind == DrawCall::Kind::picture && call.rect.top >= 114) pictures.push_back(call);
    }
    ASSERT_EQ(pictures.size(), 1u);
    const auto picture = pictures.begin();
    const Rect box{22, 126, 858, 736};
    EXPECT_TRUE(box.contains(picture->rect.left, picture->rect.top) &&
                picture->rect.right <= box.right && picture->rect.bottom <= box.bottom)
        << picture->rect.left << "," << picture->rect.top << "," << picture->rect.right << "," << picture->rect.bottom;
  }
}

// The models this version cannot build carry COMING SOON as their rows do; the originals never.
TEST(Gallery, ModelsThisVersionCannotBuildAreMarkedComingSoon) {
  struct Case {
    std::size_t picture;
    bool marked;
  };
  const Case cases[] = {{0, false}, {15, false}, {16, true}, {31, true}, {32, true}, {51, true}};
  for (const Case& c : cases) {
    ReferencePaint page;
    page.state.coming_soon.mark(kRowSam, 1);
    for (std::size_t outfit = 1; outfit <= 6; ++outfit) page.state.coming_soon.mark(kRowOutfitA, outfit);
    page.state.gallery = c.picture;
    paint_gallery(page.ctx, page.state);
    EXPECT_EQ(page.texts_equal("COMING SOON").size(), c.marked ? 1u : 0u) << c.picture;
    EXPECT_EQ(gallery_model_coming_soon(page.state, c.picture), c.marked) << c.picture;
  }
  // Nothing marked: nothing is coming soon.
  EXPECT_FALSE(gallery_model_coming_soon(UiState{}, 16));
}

TEST(Gallery, ALongCaptionEndsBeforeTheNavigation) {
  ReferencePaint page;
  page.state.gallery = 0;
  // At 400 pixels across the navigation begins at 190 and the caption's room ends at 180.
  page.ctx.client_width = 400;
  paint_gallery(page.ctx, page.state);
  EXPECT_EQ(page.texts_in({24, 744, 25, 745}),
            (std::vector{text_at(24, 744, "ORIGINAL SAM A \u2014...", colour::kLightGreen)}));
  EXPECT_EQ(page.cuts, (CutList{"ORIGINAL SAM A \u2014 upper body, front"}));
  EXPECT_EQ(page.region(913), (Rect{187, 742, 217, 762}));
}

// The state an overlay is opened in: a game without the spindle, the default selection, and the
// plan of its job worked out: nothing stops it, and the container may be built on.
UiState clean_game() {
  UiState state;
  state.game_folder = "/games/scct";
  state.install_status = InstallStatus{};
  state.plan_facts = JobPlanFacts{};
  state.plan_facts->container.kind = ContainerVerdict::Kind::may_build;
  return state;
}

std::vector<TextLine> with(std::vector<TextLine> head, const std::vector<TextLine>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

const TextLine kGameLine{"> GAME ............ /games/scct", colour::kLightGreen};
const TextLine kWillInstall{"> SPINDLE ......... will be installed, v2.01", colour::kLightGreen};
const TextLine kSettings{"> SETTINGS ........ saved to BriscaSpindle.ini, not applied yet", colour::kLightGreen};
const TextLine kNoContent{"> CONTENT ......... none - the game's own models", colour::kGreen};
// Something is chosen and none of it is built.
const TextLine kNoneBuilt{"> CONTENT ......... none built - the game's own models", colour::kAmber};
const TextLine kBlank{"", colour::kGreen};
const TextLine kUnchanged{"The game's container is not changed; what is replaced is backed up.", colour::kGreen};
const TextLine kEnhanced{"> ENHANCED SCCT ... detected - compatible mode", colour::kPale};
const TextLine kBeside{
    "Brisca Spindle's files go in beside Enhanced SCCT's, the ASI way; Enhanced SCCT's files are not changed.",
    colour::kLightGreen};
const TextLine kOtherVersion{
    "This Enhanced SCCT is another version than the one Brisca Spindle was made for. It may need an update of "
    "Brisca Spindle.",
    colour::kAmber};
const TextLine kHudSkin{
    "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.",
    colour::kLightGreen};
const TextLine kStale{"Enhanced SCCT was updated; the HUD skin is fitted to its new layouts.", colour::kAmber};
const TextLine kAdmin{"This game folder needs administrator rights. Windows will ask once.", colour::kAmber};
const TextLine kNotLoaded{
    "The content is in System\\BriscaSpindle\\content; this version of the spindle does not load it into the game "
    "yet.",
    colour::kAmber};

const TextLine kUndone{
    "An older SCCT Lanthorn install is in this game (scct-torvel.txt, paket.bak): it is removed first, and "
    "dynamic-pc.umd is the original afterwards.",
    colour::kAmber};
const TextLine kApartFromTheUndo{
    "Apart from the older tool's undo, the game's container is not changed; what is replaced is backed up.",
    colour::kGreen};
const TextLine kNotBuiltHere{"> CONTENT ......... none - not built on this container", colour::kAmber};

// The plan of an install, one case a row: what the overlay says it will do.
TEST(InstallOverlay, LinesForEachInstallStatus) {
  const std::vector<TextLine> tail = {kBlank, kNoContent, kBlank, kUnchanged};
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::vector<TextLine> expected;
  };
  const Case cases[] = {
      {"a clean game", [](UiState&) {}, with({kGameLine, kWillInstall, kSettings}, tail)},
      {"no folder and no status",
       [](UiState& s) {
         s.game_folder.reset();
         s.install_status.reset();
       },
       with({{"> GAME ............ ", colour::kLightGreen}, kWillInstall, kSettings}, tail)},
      {"this version installed", [](UiState& s) { s.install_status->installed_version = "2.01"; s.install_status->spindle_files = {"System\\d3d9.dll"}; },
       with({kGameLine, {"> SPINDLE ......... stays installed, v2.01", colour::kLightGreen}, kSettings}, tail)},
      {"an older version installed", [](UiState& s) { s.install_status->installed_version = "1.4"; s.install_status->spindle_files = {"System\\d3d9.dll"}; },
       with({kGameLine, {"> SPINDLE ......... will be renewed: v1.4 becomes v2.01", colour::kLightGreen}, kSettings},
            tail)},
      {"beside the supported Enhanced SCCT",
       [](UiState& s) {
         s.install_status->loader_mode = 1;
         s.install_status->enhanced_version = EnhancedVersionFact{"supported", ""};
       },
       with({kGameLine, kWillInstall, kSettings, kEnhanced, kBeside}, tail)},
      {"displaced by another Enhanced SCCT whose layouts changed",
       [](UiState& s) {
         s.install_status->loader_mode = 2;
         s.install_status->enhanced_version = EnhancedVersionFact{"other", "1.1"};
         s.install_status->hud_layouts_stale = true;
       },
       with({kGameLine, kWillInstall, kSettings, kEnhanced, kBeside, kOtherVersion, kStale}, tail)},
      {"overwritten, no version known", [](UiState& s) { s.install_status->loader_mode = 3; },
       with({kGameLine, kWillInstall, kSettings, kEnhanced, kBeside}, tail)},
      // A version that could not be read is not called another one.
      {"beside an Enhanced SCCT whose version cannot be read",
       [](UiState& s) {
         s.install_status->loader_mode = 1;
         s.install_status->enhanced_version = EnhancedVersionFact{"unknown", ""};
       },
       with({kGameLine, kWillInstall, kSettings, kEnhanced, kBeside,
             {"The version of this Enhanced SCCT could not be read, so whether Brisca Spindle was made for it is "
              "not known.",
              colour::kAmber}},
            tail)},
      {"Enhanced SCCT removed", [](UiState& s) { s.install_status->loader_mode = 4; },
       with({kGameLine, kWillInstall, kSettings,
             {"Enhanced SCCT was removed from this game; the spindle goes back to its own place.", colour::kAmber}},
            tail)},
      {"an unknown loader mode says nothing", [](UiState& s) { s.install_status->loader_mode = 9; },
       with({kGameLine, kWillInstall, kSettings}, tail)},
      // What the job's plan says of the older tool's traces is said as it stands.
      {"the older tool's traces undone, with administrator rights",
       [](UiState& s) {
         s.install_status->legacy = {"scct-torvel.txt", "paket.bak"};
         s.plan_facts->older_tool = kUndone.text;
         s.plan_facts->undo_restores_container = true;
         s.needs_admin = true;
       },
       with({kGameLine, kWillInstall, kSettings, kUndone}, {kBlank, kNoContent, kBlank, kApartFromTheUndo, kAdmin})},
      // Where the job builds no content on this container, no content is listed, and why is said
      // once: here by the older tool's line. No undo runs, so the container is not changed at all.
      {"the older tool's traces stay, with content chosen",
       [](UiState& s) {
         s.install_status->legacy = {"Ingredients_Obj.usx.original", "paket.bak"};
         s.plan_facts->older_tool = "SCCT Lanthorn's files stay in place: why and what to do.";
         s.plan_facts->container = {ContainerVerdict::Kind::not_run, *s.plan_facts->older_tool};
         s.selection[kRowHud] = 1;
       },
       with({kGameLine, kWillInstall, kSettings,
             {"SCCT Lanthorn's files stay in place: why and what to do.", colour::kAmber}},
            {kBlank, kNotBuiltHere, kBlank, kUnchanged})},
      {"a container that is not the known original, with content chosen",
       [](UiState& s) {
         s.plan_facts->container = {ContainerVerdict::Kind::no_content, "The container is not the original: do this."};
         s.selection[kRowHud] = 1;
       },
       with({kGameLine, kWillInstall, kSettings},
            {kBlank, kNotBuiltHere, {"The container is not the original: do this.", colour::kAmber}, kBlank,
             kUnchanged})},
      {"a container that is not the known original, content chosen and installed before",
       [](UiState& s) {
         s.plan_facts->container = {ContainerVerdict::Kind::no_content, "The container is not the original: do this."};
         s.selection[kRowHud] = 1;
         s.install_status->content = {"a.usx", "b.utx"};
       },
       with({kGameLine, kWillInstall, kSettings},
            {kBlank, kNotBuiltHere, {"The container is not the original: do this.", colour::kAmber},
             {"The content installed before stays as it was: 2 file(s) in System\\BriscaSpindle\\content, built for "
              "the earlier selection, not for the one chosen now.",
              colour::kAmber},
             kBlank, kUnchanged})},
      // Without content chosen the container does not matter to the install.
      {"a container that is not the known original, nothing chosen",
       [](UiState& s) {
         s.plan_facts->container = {ContainerVerdict::Kind::no_content, "The container is not the original."};
       },
       with({kGameLine, kWillInstall, kSettings}, tail)},
      // Until the plan is worked out the overlay says so, and nothing else.
      {"the plan on its way",
       [](UiState& s) {
         s.plan_facts.reset();
         s.needs_admin = true;
       },
       {kGameLine, {"Checking what the install does on this game ...", colour::kLightGreen}, kAdmin}},
      // A stored Double Agent choice without a linked Double Agent stays chosen and is not built.
      {"a stored Double Agent knife without a link",
       [](UiState& s) { s.selection[kRowKnife] = 2; },
       with({kGameLine, kWillInstall, kSettings},
            {kBlank, kNoneBuilt,
             // The window names its own buttons for linking Double Agent, never the script's key.
             {"Not built: Knife (Double Agent) needs your Double Agent, and none is linked. Link your "
              "SplinterCell4.exe with SELECT SplinterCell4.exe on the START page (or LINK YOUR DOUBLE AGENT in the "
              "header), then install again.",
              colour::kAmber},
             {"Choices not built stay chosen in the game's launcher.ini.", colour::kGreen}, kBlank, kUnchanged})},
      // On a container that builds no content the Double Agent's advice cannot help: only the
      // container's verdict is said, first.
      {"a stored Double Agent knife without a link, on a container that is not the known original",
       [](UiState& s) {
         s.plan_facts->container = {ContainerVerdict::Kind::no_content, "The container is not the original: do this."};
         s.selection[kRowKnife] = 2;
       },
       with({kGameLine, kWillInstall, kSettings},
            {kBlank, kNotBuiltHere, {"The container is not the original: do this.", colour::kAmber}, kBlank,
             kUnchanged})},
      // A job that stops before it writes anything: its own message, and nothing else of the plan.
      {"a game folder whose path is too long",
       [](UiState& s) { s.plan_facts->refusal = "The path of the game folder is too long."; },
       {kGameLine,
        {"> SPINDLE ......... not installed: CONTINUE stops with this message", colour::kAmber},
        {"The path of the game folder is too long.", colour::kAmber}}},
      // An installed game moved to a path too long for it: the spindle stays as it is.
      {"installed, and the install refuses",
       [](UiState& s) {
         s.install_status->installed_version = "2.01";
         s.install_status->spindle_files = {"System\\d3d9.dll"};
         s.plan_facts->refusal = "The path of the game folder is too long.";
       },
       {kGameLine,
        {"> SPINDLE ......... stays as it is: CONTINUE stops with this message", colour::kAmber},
        {"The path of the game folder is too long.", colour::kAmber}}},
      // A spindle file the manifest lists is gone: APPLY makes the spindle whole again.
      {"incomplete",
       [](UiState& s) {
         s.install_status->installed_version = "2.01";
         s.install_status->listed_files = {"System\\d3d9.dll", "System\\dinput8.dll"};
         s.install_status->spindle_files = {"System\\d3d9.dll"};
       },
       with({kGameLine, {"> SPINDLE ......... made whole again, v2.01", colour::kLightGreen}, kSettings}, tail)},
      // As after a restart with content installed and STANDARD chosen everywhere: APPLY takes the
      // content out, and the overlay says so.
      {"content installed and nothing chosen: the removal is named",
       [](UiState& s) {
         s.install_status->installed_version = "2.01";
         s.install_status->spindle_files = {"System\\d3d9.dll"};
         s.install_status->content = {"a.usx", "b.utx", "c.ukx", "d.utx"};
       },
       with({kGameLine, {"> SPINDLE ......... stays installed, v2.01", colour::kLightGreen}, kSettings},
            {kBlank,
             {"> CONTENT ......... none chosen - the 4 content file(s) installed before are removed, and the game's "
              "own models stay",
              colour::kAmber},
             kBlank, kUnchanged})},
      // APPLY with content installed while the one choice stored waits for a Double Agent link:
      // nothing is built, and the line does not call that choice unchosen.
      {"content installed and the stored choice not built",
       [](UiState& s) {
         s.install_status->installed_version = "2.01";
         s.install_status->spindle_files = {"System\\d3d9.dll"};
         s.install_status->content = {"a.usx", "b.utx", "c.ukx", "d.utx"};
         s.selection[kRowKnife] = 2;
       },
       with({kGameLine, {"> SPINDLE ......... stays installed, v2.01", colour::kLightGreen}, kSettings},
            {kBlank,
             {"> CONTENT ......... none built - the 4 content file(s) installed before are removed, and the game's "
              "own models stay",
              colour::kAmber},
             // The window names its own buttons for linking Double Agent, never the script's key.
             {"Not built: Knife (Double Agent) needs your Double Agent, and none is linked. Link your "
              "SplinterCell4.exe with SELECT SplinterCell4.exe on the START page (or LINK YOUR DOUBLE AGENT in the "
              "header), then install again.",
              colour::kAmber},
             {"Choices not built stay chosen in the game's launcher.ini.", colour::kGreen}, kBlank, kUnchanged})},
  };
  for (const Case& c : cases) {
    UiState state = clean_game();
    c.set_up(state);
    EXPECT_EQ(install_overlay_lines(state, kWide), c.expected) << c.name;
  }
}

// The older tool's game on the known container, Double Agent choices selected: the container as
// it is now is not the original (START's look at it alone says so), but the undo that runs first
// gives the original back, and the plan has read that. The overlay lists the choices as they are
// built, under its own line that the container is the original afterwards, and the job builds
// them.
TEST(InstallOverlay, TheOlderToolsGameIsReadAsItsUndoLeavesIt) {
  UiState state = clean_game();
  state.install_status->legacy = {"scct-torvel.txt", "paket.bak"};
  state.container_builds_none = "System\\dynamic-pc.umd is not the known original.";
  state.original_after_undo = true;
  state.install_overlay = true;
  state.plan_facts->older_tool = kUndone.text;
  state.plan_facts->undo_restores_container = true;
  state.double_agent = "DA -- SplinterCell4.exe";
  state.launcher.double_agent_exe = "D:\\DA\\SplinterCell4.exe";
  state.double_agent_files = both_double_agent_files_found();
  state.selection[kRowRifle] = kWeaponDoubleAgent;
  const std::string shown = [&] {
    std::string text;
    for (const TextLine& line : install_overlay_lines(state, kWide)) text += line.text + "\n";
    return text;
  }();
  EXPECT_NE(shown.find(kUndone.text), std::string::npos) << shown;
  EXPECT_NE(shown.find("> RIFLE ........... DOUBLE AGENT\n"), std::string::npos) << shown;
  for (const std::string_view untrue : {"not built on this container", "not the known original", "not DOUBLE AGENT"}) {
    EXPECT_EQ(shown.find(untrue), std::string::npos) << untrue << "\n" << shown;
  }
  EXPECT_EQ(effective_selection(state)[kRowRifle], kWeaponDoubleAgent) << "the job builds it";

  // Where the plan finds that the traces stay, its own words say why nothing is built.
  state.plan_facts->undo_restores_container = false;
  state.plan_facts->container = {ContainerVerdict::Kind::not_run, "SCCT Lanthorn's files stay in place."};
  EXPECT_EQ(container_verdict_first(state), "SCCT Lanthorn's files stay in place.");
}

TEST(InstallOverlay, ContentLinesOnlyForChoicesThatApply) {
  struct Case {
    const char* name;
    std::function<void(Selection&)> choose;
    bool builds;
    bool all_built;  // every chosen row is built
  };
  const Case cases[] = {
      {"nothing chosen", [](Selection&) {}, false, true},
      {"only one outfit for all missions", [](Selection& s) { s[kRowOneOutfit] = 1; }, false, true},
      {"only parts of a rifle that is not chosen",
       [](Selection& s) {
         s[kRowRifleHdSight] = 1;
         s[kRowRifleFinish] = 1;
       },
       false, false},
      {"the HUD", [](Selection& s) { s[kRowHud] = 1; }, true, true},
      {"the high-detail rifle, which needs Double Agent", [](Selection& s) { s[kRowRifle] = kWeaponHighDetail; },
       false, false},
      {"the high-detail pistol with a finish",
       [](Selection& s) {
         s[kRowPistol] = kWeaponHighDetail;
         s[kRowPistolFinish] = 1;
       },
       true, true},
  };
  for (const Case& c : cases) {
    UiState state = clean_game();
    c.choose(state.selection);
    const std::vector<TextLine> lines = install_overlay_lines(state, kWide);
    const std::vector<TextLine> content(lines.begin() + 4, lines.end() - 2);
    // Content that is built is listed, followed by where it goes and that the game does not load
    // it; then each chosen option or choice that is not built, with why, as --install says it.
    // Where nothing is built while something is chosen, the line says that it is not built.
    const TextLine none = selection_asks_for_content(state.selection)
                              ? TextLine{"> CONTENT ......... none built - the game's own models", colour::kAmber}
                              : kNoContent;
    std::vector<TextLine> expected = c.builds ? with(selection_summary_lines(state), {kNotLoaded}) : std::vector{none};
    const std::vector<std::string> not_built = content_plan_of(state).not_built;
    for (const std::string& note : not_built) expected.push_back({window_words(note), colour::kAmber});
    if (!not_built.empty()) expected.push_back({"Choices not built stay chosen in the game's launcher.ini.", colour::kGreen});
    EXPECT_EQ(content, expected) << c.name;
    EXPECT_EQ(not_built.empty(), c.all_built) << c.name;
  }

  // With Enhanced SCCT the HUD skin gets its own line.
  UiState state = clean_game();
  state.install_status->loader_mode = 1;
  state.selection[kRowHud] = 1;
  const std::vector<TextLine> lines = install_overlay_lines(state, kWide);
  EXPECT_EQ(std::vector(lines.begin() + 3, lines.begin() + 6), (std::vector{kEnhanced, kBeside, kHudSkin}));
}

// Long texts are wrapped; the game folder is shown whole, a path longer than a line broken across
// lines, never shortened.
TEST(InstallOverlay, LongTextsAreWrappedAndTheFolderShownWhole) {
  UiState state = clean_game();
  state.game_folder = "/games/a_very_long_folder_name_that_cannot_stand_whole/Splinter_Cell_Chaos_Theory";
  state.install_status->loader_mode = 1;
  const std::vector<TextLine> lines = install_overlay_lines(state, 40);
  // Its folders end the line the path starts on; a folder longer than a line is broken within.
  EXPECT_EQ(lines[0].text, "> GAME ............ /games/");
  EXPECT_EQ(lines[1].text, "a_very_long_folder_name_that_cannot_stan");
  EXPECT_EQ(lines[2].text, "d_whole/Splinter_Cell_Chaos_Theory");
  EXPECT_EQ(lines[4], (TextLine{"> SETTINGS ........ saved to", colour::kLightGreen}));
  EXPECT_EQ(lines[5], (TextLine{"BriscaSpindle.ini, not applied yet", colour::kLightGreen}));
  EXPECT_EQ(lines[7], (TextLine{"Brisca Spindle's files go in beside", colour::kLightGreen}));
  EXPECT_EQ(lines[8], (TextLine{"Enhanced SCCT's, the ASI way; Enhanced", colour::kLightGreen}));
  EXPECT_EQ(lines[9], (TextLine{"SCCT's files are not changed.", colour::kLightGreen}));
}

// An overlay alone, at the reference unit (design pixels are pixels) in a client of any size.
struct OverlayPaint : ReferencePaint {
  OverlayPaint() { state = clean_game(); }
  void regions_cleared_paint(std::int32_t width, std::int32_t height) {
    canvas.clear();
    cuts.clear();
    state.regions.clear();
    paint(width, height);
  }
  void paint(std::int32_t width = 880, std::int32_t height = 800) {
    ctx.client_width = width;
    ctx.client_height = height;
    if (state.install_overlay) {
      paint_install_overlay(ctx, state);
    } else {
      paint_remove_overlay(ctx, state);
    }
  }
};

TEST(InstallOverlay, DrawnCentredWithOnlyItsTwoButtons) {
  OverlayPaint page;
  page.state.install_overlay = true;
  page.paint();
  // Seven lines: 620 x (114 + 7 * 16) centred in 880 x 800.
  const Rect box{130, 287, 750, 513};
  EXPECT_TRUE(page.has_call(fill_at({124, 277, 756, 519}, colour::kBackground)));
  EXPECT_TRUE(page.has_call(line_at(box.left, box.top, box.right - 1, box.top, colour::kAmber)));
  EXPECT_EQ(page.texts_equal(" INSTALL ").size(), 1u);
  EXPECT_TRUE(page.has_call(text_at(148, 305, "This is what happens now:", colour::kLightGreen)));
  EXPECT_TRUE(page.has_call(text_at(148, 331, kGameLine.text, kGameLine.colour)));
  EXPECT_TRUE(page.has_call(text_at(148, 427, kUnchanged.text, kUnchanged.colour)));
  EXPECT_EQ(page.state.regions,
            (std::vector<HitRegion>{{{148, 463, 434, 495}, action::kInstallContinue},
                                    {{446, 463, 732, 495}, action::kInstallCancel}}));
  EXPECT_TRUE(page.cuts.empty());
}

// While the plan of its job is worked out the overlay's job cannot start: CONTINUE is drawn
// without a region, and a click or Enter on it leaves the overlay open; CANCEL closes it.
TEST(InstallOverlay, TheJobWaitsForItsPlan) {
  OverlayPaint page;
  page.state.install_overlay = true;
  page.state.plan_facts.reset();
  page.paint();
  EXPECT_EQ(page.ids(), (std::vector<ActionId>{action::kInstallCancel}));
  apply_action(page.state, action::kInstallContinue, UiServices{});
  EXPECT_TRUE(page.state.install_overlay);
  page.state.plan_facts = JobPlanFacts{};
  apply_action(page.state, action::kInstallContinue, UiServices{});
  EXPECT_FALSE(page.state.install_overlay);

  page.state.uninstall_overlay = true;
  page.state.plan_facts.reset();
  page.state.regions.clear();
  page.paint();
  EXPECT_EQ(page.ids(), (std::vector<ActionId>{action::kRemoveCancel}));
  for (const ActionId id : {action::kRemoveKeepSettings, action::kRemoveEverything}) {
    apply_action(page.state, id, UiServices{});
    EXPECT_TRUE(page.state.uninstall_overlay) << id;
  }
  apply_action(page.state, action::kRemoveCancel, UiServices{});
  EXPECT_FALSE(page.state.uninstall_overlay);
}

// Lines that do not fit scroll: the room's last row holds UP and DOWN with the lines shown, the
// arrow keys, the wheel and those links reach every line, nothing is dropped, and CONTINUE and
// CANCEL stay at the bottom. The remove overlay scrolls the same way.
TEST(InstallOverlay, LinesThatDoNotFitScrollAboveTheButtons) {
  OverlayPaint page;
  page.state.install_overlay = true;
  page.state.needs_admin = true;
  page.state.install_status->loader_mode = 2;
  page.state.install_status->enhanced_version = EnhancedVersionFact{"other", "1.1"};
  page.state.install_status->hud_layouts_stale = true;
  page.state.install_status->legacy = {"scct-torvel.txt", "paket.bak"};
  page.state.plan_facts->older_tool = kUndone.text;
  page.state.selection[kRowHud] = 1;
  page.state.selection[kRowSam] = kWeaponHighDetail;
  const std::vector<TextLine> lines = install_overlay_lines(page.state, 73);
  ASSERT_GT(lines.size(), 18u);
  const std::size_t last_first = lines.size() - 16;

  // 880 x 400: the box is 380 high from 10 to 390; 17 rows from 54 end by 330, the last of them
  // the scroll row, so 16 lines show at a time.
  const auto shown = [&](std::size_t first) {
    for (std::size_t i = 0; i < 16; ++i) {
      const auto y = static_cast<std::int32_t>(54 + 16 * i);
      EXPECT_EQ(page.texts_in({148, y, 750, y + 1}),
                (std::vector{text_at(148, y, lines[first + i].text, lines[first + i].colour)}))
          << first << " " << i;
    }
    EXPECT_TRUE(page.cuts.empty()) << page.cuts.front();
    EXPECT_EQ(page.region(action::kInstallContinue), (Rect{148, 340, 434, 372}));
    EXPECT_EQ(page.region(action::kInstallCancel), (Rect{446, 340, 732, 372}));
  };
  page.paint(880, 400);
  shown(0);
  EXPECT_EQ(page.state.overlay_page, 16u);
  EXPECT_EQ(page.texts_equal(fmt::format("lines 1-16 of {}", lines.size())).size(), 1u);
  // At the top only DOWN moves; it follows the two buttons in the regions, so Tab reaches them first.
  EXPECT_EQ(page.ids(),
            (std::vector<ActionId>{action::kInstallContinue, action::kInstallCancel, action::kOverlayDown}));

  // Down to the end and one more: the overlay stops at its last page, and UP comes back.
  for (std::size_t i = 0; i <= last_first; ++i) apply_action(page.state, action::kOverlayDown, UiServices{});
  page.regions_cleared_paint(880, 400);
  shown(last_first);
  EXPECT_EQ(page.state.overlay_scroll, last_first);
  EXPECT_EQ(page.ids(), (std::vector<ActionId>{action::kInstallContinue, action::kInstallCancel, action::kOverlayUp}));
  apply_action(page.state, action::kOverlayUp, UiServices{});
  page.regions_cleared_paint(880, 400);
  shown(last_first - 1);

  // The remove overlay at 880 x 200: its lines from 30, five at a time, with the same scroll row
  // above its three buttons.
  page.state.install_overlay = false;
  page.state.uninstall_overlay = true;
  page.state.overlay_scroll = 0;  // as the click that opens it sets it
  page.state.plan_facts->user_settings = UserSettingsFate::other_copy;
  page.regions_cleared_paint(880, 200);
  const std::vector<TextLine> removal = remove_overlay_lines(page.state, 78);
  EXPECT_TRUE(page.cuts.empty());
  EXPECT_EQ(page.texts_equal(fmt::format("lines 1-5 of {}", removal.size())).size(), 1u);
  EXPECT_EQ(page.ids(), (std::vector<ActionId>{action::kRemoveKeepSettings, action::kRemoveEverything,
                                               action::kRemoveCancel, action::kOverlayDown}));
}

// In a wide window the overlay whose lines would scroll at its own width takes the width it needs
// from the window, and then shows every line; where its lines fit, it keeps its width.
TEST(InstallOverlay, AWideWindowGivesItsWidthToLinesThatWouldScroll) {
  OverlayPaint page;
  page.state.install_overlay = true;
  page.state.needs_admin = true;
  page.state.install_status->legacy = {"scct-torvel.txt", "paket.bak"};
  page.state.plan_facts->older_tool = kUndone.text;
  page.state.selection[kRowHud] = 1;
  page.state.selection[kRowSam] = kWeaponHighDetail;
  page.state.selection[kRowKnife] = 2;  // not linked: a long note
  page.state.selection[kRowPistol] = 2;
  page.paint(1900, 520);
  EXPECT_EQ(page.state.overlay_page, 0u);  // nothing scrolls
  EXPECT_TRUE(page.texts_equal("[ DOWN ]").empty());
  const Rect cont = page.region(action::kInstallContinue).value();
  const Rect cancel = page.region(action::kInstallCancel).value();
  EXPECT_GT(cancel.right - cont.left, 620);
  EXPECT_TRUE(page.cuts.empty());

  page.regions_cleared_paint(1900, 800);  // room enough at 620
  EXPECT_EQ(page.region(action::kInstallCancel).value().right - page.region(action::kInstallContinue).value().left,
            620 - 36);
}

// While the linked Double Agent's files are checked, the install overlay opens with that and
// no plan, and CONTINUE takes no click; the verdict fills it in.
TEST(InstallOverlay, WaitsForTheCheckOfTheDoubleAgentFiles) {
  OverlayPaint page;
  page.state.install_overlay = true;
  page.state.double_agent = "DA -- SplinterCell4.exe";
  page.state.launcher.double_agent_exe = "D:\\DA\\SplinterCell4.exe";
  page.state.double_agent_files = both_double_agent_files_found();
  page.state.selection[kRowKnife] = kWeaponDoubleAgent;
  page.state.double_agent_files_check.wanted = DoubleAgentFilesStamp{"D:\\DA\\SplinterCell4.exe", {}, {}};
  EXPECT_EQ(install_overlay_lines(page.state, kWide),
            (std::vector<TextLine>{
                kGameLine,
                {"> CONTENT ......... checking your Double Agent files...", colour::kAmber},
                {"CONTINUE waits until they are checked; a large Common.lin takes a moment.", colour::kGreen}}));
  page.paint();
  EXPECT_EQ(region_ids(page.state), (std::vector<ActionId>{action::kInstallCancel}));

  page.state.double_agent_files_check.wanted.reset();
  page.state.double_agent_files = {};  // the verdict: neither file is there
  const std::vector<TextLine> lines = install_overlay_lines(page.state, kWide);
  EXPECT_NE(std::find(lines.begin(), lines.end(), kNoneBuilt), lines.end());
  page.state.regions.clear();  // as every paint of the window begins
  page.paint();
  EXPECT_EQ(region_ids(page.state), (std::vector<ActionId>{action::kInstallContinue, action::kInstallCancel}));
}

TEST(RemoveOverlay, Lines) {
  const TextLine question{"Remove Brisca Spindle from this game?", colour::kPale};
  const TextLine taken_out{
      "The spindle and the content it installed are taken out; files that were there before come back. The game's "
      "own save games are never touched.",
      colour::kLightGreen};
  const TextLine keep{
      "KEEP MY SETTINGS leaves your settings for the next install. REMOVE EVERYTHING leaves nothing behind, on this "
      "PC as well.",
      colour::kLightGreen};
  const TextLine older_tool{"SCCT Lanthorn's files stay in place: why and what to do.", colour::kAmber};
  const TextLine other_copy{
      "KEEP MY SETTINGS leaves your settings for the next install. REMOVE EVERYTHING removes them from this game; "
      "your launcher.ini on this PC (with the Double Agent link) stays, since another copy of the game has the "
      "spindle.",
      colour::kLightGreen};

  UiState state = clean_game();
  const TextLine folder{"/games/scct", colour::kGreen};
  const TextLine blank{"", colour::kLightGreen};
  EXPECT_EQ(remove_overlay_lines(state, kWide), (std::vector{question, folder, blank, taken_out, keep}));

  // What the plan says of the older tool's traces and of the per-user launcher.ini, as it stands.
  state.plan_facts->older_tool = older_tool.text;
  state.needs_admin = true;
  state.game_folder.reset();
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank, taken_out, keep, older_tool, kAdmin}));
  state.plan_facts->user_settings = UserSettingsFate::other_copy;
  state.plan_facts->user_settings_double_agent = true;
  state.needs_admin = false;
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank, taken_out, other_copy, older_tool}));
  // A per-user file that links no Double Agent is not said to.
  state.plan_facts->user_settings_double_agent = false;
  const TextLine other_copy_unlinked{
      "KEEP MY SETTINGS leaves your settings for the next install. REMOVE EVERYTHING removes them from this game; "
      "your launcher.ini on this PC stays, since another copy of the game has the spindle.",
      colour::kLightGreen};
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank, taken_out, other_copy_unlinked, older_tool}));

  // A game moved to a path too long for the spindle's files: the removal refuses with its own
  // message, and the overlay promises nothing else.
  state.plan_facts->refusal = "The spindle was not removed: the path is too long.";
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank,
                         TextLine{"A removal changes nothing here; it stops with this message:", colour::kAmber},
                         TextLine{"The spindle was not removed: the path is too long.", colour::kAmber}}));

  // A game without a manifest: nothing of this tool's is there to take out.
  state.plan_facts->refusal.reset();
  state.plan_facts->user_settings = UserSettingsFate::none;
  state.plan_facts->older_tool.reset();
  state.plan_facts->nothing_installed = true;
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank,
                         TextLine{"Nothing was installed by this tool in this game: there is no spindle and no content "
                                  "to take out. The game's own save games are never touched.",
                                  colour::kLightGreen},
                         keep}));

  // A folder without the game's container or program and without a manifest: nothing is touched,
  // the settings neither.
  state.plan_facts->removal_touches_nothing = true;
  state.plan_facts->user_settings = UserSettingsFate::goes;
  EXPECT_EQ(remove_overlay_lines(state, kWide).back(),
            (TextLine{"While a file of the game is missing (below), nothing in this folder is touched: the settings in "
                      "this game and your launcher.ini on this PC stay either way.",
                      colour::kLightGreen}));

  // What the removal leaves as another program's or the user's is named before the click, in the
  // window's words.
  state.plan_facts->removal_touches_nothing = false;
  state.plan_facts->nothing_installed = false;
  state.plan_facts->removal_stays = {"System\\dinput8.dll: changed by another program since the install, left in place",
                                     "If you want System\\BriscaSpindle gone, move them out of it, then run --uninstall "
                                     "again."};
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank, taken_out,
                         TextLine{"These stay in the game, since they are not the tool's:", colour::kAmber},
                         TextLine{"- System\\dinput8.dll: changed by another program since the install, left in place",
                                  colour::kAmber},
                         TextLine{"- If you want System\\BriscaSpindle gone, move them out of it, then UNINSTALL again.",
                                  colour::kAmber},
                         TextLine{"KEEP MY SETTINGS leaves your settings for the next install. REMOVE EVERYTHING "
                                  "leaves nothing behind, on this PC as well.",
                                  colour::kLightGreen}}));

  // An original its backup no longer holds (a virus scanner took it) is named before the click, as
  // the removal then says it; the removal still takes everything of the tool's out.
  state.plan_facts->removal_stays.clear();
  state.plan_facts->removal_lost = {"System\\d3d9.dll: the spindle's file removed; its backup was gone before this run"};
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank,
                         TextLine{"The spindle and the content it installed are taken out; files that were there "
                                  "before come back, but for those named below. The game's own save games are never "
                                  "touched.",
                                  colour::kLightGreen},
                         TextLine{"These do not come back as the install kept them; the removal then says:",
                                  colour::kAmber},
                         TextLine{"- System\\d3d9.dll: the spindle's file removed; its backup was gone before this run",
                                  colour::kAmber},
                         TextLine{"KEEP MY SETTINGS leaves your settings for the next install. REMOVE EVERYTHING "
                                  "leaves nothing behind, on this PC as well.",
                                  colour::kLightGreen}}));
  state.plan_facts->removal_lost.clear();

  // A removal that finishes what one cut short left of the tool's folder says so.
  state.plan_facts->finishes_cut_short = "C:\\Games\\SCCT\\System\\BriscaSpindle: what a removal that was cut short "
                                         "left of the tool's folder here is taken out now";
  EXPECT_EQ(remove_overlay_lines(state, kWide)[3],
            (TextLine{"C:\\Games\\SCCT\\System\\BriscaSpindle: what a removal that was cut short left of the tool's "
                      "folder here is taken out now. The game's own save games are never touched.",
                      colour::kLightGreen}));
  state.plan_facts->finishes_cut_short.reset();

  state.plan_facts.reset();
  EXPECT_EQ(remove_overlay_lines(state, kWide),
            (std::vector{question, TextLine{"", colour::kGreen}, blank,
                         TextLine{"Checking what the removal does on this game ...", colour::kLightGreen}}));

  // A folder longer than a line is broken across lines after its folders, never shortened.
  state.game_folder = "/games/a_long_folder_name/Splinter_Cell";
  const std::vector<TextLine> narrow = remove_overlay_lines(state, 20);
  EXPECT_EQ(narrow[1].text, "/games/");
  EXPECT_EQ(narrow[2].text, "a_long_folder_name/");
  EXPECT_EQ(narrow[3].text, "Splinter_Cell");
}

TEST(RemoveOverlay, ThreeButtonsInProportionAcrossANarrowWindow) {
  OverlayPaint page;
  page.state.uninstall_overlay = true;
  // 660 wide: the box fills it less 20, from 10 to 650; seven lines make it 208 high.
  page.paint(660, 800);
  EXPECT_EQ(page.texts_equal(" UNINSTALL ").size(), 1u);
  EXPECT_TRUE(page.has_call(line_at(10, 296, 649, 296, colour::kAmber)));
  EXPECT_TRUE(page.has_call(text_at(28, 316, "Remove Brisca Spindle from this game?", colour::kPale)));
  // 584 pixels of buttons, shared 28 : 21 : the rest.
  EXPECT_EQ(page.state.regions, (std::vector<HitRegion>{{{28, 454, 305, 486}, action::kRemoveKeepSettings},
                                                        {{315, 454, 522, 486}, action::kRemoveEverything},
                                                        {{532, 454, 632, 486}, action::kRemoveCancel}}));
}

}  // namespace
}  // namespace bs::ui
