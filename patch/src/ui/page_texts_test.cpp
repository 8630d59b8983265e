// What the window says, on every page and overlay and for everything the mouse can point at:
// no key of the game it does not have, no renders it does not show, no German text of the
// build, and, with a linked Double Agent, what was found of its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/item_tables.h"
#include "ui/linked_double_agent_test.h"
#include "ui/painter.h"
#include "ui/recording_canvas.h"

namespace bs::ui {
namespace {

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The words of a text, lower-cased, split at everything that is not a letter.
std::set<std::string> words_of(const std::string& text) {
  std::set<std::string> words;
  std::string word;
  for (const char c : lower(text) + " ") {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      words.insert(word);
      word.clear();
    }
  }
  return words;
}

// Every text a paint drew, also with the mouse on each region it registered (which brings
// the help box's text for that region) and on each settings page.
std::set<std::string> texts_of(const std::function<void(UiState&)>& set_up) {
  RecordingCanvas canvas{{8, 16}, {7, 12}, {14, 24}};
  CutList cuts;
  UiState state;
  state.game_folder = "C:\\Games\\SCCT";
  state.install_status = InstallStatus{};
  state.animate = false;
  set_up(state);
  std::set<std::string> texts;
  const auto paint = [&] {
    canvas.clear();
    paint_ui(canvas, cuts, 880, 800, state);
    for (const DrawCall& call : canvas.texts()) texts.insert(call.text);
  };
  for (std::size_t page = 0; page < kSettingsPageCount; ++page) {
    state.settings_page = page;
    paint();
    const std::vector<HitRegion> regions = state.regions;
    for (const HitRegion& region : regions) {
      state.hover = region.id;
      paint();
    }
    state.hover = action::kNone;
    if (state.tab != kTabRenderer) break;
  }
  return texts;
}

struct Screen {
  const char* name;
  std::function<void(UiState&)> set_up;
};

std::vector<Screen> every_screen() {
  std::vector<Screen> screens;
  for (std::size_t tab = 0; tab < kTabCount; ++tab) {
    screens.push_back({"a tab", [tab](UiState& s) { s.tab = tab; }});
    screens.push_back({"a tab, Double Agent linked", [tab](UiState& s) {
                         s.tab = tab;
                         link_double_agent(s, "Splinter Cell: Double Agent -- SplinterCell4.exe");
                         s.selection[kRowRifle] = kWeaponDoubleAgent;
                       }});
  }
  screens.push_back({"the gallery", [](UiState& s) { s.gallery = 7; }});
  screens.push_back({"the install overlay with content", [](UiState& s) {
                       link_double_agent(s, "DA -- SplinterCell4.exe");
                       s.selection[kRowKnife] = kWeaponDoubleAgent;
                       s.install_status->legacy = {"scct-torvel.txt"};
                       s.plan_facts = JobPlanFacts{};
                       s.plan_facts->older_tool = "An older SCCT Lanthorn install is in this game.";
                       s.plan_facts->undo_restores_container = true;
                       s.plan_facts->container.kind = ContainerVerdict::Kind::may_build;
                       s.install_overlay = true;
                     }});
  screens.push_back({"the remove overlay", [](UiState& s) {
                       s.plan_facts = JobPlanFacts{};
                       s.uninstall_overlay = true;
                     }});
  screens.push_back({"busy", [](UiState& s) { s.busy = true; }});
  return screens;
}

TEST(PageTexts, NoKeysEffectsOrRendersThisBuildDoesNotHave) {
  // Words of the content build's German report and error texts, and the catalogue's German labels.
  const std::set<std::string> german = {"nicht",   "gefunden",  "fehlt",     "blaetter",  "buendel", "braucht",
                                        "paket",   "datei",     "fehler",    "keine",     "brille",  "geometrie",
                                        "gewehr",  "pistole",   "messer",    "lackierung", "schalldaempfer",
                                        "hochdetailliert", "steht", "waffenpaket", "texturpaket"};
  for (const Screen& screen : every_screen()) {
    for (const std::string& text : texts_of(screen.set_up)) {
      EXPECT_EQ(text.find("F10"), std::string::npos) << screen.name << ": " << text;
      EXPECT_EQ(text.find("F4 switches"), std::string::npos) << screen.name << ": " << text;
      EXPECT_EQ(lower(text).find("textured renders"), std::string::npos) << screen.name << ": " << text;
      EXPECT_EQ(lower(text).find("count from the next start"), std::string::npos) << screen.name << ": " << text;
      EXPECT_EQ(lower(text).find("content it loads"), std::string::npos) << screen.name << ": " << text;
      for (const std::string& word : words_of(text)) {
        EXPECT_FALSE(german.contains(word)) << screen.name << ": " << text;
      }
    }
  }
}

// The texts that promised keys, effects and renders are gone or say what this build does.
TEST(PageTexts, SayWhatThisBuildDoes) {
  std::string all;
  for (const Screen& screen : every_screen()) {
    for (const std::string& text : texts_of(screen.set_up)) all += text + "\n";
  }
  for (const std::string_view gone :
       {"In the game, F10 opens the same settings.", "Try them in the game with F10.",
        "F4 switches between your settings and the game's own look.", "Big textured renders",
        "The spindle and all content it loads are taken out"}) {
    EXPECT_EQ(all.find(gone), std::string::npos) << gone;
  }
  // The install overlay with content says where it goes and that the game does not load it;
  // with the older tool's leftovers it does not claim the game's files stay unchanged.
  EXPECT_NE(all.find("The content is in System\\BriscaSpindle\\content; this version of the"), std::string::npos);
  EXPECT_NE(all.find("Apart from the older tool's undo, the game's container is not changed;"), std::string::npos);
  EXPECT_NE(all.find("The spindle and the content it installed are taken out"), std::string::npos);
  EXPECT_NE(all.find("Common.lin: found"), std::string::npos);
}

}  // namespace
}  // namespace bs::ui
