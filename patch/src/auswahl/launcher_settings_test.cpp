/*
 * Checks how the per-user launcher.ini is read and written, and how the Double Agent content files
 * are found from the path of its program. The reading tests write INI text below a temporary
 * folder, load it and look at which fields survive the checks. The saving tests compare the bytes
 * of the file or load it again. One test redirects the data folder through environment variables,
 * and the last builds folders of generated .lin files and compares the state, path and faults
 * reported for each.
 */
#include "auswahl/launcher_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "testkit/da_content_game.h"
#include "testkit/da_texture_kit.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/lin_writer.h"
#include "testkit/pe_writer.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

// googletest builds a new fixture for each test, so files are not shared between tests. The folder
// "user" is not made here: a test that saves without writing text first relies on the save
// creating it.
class LauncherFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_.path() / "user" / "launcher.ini"; }
  LauncherSettings load_text(std::string_view text, std::int32_t w = 1920, std::int32_t h = 1080) const {
    testkit::write_text(file(), text);
    return load_launcher_settings_from(file(), w, h);
  }
  // A program file that carries Double Agent's traces.
  std::filesystem::path da_program() const {
    // The terminators are added by hand because appending a literal to a std::string leaves out
    // its closing null. They keep the two narrow names apart as separate strings.
    testkit::Bytes data = testkit::bytes_of(std::string("SplinterCell4.pdb") + '\0' + "SCDA_DemoTracking" + '\0');
    const testkit::Bytes save = testkit::utf16le("\\Ubisoft\\SplinterCell4\\Save");
    data.insert(data.end(), save.begin(), save.end());
    const auto path = dir_.path() / "DA" / "SplinterCell4.exe";
    testkit::write_file(path, testkit::pe_image_with_data(data));
    return path;
  }

  testkit::TempDir dir_{"launcher"};
};

TEST_F(LauncherFile, MissingFileGivesNothingAndTheColourPreview) {
  const LauncherSettings s = load_launcher_settings_from(file(), 1920, 1080);
  EXPECT_FALSE(s.game);
  EXPECT_FALSE(s.double_agent_exe);
  EXPECT_FALSE(s.window_size);
  EXPECT_FALSE(s.preview_green);
}

// Both limits are inclusive: 640x480 passes on a 640x480 screen, while a width of 639 is too small
// and a height of 1081 is one too many for 1080. The size is taken whole or not at all, so a width
// without a height gives nothing.
TEST_F(LauncherFile, WindowSizeMustBeValidAndFitTheScreen) {
  struct Case {
    std::string_view text;
    std::int32_t screen_w, screen_h;
    std::optional<WindowSize> size;
  };
  // A plus sign and blanks around a number are accepted, but 1600px is refused for the letters
  // after the digits, and 99999999999 is beyond the 2147483647 that a 32-bit integer holds. The
  // same 1600x900 passes or fails by the screen: it fits 1920x1080 but is wider than 1280.
  const Case cases[] = {
      {"window-width=800\nwindow-height=400\n", 1920, 1080, std::nullopt},
      {"window-width=1600\nwindow-height=900\n", 1920, 1080, WindowSize{1600, 900}},
      {"window-width=1600\nwindow-height=900\n", 1280, 1024, std::nullopt},
      {"window-width = +640 \nwindow-height=480\n", 640, 480, WindowSize{640, 480}},
      {"window-width=639\nwindow-height=480\n", 1920, 1080, std::nullopt},
      {"window-width=1600\n", 1920, 1080, std::nullopt},
      {"window-width=1600px\nwindow-height=900\n", 1920, 1080, std::nullopt},
      {"window-width=99999999999\nwindow-height=900\n", 1920, 1080, std::nullopt},
      {"window-width=1920\nwindow-height=1081\n", 1920, 1080, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_text(std::string("[launcher]\n") + std::string(c.text), c.screen_w, c.screen_h).window_size,
              c.size)
        << c.text << " on " << c.screen_w << "x" << c.screen_h;
  }
}

// Section, key and value are compared without regard to case and blanks around the value are
// dropped, but the word must match whole: greenish is not green. The key under [other] has no
// effect.
TEST_F(LauncherFile, PreviewIsGreenOnlyWhenItSaysSo) {
  struct Case {
    std::string_view text;
    bool green;
  };
  const Case cases[] = {
      {"[launcher]\npreview=green\n", true},  {"[launcher]\npreview= GREEN \n", true},
      {"[launcher]\npreview=color\n", false}, {"[launcher]\npreview=greenish\n", false},
      {"[Launcher]\nPreview=Green\n", true},  {"[other]\npreview=green\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(load_text(c.text).preview_green, c.green) << c.text;
}

TEST_F(LauncherFile, KeepsOnlyAGameFolderThatPassesTheCheck) {
  const auto game = testkit::make_game_folder(dir_.path() / "Game");
  // A path to the program itself selects the game folder too.
  const auto exe = testkit::game_path(game, "System\\splintercell3.exe");
  // The stored text differs but the result must not: a path to the program is turned into the
  // folder above its System folder.
  for (const auto& stored : {game, exe}) {
    const LauncherSettings s = load_text("[launcher]\ngame=" + path_to_utf8(stored) + "\n");
    ASSERT_TRUE(s.game) << path_to_utf8(stored);
    // Compared in canonical form because the load may spell the same folder differently, for
    // example after going up from the program.
    EXPECT_EQ(std::filesystem::weakly_canonical(*s.game), std::filesystem::weakly_canonical(game));
  }
  EXPECT_FALSE(load_text("[launcher]\ngame=" + path_to_utf8(dir_.path() / "nothing") + "\n").game);
  // A game whose container or program went missing stays stored: the window names what is missing
  // and offers the removal, which works there.
  const auto incomplete = testkit::make_game_folder(dir_.path() / "Incomplete");
  std::filesystem::remove(testkit::game_path(incomplete, "System\\dynamic-pc.umd"));
  EXPECT_TRUE(load_text("[launcher]\ngame=" + path_to_utf8(incomplete) + "\n").game);
}

TEST_F(LauncherFile, KeepsOnlyARecognisedDoubleAgentProgram) {
  const auto program = da_program();
  LauncherSettings s = load_text("[launcher]\ndouble-agent-exe=" + path_to_utf8(program) + "\n");
  ASSERT_TRUE(s.double_agent_exe);
  EXPECT_EQ(*s.double_agent_exe, program);

  const auto other = dir_.path() / "DA" / "other.exe";
  // A well-formed program image with just one of the three traces that da_program writes, which is
  // not enough to be recognised.
  testkit::write_file(other, testkit::pe_image_with_data(testkit::bytes_of("SplinterCell4.pdb")));
  EXPECT_FALSE(load_text("[launcher]\ndouble-agent-exe=" + path_to_utf8(other) + "\n").double_agent_exe);
  EXPECT_FALSE(load_text("[launcher]\ndouble-agent-exe=" + path_to_utf8(dir_.path() / "gone.exe") + "\n")
                   .double_agent_exe);
}

// A stored program that is not taken is kept as a problem with its reason, so that the window and
// the install can say once why Double Agent is not linked.
TEST_F(LauncherFile, ARejectedDoubleAgentProgramIsToldWithItsReason) {
  EXPECT_FALSE(load_text("[launcher]\ndouble-agent-exe=" + path_to_utf8(da_program()) + "\n").double_agent_rejected);
  // An empty value counts as nothing chosen and not as a bad choice, so there is no problem to
  // report.
  EXPECT_FALSE(load_text("[launcher]\ndouble-agent-exe=\n").double_agent_rejected);

  const auto other = dir_.path() / "DA" / "notepad.exe";
  testkit::write_file(other, testkit::pe_image_with_data(testkit::bytes_of("nothing of Double Agent")));
  const auto gone = dir_.path() / "DA" / "gone.exe";
  const auto rejected = [&](const std::filesystem::path& path) {
    return load_text("[launcher]\ndouble-agent-exe=" + path_to_utf8(path) + "\n").double_agent_rejected;
  };
  EXPECT_EQ(rejected(gone), (DoubleAgentLinkProblem{gone, "is not there"}));
  EXPECT_EQ(rejected(other), (DoubleAgentLinkProblem{
                                 other, "is not the program file of Splinter Cell: Double Agent (SplinterCell4.exe)"}));
  // The temporary folder exists, so the reason has to differ from that of a missing path.
  EXPECT_EQ(rejected(dir_.path()), (DoubleAgentLinkProblem{dir_.path(), "is not a file"}));
  // The reason is set into the sentence right after the path, so a reason has to read on from
  // there as a verb phrase, as "is not there" does.
  EXPECT_EQ(double_agent_link_problem_text({gone, "is not there"}),
            "The linked Double Agent program " + path_to_utf8(gone) +
                " is not there, so Double Agent is not linked: select your SplinterCell4.exe again (SELECT "
                "SplinterCell4.exe on the window's START page (or LINK YOUR DOUBLE AGENT in its header), or "
                "double-agent-exe in section [launcher] of the per-user launcher.ini).");
}

// The game folder and the program are made for real, since the load drops a path that fails its
// check and the comparison at the end would then fail.
TEST_F(LauncherFile, RoundTrip) {
  const auto game = testkit::make_game_folder(dir_.path() / "Game");
  LauncherSettings s;
  s.game = game;
  s.double_agent_exe = da_program();
  s.window_size = WindowSize{1600, 900};
  s.preview_green = true;
  ASSERT_TRUE(save_launcher_settings_to(file(), s));
  EXPECT_EQ(testkit::read_text(file()),
            "[launcher]\r\ngame=" + path_to_utf8(game) + "\r\ndouble-agent-exe=" + path_to_utf8(*s.double_agent_exe) +
                "\r\nwindow-width=1600\r\nwindow-height=900\r\npreview=green\r\n");
  const LauncherSettings back = load_launcher_settings_from(file(), 1920, 1080);
  EXPECT_EQ(back.game, s.game);
  EXPECT_EQ(back.double_agent_exe, s.double_agent_exe);
  EXPECT_EQ(back.window_size, s.window_size);
  EXPECT_TRUE(back.preview_green);
}

// An empty game leaves its line alone, but the preview has no empty state: false is written as
// color over the stored green. No lines appear for the unset program and window size, and the
// comment and the unknown key stay in place.
TEST_F(LauncherFile, SavingWithoutAGameKeepsTheStoredOne) {
  testkit::write_text(file(), "# mine\r\n[launcher]\r\ngame=C:\\Games\\SCCT\r\npreview=green\r\nother=1\r\n");
  LauncherSettings s;  // nothing present, preview color
  ASSERT_TRUE(save_launcher_settings_to(file(), s));
  EXPECT_EQ(testkit::read_text(file()), "# mine\r\n[launcher]\r\ngame=C:\\Games\\SCCT\r\npreview=color\r\nother=1\r\n");
}

TEST_F(LauncherFile, AFailedSaveNamesTheFile) {
  // A plain file takes the name of the settings folder, so launcher.ini cannot be created below
  // it.
  testkit::write_text(dir_.path() / "user", "in the way");
  const auto saved = save_launcher_settings_to(file(), LauncherSettings{});
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().starts_with("The launcher settings could not be saved to " + path_to_utf8(file()) + ": "))
      << saved.error();
}

// Sets the per-user data variables for one test and puts back what was there.
class UserDataEnvironment {
 public:
  // The old values are read in the initialiser list, which runs before the body sets the new ones.
  // Read any later, they would be the test's own values and the destructor would put those back.
  UserDataEnvironment(std::optional<std::string> data, std::optional<std::string> appdata)
      : old_data_(platform::get_env("BRISCA_SPINDLE_DATA")), old_appdata_(platform::get_env("APPDATA")) {
    set("BRISCA_SPINDLE_DATA", data);
    set("APPDATA", appdata);
  }
  // As a destructor this also runs when a failed ASSERT leaves the test early, so later tests in
  // the process see the former values.
  ~UserDataEnvironment() {
    set("BRISCA_SPINDLE_DATA", old_data_);
    set("APPDATA", old_appdata_);
  }

 private:
  // No value means the variable must be gone, not left as it was: the test without a data folder
  // depends on it, and so does restoring a variable that was unset before.
  static void set(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name, value ? value->c_str() : "");
#else
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
#endif
  }
  std::optional<std::string> old_data_;
  std::optional<std::string> old_appdata_;
};

// The inner blocks end the first environment before the second begins, so the second one stores
// the true values and not those of the first.
TEST_F(LauncherFile, PerUserFileFollowsTheDataFolder) {
  {
    UserDataEnvironment env(path_to_utf8(dir_.path() / "user"), std::nullopt);
    ASSERT_EQ(user_launcher_ini_path(), file());
    LauncherSettings s;
    s.window_size = WindowSize{800, 600};
    ASSERT_TRUE(save_launcher_settings(s));
    EXPECT_EQ(load_launcher_settings(1920, 1080).window_size, s.window_size);
    // The file still says 800x600, but neither side fits 700x500: the screen is checked on
    // loading, and saving is not given one.
    EXPECT_FALSE(load_launcher_settings(700, 500).window_size);
  }
  {
    UserDataEnvironment env(std::nullopt, std::nullopt);
    EXPECT_FALSE(user_launcher_ini_path());
    EXPECT_FALSE(load_launcher_settings(1920, 1080).window_size);
    EXPECT_EQ(save_launcher_settings(LauncherSettings{}).error(), "The settings folder of this user was not found.");
  }
}

// The Double Agent folders a user may have: the files beside the program, in one of the folders
// the content build also looks in, one of them missing, or something there that cannot be read.
TEST_F(LauncherFile, FindsTheDoubleAgentFilesWhereTheBuildReadsThem) {
  using S = DaFileState;
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> make;
    DaFileState common, tex;
    std::string common_place, tex_place;  // relative to the program's folder; empty when missing
  };
  // Real .lin files as the build reads them: Common.lin with the weapons' package, CommonTex.lin
  // with the sheets' package.
  const testkit::Bytes common = testkit::da_common_lin(testkit::da_common_parts());
  const testkit::Bytes tex = testkit::da_common_tex_lin(testkit::kDaWeaponSheets);
  // Hides the fixture's file() for the rest of the test. The bytes follow the last part of the
  // path, so one call serves whichever folder a case uses.
  const auto file = [&](const std::filesystem::path& path) {
    testkit::write_file(path, path.filename() == "Common.lin" ? common : tex);
  };
  // Files that start like Double Agent's and hold the package, but lack an object the build
  // reads: the rifle's frame (a part any rifle choice converts), the goggles' model, a part whose
  // material has no place in the game, the weapons' sheets, the goggles' sheets. Common.lin is
  // then found (its objects are judged one by one); CommonTex.lin is judged whole.
  const auto common_without = [](std::string_view name) {
    std::vector<testkit::NamedPart> parts = testkit::da_common_parts();
    // A name that matches no part would leave the file complete, and the case would fail for want
    // of its expected fault.
    std::erase_if(parts, [&](const testkit::NamedPart& p) { return p.name == name; });
    return testkit::da_common_lin(parts);
  };
  std::vector<testkit::NamedPart> unmapped = testkit::da_common_parts();
  for (testkit::NamedPart& part : unmapped) {
    // The part itself stays and just its first section is renamed, yet the fault is expected under
    // the part's name, Knife_SAM_01.
    if (part.name == "Knife_SAM_01") part.part.sections.front().name = "SomeOtherMaterial";
  }
  testkit::LinWriter goggles_missing;
  goggles_missing.text("loading Ingredients_Tex.utx");
  goggles_missing.file(testkit::whole_file(
      "..\\Common\\Ingredients_Tex.utx",
      testkit::da_texture_package({{"FN2000newCamo_D", testkit::solid_picture(8, 8, 40, 90, 30)}})));
  // The two files are looked up apart from each other and may come from different folders. An
  // unreadable file still reports its path, since that is the place that was chosen; a missing one
  // has an empty path.
  const Case cases[] = {
      {"both beside the program",
       [&](const auto& f) {
         file(f / "Common.lin");
         file(f / "CommonTex.lin");
       },
       S::found, S::found, "Common.lin", "CommonTex.lin"},
      {"both in SCDA-Offline\\System",
       [&](const auto& f) {
         file(f / "SCDA-Offline" / "System" / "Common.lin");
         file(f / "SCDA-Offline" / "System" / "CommonTex.lin");
       },
       S::found, S::found, "SCDA-Offline/System/Common.lin", "SCDA-Offline/System/CommonTex.lin"},
      {"CommonTex.lin missing", [&](const auto& f) { file(f / "System" / "Common.lin"); }, S::found, S::missing,
       "System/Common.lin", ""},
      {"none", [](const auto&) {}, S::missing, S::missing, "", ""},
      {"an empty Common.lin, a folder named CommonTex.lin",
       [&](const auto& f) {
         testkit::write_text(f / "Common.lin", "");
         std::filesystem::create_directories(f / "SCDA-Offline" / "CommonTex.lin");
       },
       S::unreadable, S::unreadable, "Common.lin", "SCDA-Offline/CommonTex.lin"},
      // Random bytes, and a .lin whose name is right but that holds the other package.
      {"garbage Common.lin, CommonTex.lin holding the weapons' package",
       [&](const auto& f) {
         testkit::write_text(f / "Common.lin", std::string(4096, 'x'));
         testkit::write_file(f / "CommonTex.lin", common);
       },
       S::unreadable, S::unreadable, "Common.lin", "CommonTex.lin"},
      // The first place that holds anything is the one read, even when a later one is good.
      {"a folder beside the program hides a good file further on",
       [&](const auto& f) {
         std::filesystem::create_directories(f / "Common.lin");
         file(f / "System" / "Common.lin");
         file(f / "CommonTex.lin");
       },
       S::unreadable, S::found, "Common.lin", "CommonTex.lin"},
      {"Common.lin without the rifle's frame, CommonTex.lin without the weapons' sheets",
       [&](const auto& f) {
         testkit::write_file(f / "Common.lin", common_without("FN2000_SAM_Frame"));
         testkit::write_file(f / "CommonTex.lin", testkit::da_common_tex_lin({"SomethingElse_D"}));
       },
       S::found, S::unreadable, "Common.lin", "CommonTex.lin"},
      {"Common.lin without the goggles' model, CommonTex.lin without the goggles' sheets",
       [&](const auto& f) {
         testkit::write_file(f / "Common.lin", common_without("google_SC4"));
         testkit::write_file(f / "CommonTex.lin", goggles_missing.build());
       },
       S::found, S::unreadable, "Common.lin", "CommonTex.lin"},
      {"a Common.lin part whose material has no place in the game",
       [&](const auto& f) {
         testkit::write_file(f / "Common.lin", testkit::da_common_lin(unmapped));
         file(f / "CommonTex.lin");
       },
       S::found, S::found, "Common.lin", "CommonTex.lin"},
  };
  // The one object each Common.lin lacking one is found without; every other case lacks none.
  const std::map<std::string_view, std::string> unread = {
      {"Common.lin without the rifle's frame, CommonTex.lin without the weapons' sheets", "FN2000_SAM_Frame"},
      {"Common.lin without the goggles' model, CommonTex.lin without the goggles' sheets", "google_SC4"},
      {"a Common.lin part whose material has no place in the game", "Knife_SAM_01"},
  };
  int number = 0;
  for (const Case& c : cases) {
    // Folders run from DA/1 up, one per case, so that no file of an earlier case is found by a
    // later one.
    const std::filesystem::path folder = dir_.path() / "DA" / std::to_string(++number);
    std::filesystem::create_directories(folder);
    c.make(folder);
    // SplinterCell4.exe is not created in any of these folders: the search needs the folder of the
    // path, not the program itself.
    const DoubleAgentFiles found = find_double_agent_files(folder / "SplinterCell4.exe");
    EXPECT_EQ(found.common_lin, c.common) << c.name;
    EXPECT_EQ(found.common_tex_lin, c.tex) << c.name;
    const auto place = [&](const std::string& relative) {
      return relative.empty() ? std::filesystem::path() : (folder / relative).lexically_normal();
    };
    EXPECT_EQ(found.common_lin_path.lexically_normal(), place(c.common_place)) << c.name;
    EXPECT_EQ(found.common_tex_lin_path.lexically_normal(), place(c.tex_place)) << c.name;
    std::vector<std::string> objects;
    for (const DaObjectFault& fault : found.common_lin_faults) objects.push_back(fault.object);
    // Looked up by the case's name, letter for letter. A name changed in one place alone finds no
    // entry, and the check then expects no fault and fails.
    const auto lacking = unread.find(c.name);
    // The lists must be equal, so an extra fault fails as well as a lacking one. For a Common.lin
    // that is missing or unreadable the list has to be empty.
    EXPECT_EQ(objects, lacking == unread.end() ? std::vector<std::string>{} : std::vector{lacking->second}) << c.name;
  }
}

}  // namespace
}  // namespace bs
