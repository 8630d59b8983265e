#include "game/game_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fmt/format.h>

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "testkit/files.h"
#include "text/utf8.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

TEST(LocateGameFolder, GameFolderSystemFolderAndItsFilesGiveTheSameFolder) {
  testkit::TempDir dir("game");
  const fs::path root = testkit::make_game_folder(dir.path() / "SCCT");
  GameFolder expected;
  expected.root = root;
  expected.system = root / "System";
  expected.container = root / "System" / "dynamic-pc.umd";
  expected.static_meshes = root / "Data" / "StaticMeshes";
  expected.ingredients_obj = root / "Data" / "StaticMeshes" / "Ingredients_Obj.usx";

  for (const fs::path& given : {root, root / "System", root / "System" / "splintercell3.exe",
                                root / "System" / "dynamic-pc.umd", root / "System" / "", root / "System" / "."}) {
    const auto folder = locate_game_folder(given);
    ASSERT_TRUE(folder.has_value()) << given;
    EXPECT_EQ(*folder, expected) << given;
  }
}

TEST(LocateGameFolder, RejectsFoldersWithoutBothFiles) {
  testkit::TempDir dir("game");
  const fs::path no_umd = testkit::make_game_folder(dir.path() / "no-umd", {{"System\\splintercell3.exe", {1}}});
  const fs::path umd_folder = testkit::make_game_folder(dir.path() / "umd-folder", {{"System\\splintercell3.exe", {1}}});
  fs::create_directories(umd_folder / "System" / "dynamic-pc.umd");
  const fs::path exe_folder = testkit::make_game_folder(dir.path() / "exe-folder", {{"System\\dynamic-pc.umd", {1}}});
  fs::create_directories(exe_folder / "System" / "splintercell3.exe");
  const fs::path other_file = testkit::make_game_folder(dir.path() / "other", {{"readme.txt", {1}}});

  for (const fs::path& given : {no_umd, umd_folder, exe_folder, dir.path() / "does-not-exist", other_file / "readme.txt"}) {
    EXPECT_FALSE(locate_game_folder(given).has_value()) << given;
  }
}

TEST(LocateGameFolder, NotAGameFolderMessageKeepsThePathAsGiven) {
  EXPECT_EQ(not_a_game_folder_message(path_from_utf8("D:\\Games\\x\\")),
            "No Splinter Cell Chaos Theory was found in D:\\Games\\x\\. Pick the game folder (it contains "
            "System\\splintercell3.exe).");

  // A folder that lost both of the game's files but holds the spindle's manifest: the step that
  // brings the game back, after which the removal works there.
  testkit::TempDir dir;
  const fs::path root = dir.path() / "emptied";
  testkit::write_text(root / "System" / "BriscaSpindle" / "install.ini", "[install]\r\n");
  for (const fs::path& given : {root, root / "System"}) {
    SCOPED_TRACE(given);
    const std::string message = not_a_game_folder_message(given);
    EXPECT_TRUE(message.starts_with(path_to_utf8(root) + " holds the spindle's install manifest")) << message;
    EXPECT_NE(message.find("Verify integrity of game files"), std::string::npos) << message;
  }
}

// A folder the game was uninstalled from, with the tool's files left, is a folder to remove the
// spindle from only where its manifest records this very folder by full path and identity: a
// manifest that names another path or identity, or either alone, proves nothing, and neither does
// one beside a program or container that is still there.
TEST(LocateGameFolder, AnUninstalledGameIsFoundOnlyByAManifestWrittenThere) {
  testkit::TempDir dir;
  struct Row {
    const char* name;
    // The manifest's lines naming its game folder, given the folder's full path and identity.
    std::function<std::string(const std::string& path, const std::string& id)> game_lines;
    bool found;
    const char* program = nullptr;  // a file of the game still there
  };
  const Row rows[] = {
      {"path and identity", [](const auto& path, const auto& id) { return "game=" + path + "\r\ngame-id=" + id; },
       true},
      {"path and identity, spelled with slashes in other letter case",
       [](const auto& path, const auto& id) {
         std::string spelled = ascii_lower(path);
         std::ranges::replace(spelled, '\\', '/');
         return "game=" + spelled + "\r\ngame-id=" + id;
       },
       true},
      {"the path alone", [](const auto& path, const auto&) { return "game=" + path; }, false},
      {"the identity alone", [](const auto&, const auto& id) { return "game-id=" + id; }, false},
      {"another identity", [](const auto& path, const auto&) { return "game=" + path + "\r\ngame-id=1:2"; }, false},
      {"another path", [](const auto& path, const auto& id) { return "game=" + path + "x\r\ngame-id=" + id; },
       false},
      {"no game folder recorded", [](const auto&, const auto&) { return std::string(); }, false},
      {"the program still there",
       [](const auto& path, const auto& id) { return "game=" + path + "\r\ngame-id=" + id; }, false,
       "splintercell3.exe"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir.path() / fmt::format("game {}", ++n);
    fs::create_directories(root / "System" / "BriscaSpindle");
    if (row.program) testkit::write_text(root / "System" / row.program, "MZ");
    const std::string path = path_to_utf8(*platform::full_path(root));
    const std::string id = checked::folder_identity(root).value_or("");
    ASSERT_FALSE(id.empty());
    testkit::write_text(root / "System" / "BriscaSpindle" / "install.ini",
                        "[install]\r\nversion=2.01\r\n" + row.game_lines(path, id) + "\r\n");
    for (const fs::path& given : {root, root / "System"}) {
      EXPECT_EQ(locate_uninstalled_game_folder(given).has_value(), row.found) << given;
      const auto removal = locate_game_folder_to_remove_from(given);
      EXPECT_EQ(removal.has_value(), row.found || row.program) << given;
      if (removal) {
        EXPECT_EQ(removal->root, root);
      }
      EXPECT_FALSE(locate_game_folder(given));
    }
    if (row.program) continue;
    const std::string message = not_a_game_folder_message(root);
    EXPECT_EQ(message.starts_with("The game was uninstalled from " + path_to_utf8(root)), row.found) << message;
    EXPECT_EQ(message.find("the manifest was not written in this folder") != std::string::npos, !row.found)
        << message;
  }
}

// The game's program without its container: no game folder for what reads the container, but
// one to remove the spindle from, and the message names the missing container and the store's
// repair that brings it back, whichever of the three paths was given.
TEST(LocateGameFolder, AMissingContainerIsNamedWithItsRepair) {
  testkit::TempDir dir;
  const fs::path whole = testkit::make_game_folder(dir.path() / "whole");
  const fs::path moved = testkit::make_game_folder(dir.path() / "moved", {{"System\\splintercell3.exe", {1}}});
  const fs::path folder = testkit::make_game_folder(dir.path() / "folder", {{"System\\splintercell3.exe", {1}}});
  fs::create_directories(folder / "System" / "dynamic-pc.umd");
  for (const fs::path& root : {moved, folder}) {
    for (const fs::path& given : {root, root / "System", root / "System" / "splintercell3.exe"}) {
      SCOPED_TRACE(given);
      EXPECT_FALSE(locate_game_folder(given));
      ASSERT_TRUE(locate_game_folder_without_container(given));
      EXPECT_EQ(locate_game_folder_without_container(given)->root, root);
      EXPECT_EQ(locate_game_folder_to_remove_from(given)->root, root);
      EXPECT_EQ(not_a_game_folder_message(given),
                "The game's content container " + path_to_utf8(root / "System" / "dynamic-pc.umd") + " is missing: " +
                    path_to_utf8(root / "System" / "splintercell3.exe") +
                    " is there, but no command but --uninstall can work on the game without its container. Bring it "
                    "back with your store's repair of the game files (Steam: the game's Properties, Installed Files, "
                    "Verify integrity of game files; GOG Galaxy and Ubisoft Connect: Verify or Repair), then run "
                    "--install again; --uninstall removes the spindle without it.");
    }
  }
  EXPECT_FALSE(locate_game_folder_without_container(whole));
  EXPECT_EQ(locate_game_folder_to_remove_from(whole), locate_game_folder(whole));
  EXPECT_FALSE(locate_game_folder_to_remove_from(dir.path() / "nothing"));
}

TEST(GamePaths, BackslashComponentsAddLevels) {
  const fs::path root = fs::path("game");
  EXPECT_EQ(join_path(root, "System\\plugins\\BriscaSpindle.asi"), root / "System" / "plugins" / "BriscaSpindle.asi");
  EXPECT_EQ(join_path(root, "a/b"), root / "a" / "b");
  EXPECT_EQ(game_exe_path(root), root / "System" / "splintercell3.exe");
  EXPECT_EQ(tool_folder(root), root / "System" / "BriscaSpindle");
  EXPECT_EQ(backup_folder(root), root / "System" / "BriscaSpindle" / "backup");
  EXPECT_EQ(content_folder(root), root / "System" / "BriscaSpindle" / "content");
  EXPECT_EQ(staging_folder(root), root / "System" / "BriscaSpindle" / "content.bs-new");
}

// Appended as a path, a level such as "C:" or one that starts at a root would replace the whole
// path on Windows; joined, every level stays below the base.
TEST(GamePaths, NoLevelTakesThePlaceOfTheBase) {
  const fs::path root = fs::current_path() / "game";
  for (const char* relative : {"System\\C:\\x.dll", "System\\C:..\\C:..\\x.dll", "C:", "\\\\server\\share", "/etc"}) {
    const std::string joined = path_to_utf8(join_path(root, relative));
    EXPECT_TRUE(joined.starts_with(path_to_utf8(root))) << relative << " gave " << joined;
    EXPECT_GT(joined.size(), path_to_utf8(root).size()) << relative;
  }
}

TEST(GameRunning, FolderWithoutTheProgramIsNeverRunning) {
  testkit::TempDir dir("game");
  EXPECT_FALSE(is_game_running(dir.path()));
  EXPECT_FALSE(is_game_running(dir.path() / "missing"));
}

// A category whose message ends with a full stop, like many file-layer texts.
class TestCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "test"; }
  std::string message(int) const override { return "broken pipe in the test."; }
};

TEST(DescribeIoError, WordsTheOperatingSystemsErrors) {
  const fs::path path = fs::path("game") / "System" / "d3d9.bs-tmp";
  const std::string prefix = "The file could not be written: " + path_to_utf8(path) + ": ";
  struct Case {
    std::error_code error;
    std::string reason;
  };
  const std::vector<Case> cases = {
#ifdef _WIN32
      {std::error_code(5, std::system_category()),
       "access denied. Close programs that use the game folder and check its permissions"},
      {std::error_code(32, std::system_category()), "the file is in use by another program"},
      {std::error_code(39, std::system_category()), "the disk is full"},
      {std::error_code(112, std::system_category()), "the disk is full"},
      // ENOSPC as the file layer hands it on under Wine: "No space left on device (os error 28)".
      {std::error_code(28, std::system_category()), "the disk is full"},
      // The C library's errno values that std::filesystem reports on Windows.
      {std::make_error_code(std::errc::permission_denied),
       "access denied. Close programs that use the game folder and check its permissions"},
      {std::make_error_code(std::errc::no_space_on_device), "the disk is full"},
#else
      {std::make_error_code(std::errc::permission_denied),
       "access denied. Close programs that use the game folder and check its permissions"},
      {std::error_code(EACCES, std::system_category()),
       "access denied. Close programs that use the game folder and check its permissions"},
      {std::make_error_code(std::errc::text_file_busy), "the file is in use by another program"},
      {std::make_error_code(std::errc::no_space_on_device), "the disk is full"},
      {std::error_code(ENOENT, std::system_category()), "No such file or directory (os error 2)"},
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_io_error("The file could not be written:", path, c.error), prefix + c.reason + ".")
        << c.error.value();
  }
  static const TestCategory category;
  EXPECT_EQ(describe_io_error("The file could not be written:", path, std::error_code(1, category)),
            prefix + "broken pipe in the test..");
}

TEST(DescribeIoError, OtherOperatingSystemErrorsEndInTheirNumber) {
  // A real failure: the folder of the file does not exist.
  testkit::TempDir dir("game");
  const fs::path path = dir.path() / "missing" / "install.ini";
  const std::error_code error = platform::write_file_replacing(path, {});
  ASSERT_TRUE(error);
  const std::string text = describe_io_error("The install manifest could not be written to", path, error);
  const std::string start = "The install manifest could not be written to " + path_to_utf8(path) + ": ";
  EXPECT_TRUE(text.starts_with(start)) << text;
  EXPECT_TRUE(text.ends_with(" (os error " + std::to_string(error.value()) + ").")) << text;
  EXPECT_GT(text.size(), start.size() + 16) << text;  // the system's own words stand before the number
}

}  // namespace
}  // namespace bs
