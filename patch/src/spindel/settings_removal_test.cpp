// The per-user launcher.ini is shared by every copy of the game on the PC: a removal takes it with
// the game it names, or where the game it names is gone or holds neither the spindle nor kept
// settings, never while another copy with either names it, and says which it kept and why. The
// game's own settings go with the removal from their game in every row, and the last removal
// leaves the per-user file nowhere.

#include "spindel/settings_removal.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "search/game_search.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class SharedSettings : public spindel_test::GameFixture {
 protected:
  UninstallOptions removal() const {
    UninstallOptions o = options();
    // The copies the game search finds (none unless a row says so).
    o.other_copies = [this](const fs::path& root) { return other_copies(found_, root); };
    o.user_data_dir = user_dir();
    return o;
  }
  fs::path user_dir() const { return temp_.path() / "user"; }
  fs::path user_ini() const { return user_dir() / "launcher.ini"; }
  // The per-user file as the window writes it, naming `game` (nothing: no game key).
  void user_settings(const std::optional<fs::path>& game) const {
    std::string text = "[launcher]\r\n";
    if (game) text += "game=" + path_to_utf8(*game) + "\r\n";
    text += "double-agent-exe=C:\\SCDA\\System\\SplinterCell4.exe\r\nwindow-width=1024\r\n";
    testkit::write_text(user_ini(), text);
  }
  std::string stays_because(std::string_view why) const {
    return fmt::format("Your launcher.ini on this PC ({}) stays, since {}; it holds the window's settings and the link "
                       "to your Double Agent.",
                       path_to_utf8(user_ini()), why);
  }
  std::vector<GameCandidate> found_;
};

TEST_F(SharedSettings, ThePerUserFileGoesOnlyWithTheGameItNames) {
  struct Row {
    const char* name;
    // Makes this game (root_) from the original `first`, installed with its settings, and writes
    // the per-user file; gives what the stay note says, or nothing where the file goes.
    std::function<std::optional<std::string>(const fs::path& first)> make;
  };
  const auto settings_of = [this] {
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
    put("System\\BriscaSpindle\\launcher.ini", "[launcher]\r\npistol=1\r\n");
  };
  const Row rows[] = {
      {"a whole copy of the installed game, the file naming the original",
       [&](const fs::path& first) -> std::optional<std::string> {
         spindel_test::copy_whole(first, root_);
         user_settings(first);
         return stays_because(fmt::format("it names another game folder ({}), whose settings it holds",
                                          path_to_utf8(first)));
       }},
      {"a copy holding only the spindle's settings, the file naming the original",
       [&](const fs::path& first) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
         user_settings(first);
         return stays_because(fmt::format("it names another game folder ({}), whose settings it holds",
                                          path_to_utf8(first)));
       }},
      {"a copy holding only launcher.ini, the file naming no game",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         put("System\\BriscaSpindle\\launcher.ini", "[launcher]\r\npistol=1\r\n");
         user_settings(std::nullopt);
         return stays_because(
             "it names no game folder and the spindle is not installed in this game (it has no install manifest)");
       }},
      {"never installed here, only the choices the window saved, the file naming this game",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         settings_of();
         user_settings(root_);
         return std::nullopt;
       }},
      {"removed keeping the settings before, the file naming this game",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         install();
         settings_of();
         user_settings(root_);
         UninstallOptions keep = removal();
         keep.keep_settings = true;
         const auto kept = remove(keep);
         EXPECT_TRUE(kept && spindel_test::says(*kept, "settings kept"));
         EXPECT_TRUE(fs::exists(user_ini()));
         return std::nullopt;
       }},
      {"renamed since the install, the file naming its old name",
       [&](const fs::path&) -> std::optional<std::string> {
         const fs::path copy = root_;
         root_ = testkit::make_game_folder(copy.parent_path() / "old name");
         install();
         settings_of();
         user_settings(root_);
         fs::rename(root_, copy);
         root_ = copy;
         return std::nullopt;
       }},
      {"moved since the install, the file naming where it was",
       [&](const fs::path&) -> std::optional<std::string> {
         const fs::path copy = root_;
         root_ = testkit::make_game_folder(copy.parent_path() / "Games" / "SCCT");
         install();
         settings_of();
         user_settings(root_);
         fs::rename(root_, copy);
         fs::remove(copy.parent_path() / "Games");
         root_ = copy;
         return std::nullopt;
       }},
      {"removed first of two found copies with the spindle, the file naming it",
       [&](const fs::path& first) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         install();
         settings_of();
         user_settings(root_);
         found_ = {{first, "", "retail"}, {root_, "", "retail"}};
         return stays_because("another copy of the game on this computer still has the spindle");
       }},
      {"installed here, the file naming this game",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         install();
         settings_of();
         user_settings(root_);
         return std::nullopt;
       }},
      {"installed here, the file naming this game's System folder",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         install();
         settings_of();
         user_settings(root_ / "System");
         return std::nullopt;
       }},
      {"installed here, the file naming no game",
       [&](const fs::path&) -> std::optional<std::string> {
         testkit::make_game_folder(root_);
         install();
         settings_of();
         user_settings(std::nullopt);
         return std::nullopt;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    fs::remove_all(user_dir());
    found_.clear();
    // The original, installed with its settings, in a folder the game search does not see.
    root_ = testkit::make_game_folder(fresh.path() / "original");
    const fs::path first = root_;
    install();
    settings_of();
    const auto original = spindel_test::snapshot(first);
    root_ = fresh.path() / "copy";
    const std::optional<std::string> stays = row.make(first);
    if (HasFatalFailure()) return;
    const std::string per_user = testkit::read_text(user_ini());

    const auto removed = remove(removal());
    ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
    const Strings& notes = *removed;
    EXPECT_NE(std::ranges::find(notes, "settings removed"), notes.end()) << fmt::format("{}", fmt::join(notes, "\n"));
    EXPECT_FALSE(has("System\\BriscaSpindle"));
    if (stays) {
      EXPECT_EQ(notes.back(), *stays);
      EXPECT_EQ(testkit::read_text(user_ini()), per_user);
    } else {
      EXPECT_TRUE(std::ranges::none_of(notes, is_user_settings_note)) << notes.back();
      EXPECT_FALSE(fs::exists(user_dir()));
    }
    // The original is untouched, spindle and settings; its removal, the last, takes the file where
    // it stayed: it names the original, or a game that now holds nothing of the tool's, or none.
    EXPECT_EQ(spindel_test::snapshot_diff(original, spindel_test::snapshot(first)), "");
    if (!stays) continue;
    root_ = first;
    const auto second = remove(removal());
    ASSERT_TRUE(second) << second.error().value_or("the game is running");
    EXPECT_TRUE(std::ranges::none_of(*second, is_user_settings_note)) << second->back();
    EXPECT_FALSE(fs::exists(user_dir()));
  }
}

#ifdef _WIN32
// The folder's 8.3 short name, as Windows gives it (the path itself where it gives none).
fs::path short_name(const fs::path& path) {
  std::wstring out(1024, L'\0');
  const DWORD n = GetShortPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return fs::path(out);
}

// A drive letter that no drive answers to: a drive that is not plugged in.
std::optional<std::string> unplugged_drive() {
  for (char letter = 'Y'; letter >= 'M'; --letter) {
    const std::string root = fmt::format("{}:\\", letter);
    std::error_code ec;
    if (!fs::exists(path_from_utf8(root), ec)) return root;
  }
  return std::nullopt;
}
#endif

// The file goes with the last removal of a game that uses it, along each road players take: the
// window writes no game folder for a game it found, so a file naming none serves the games found.
// It stays while another game holds the spindle or the settings the player kept, and through a
// removal that takes nothing of the tool's; a game on a drive that is not plugged in is not gone;
// and the one copy found under another spelling (letter case, its 8.3 name) is this game itself.
TEST_F(SharedSettings, TheFileGoesWithTheLastRemovalOfAGameThatUsesIt) {
  struct Step {
    char game;  // 'A' or 'B'
    bool keep;  // --keep-settings (KEEP MY SETTINGS)
    bool file_stays;
  };
  struct Row {
    const char* name;
    std::string names;       // what the file's game key names: "", "A", "gone", "unplugged"
    std::string found;       // the copies the search finds: A, B; a: A in other letter case; s: A by its 8.3 name
    std::string installed;   // the games installed first
    std::vector<Step> steps;
  };
  const Row rows[] = {
      {"a found game kept, then removed", "", "A", "A", {{'A', true, true}, {'A', false, false}}},
      {"two found games both kept, then both removed",
       "",
       "AB",
       "AB",
       {{'A', true, true}, {'B', true, true}, {'A', false, true}, {'B', false, false}}},
      {"A kept, then B removed, then A", "", "AB", "AB", {{'A', true, true}, {'B', false, true}, {'A', false, false}}},
      {"the file naming A, B kept, then A removed, then B",
       "A",
       "AB",
       "AB",
       {{'B', true, true}, {'A', false, true}, {'B', false, false}}},
      {"the file naming a folder that is gone, a removal where nothing was installed", "gone", "", "",
       {{'A', false, true}}},
      {"the only copy found named in other letter case", "", "a", "A", {{'A', false, false}}},
      {"the only copy found named by its 8.3 name", "", "s", "A", {{'A', false, false}}},
#ifdef _WIN32
      {"the file naming a game on a drive not plugged in", "unplugged", "A", "A", {{'A', false, true}}},
      {"the file naming a game on a drive not plugged in, nothing installed here", "unplugged", "", "",
       {{'A', false, true}}},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    fs::remove_all(user_dir());
    const fs::path a = testkit::make_game_folder(fresh.path() / "Chaos Theory Copy A");
    const fs::path b = testkit::make_game_folder(fresh.path() / "Chaos Theory Copy B");
    const auto game = [&](char which) { return which == 'B' ? b : a; };
    for (const char which : row.installed) {
      root_ = game(which);
      install();
      put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
    }
    found_.clear();
    for (const char which : row.found) {
      fs::path spelled = game(which);
      if (which == 'a') spelled = path_from_utf8(ascii_lower(path_to_utf8(a)));
#ifdef _WIN32
      if (which == 's') spelled = short_name(a);
#else
      if (which == 's') spelled = a;
#endif
      found_.push_back({spelled, "", "retail"});
    }
    std::optional<fs::path> named;
    if (row.names == "A") named = a;
    if (row.names == "gone") named = fresh.path() / "Games" / "SCCT";
#ifdef _WIN32
    if (row.names == "unplugged") {
      const auto drive = unplugged_drive();
      ASSERT_TRUE(drive);
      named = path_from_utf8(*drive + "Games\\SCCT");
    }
#endif
    user_settings(named);
    const std::string per_user = testkit::read_text(user_ini());
    for (const Step& step : row.steps) {
      SCOPED_TRACE(fmt::format("{} {}", step.keep ? "--keep-settings on" : "--uninstall of", step.game));
      root_ = game(step.game);
      UninstallOptions options = removal();
      options.keep_settings = step.keep;
      const auto removed = remove(options);
      ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
      EXPECT_EQ(fs::exists(user_ini()), step.file_stays) << spindel_test::lines_of(*removed);
      if (step.file_stays) {
        EXPECT_EQ(testkit::read_text(user_ini()), per_user);
      }
      // Where it stays through a removal that takes the settings, the reply says why.
      if (step.file_stays && !step.keep) {
        EXPECT_TRUE(std::ranges::any_of(*removed, is_user_settings_note)) << spindel_test::lines_of(*removed);
      }
    }
  }
}

// The per-user file waits for the game's settings: with the spindle's settings file held open by
// another program it is still there, the reply says the removal is unfinished, and the run after
// it takes both.
TEST_F(SharedSettings, ThePerUserFileWaitsForTheGamesSettings) {
  install();
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
  user_settings(root_);
  FaultyFileOps held;
  held.fail(FaultyFileOps::Op::remove, FaultyFileOps::named("BriscaSpindle.ini"), in_use_error());
  const auto stopped = remove(removal(), held);
  ASSERT_FALSE(stopped);
  ASSERT_TRUE(stopped.error());
  EXPECT_NE(stopped.error()->find("BriscaSpindle.ini could not be removed"), std::string::npos) << *stopped.error();
  EXPECT_TRUE(fs::exists(user_ini()));
  EXPECT_TRUE(has("System\\BriscaSpindle\\BriscaSpindle.ini"));
  const auto finished = remove(removal());
  ASSERT_TRUE(finished) << finished.error().value_or("the game is running");
  EXPECT_EQ(finished->back(), "settings removed");
  EXPECT_FALSE(fs::exists(user_ini()));
  EXPECT_FALSE(has("System\\BriscaSpindle"));
}

// A folder whose container is missing and that holds no manifest is left as it is, settings
// included, and the reply says the settings were kept.
TEST_F(SharedSettings, AFolderWithoutItsContainerKeepsItsSettingsAndSaysSo) {
  put("System\\BriscaSpindle\\launcher.ini", "[content]\r\nknife=double-agent\r\n");
  user_settings(root_);
  fs::remove(at("System\\dynamic-pc.umd"));
  const auto before = spindel_test::snapshot(root_);
  const auto removed = remove(removal());
  ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
  EXPECT_TRUE(spindel_test::says(*removed, "settings kept")) << spindel_test::lines_of(*removed);
  EXPECT_EQ(spindel_test::snapshot_diff(before, spindel_test::snapshot(root_)), "");
  EXPECT_TRUE(fs::exists(user_ini()));
}

}  // namespace
}  // namespace bs
