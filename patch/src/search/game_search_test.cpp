#include "search/game_search.h"

#include <gtest/gtest.h>

#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::game_path;

TEST(SteamLibraryPaths, TakesQuotedValuesOfLinesThatBeginWithTheKey) {
  const std::string vdf =
      "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\r\n"
      "\t\t\"pathx\"\t\t\"E:\\\\Other\"\r\n\t\t\"label\"\t\t\"\"\r\n\t}\r\n  \"path\"   \"C:\\\\Program Files (x86)\\\\Steam\"  \n"
      "\"path\"\"F:\\\\x\\\\\\\\y\"";
  EXPECT_EQ(steam_library_paths(vdf, "\"path\""),
            (std::vector<std::string>{"D:\\SteamLibrary", "C:\\Program Files (x86)\\Steam", "F:\\x\\\\y"}));
  EXPECT_EQ(steam_library_paths("\t\"installdir\"\t\t\"Splinter Cell Chaos Theory\"\n", "\"installdir\""),
            std::vector<std::string>{"Splinter Cell Chaos Theory"});
  EXPECT_EQ(steam_library_paths("", "\"path\""), std::vector<std::string>{});
  EXPECT_EQ(steam_library_paths("\"Path\" \"x\"", "\"path\""), std::vector<std::string>{});  // case counts
}

// Folders compare as Windows compares them: letter case, separators, "." and ".." aside.
TEST(SameFolder, ComparesAsWindowsDoes) {
  EXPECT_TRUE(same_game_folder("/games/sc3", "/games//sc3/"));
  EXPECT_TRUE(same_game_folder("/games/./sc3", "/games/sc3"));
  EXPECT_TRUE(same_game_folder("/games/SC3", "/games/sc3"));
  EXPECT_TRUE(same_game_folder("/games/sc3/..", "/games"));
  EXPECT_FALSE(same_game_folder("/games/sc3", "/games/sc4"));
  EXPECT_FALSE(same_game_folder("/games/sc3", "/games/sc3/System"));
}

// A drive root laid out like a Windows drive inside a temporary folder.
class GameSearch : public ::testing::Test {
 protected:
  testkit::TempDir drive_{"drive"};
  fs::path drive() const { return drive_.path(); }
  fs::path game_at(std::string_view relative) { return testkit::make_game_folder(game_path(drive(), relative)); }
};

TEST_F(GameSearch, FindsSteamCopiesThroughLibrariesAndManifests) {
  const fs::path library = game_path(drive(), "SteamLibrary");
  testkit::write_text(game_path(library, "steamapps\\appmanifest_13570.acf"),
                      "\"AppState\"\n{\n\t\"installdir\"\t\t\"Splinter Cell Chaos Theory\"\n}\n");
  const fs::path game = game_at("SteamLibrary\\steamapps\\common\\Splinter Cell Chaos Theory");

  // The library is listed by Steam and is also a base folder of its own: one candidate, also where
  // Steam's list spells the library in other letter case, which names the same folder on Windows.
  for (const std::string& listed : {path_to_utf8(library), ascii_lower(path_to_utf8(library))}) {
    SCOPED_TRACE(listed);
    testkit::write_text(game_path(drive(), "Program Files (x86)\\Steam\\steamapps\\libraryfolders.vdf"),
                        "\"libraryfolders\"\n{\n \"0\"\n {\n  \"path\"  \"" + listed + "\"\n }\n}\n");
    const auto list = find_games_in({drive()});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(same_game_folder(list[0].folder, game));
    EXPECT_EQ(list[0].store, "steam");
    EXPECT_EQ(list[0].start, "steam://rungameid/13570");
  }
}

TEST_F(GameSearch, FindsStoreCopiesByNameAndSortsThemByStore) {
  const fs::path gog = game_at("GOG Games\\Splinter Cell Chaos Theory");
  const fs::path retail = game_at("Games\\Chaos Theory");
  const fs::path ubisoft = game_at("Program Files (x86)\\Ubisoft\\Splinter Cell Chaos Theory");
  fs::create_directories(game_path(drive(), "Games\\Splinter Cell Double Agent\\System"));
  game_at("Games\\Thief");  // a game folder whose name does not say it is ours

  const auto list = find_games_in({drive()});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(same_game_folder(list[0].folder, gog));
  EXPECT_EQ(list[0].store, "gog");
  EXPECT_EQ(list[0].start, path_to_utf8(game_path(gog, "System\\splintercell3.exe")));
  EXPECT_TRUE(same_game_folder(list[1].folder, retail));
  EXPECT_EQ(list[1].store, "retail");
  EXPECT_TRUE(same_game_folder(list[2].folder, ubisoft));
  EXPECT_EQ(list[2].store, "ubisoft");
}

TEST_F(GameSearch, NothingToFindGivesAnEmptyList) {
  EXPECT_TRUE(find_games_in({}).empty());
  EXPECT_TRUE(find_games_in({drive(), drive() / "missing"}).empty());
}

TEST_F(GameSearch, CandidateLookupAndOtherInstalledCopies) {
  const fs::path a = game_at("Games\\Chaos Theory A");
  const fs::path b = game_at("Games\\Chaos Theory B");
  const auto list = find_games_in({drive()});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(find_candidate_for_folder(list, a / "."));
  EXPECT_FALSE(find_candidate_for_folder(list, drive()));
  EXPECT_FALSE(other_copy_installed(list, a));
  EXPECT_EQ(other_copies(list, a), (OtherCopies{.this_found = true}));
  const fs::path b_found = find_candidate_for_folder(list, b)->folder;
  // B holds the settings a removal kept: no spindle, but the per-user settings serve it.
  testkit::write_text(game_path(b, "System\\BriscaSpindle\\BriscaSpindle.ini"), "[Display]\r\n");
  EXPECT_FALSE(other_copy_installed(list, a));
  EXPECT_EQ(other_copies(list, a), (OtherCopies{.this_found = true, .with_settings = b_found}));
  testkit::write_text(game_path(b, "System\\BriscaSpindle\\install.ini"), "[install]\r\nversion=2.01\r\n");
  EXPECT_TRUE(other_copy_installed(list, a));
  EXPECT_FALSE(other_copy_installed(list, b));
  EXPECT_EQ(other_copies(list, a), (OtherCopies{.this_found = true, .with_spindle = b_found}));
  // Neither asks about the game itself under another spelling of its folder.
  EXPECT_FALSE(other_copy_installed(list, path_from_utf8(ascii_lower(path_to_utf8(b)))));
  EXPECT_TRUE(other_copies(list, b / ".").this_found);
}

}  // namespace
}  // namespace bs
