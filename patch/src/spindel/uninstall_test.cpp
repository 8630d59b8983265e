#include "spindel/uninstall.h"

#include <gtest/gtest.h>

#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using Strings = std::vector<std::string>;

class Uninstall : public spindel_test::GameFixture {
 protected:
  UninstallOptions options(bool keep_settings, bool other_copy = false) {
    UninstallOptions o;
    o.keep_settings = keep_settings;
    o.other_copy_installed = [other_copy](const std::filesystem::path&) { return other_copy; };
    o.user_data_dir = user_dir_;
    o.setup_result = temp_.path() / "brisca-spindle_setup_result.txt";
    return o;
  }
  void write_manifest(const InstallManifest& manifest) {
    std::filesystem::create_directories(at("System\\BriscaSpindle"));
    ASSERT_TRUE(write_install_manifest(manifest, root_));
  }
  std::filesystem::path user_dir_ = temp_.path() / "user";
};

TEST_F(Uninstall, WithoutManifestOnlyTheToolFolderIsCleaned) {
  put("System\\BriscaSpindle\\core.log", "log");
  put("System\\BriscaSpindle\\x.bs-tmp", "tmp");
  put("System\\BriscaSpindle\\y.flag", "flag");
  put("System\\BriscaSpindle\\z.BS-TMP", "other case stays");
  put("System\\BriscaSpindle\\.flag", "no extension, stays");
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  const auto notes = uninstall_from_game(game(), options(false));
  ASSERT_TRUE(notes);
  EXPECT_EQ(*notes, (Strings{"nothing was installed by this tool", "settings removed"}));
  EXPECT_FALSE(has("System\\BriscaSpindle\\core.log"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\x.bs-tmp"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\y.flag"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\BriscaSpindle.ini"));
  EXPECT_TRUE(has("System\\BriscaSpindle\\z.BS-TMP"));
  EXPECT_TRUE(has("System\\BriscaSpindle\\.flag"));
}

TEST_F(Uninstall, InstallThenUninstallGivesBackTheGameAsItWas) {
  put("System\\dsound.dll", "the game's dsound");
  put("System\\d3d9.dll", "the game's d3d9");
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  put("System\\BriscaSpindle\\launcher.ini", "selection");
  put("System\\BriscaSpindle\\renderer.log", "log");
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  testkit::write_text(temp_.path() / "brisca-spindle_setup_result.txt", "1\r\nx\r\n");

  const auto notes = uninstall_from_game(game(), options(false));
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, (Strings{"0 content file(s) removed", "System\\d3d9.dll: the file that was there before is back",
                             "System\\dinput8.dll removed", "System\\dsound.dll: the file that was there before is back",
                             "System\\dsoal-aldrv.dll removed", "settings removed"}));
  EXPECT_EQ(snapshot(root_), before);
  EXPECT_FALSE(std::filesystem::exists(user_dir_));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "brisca-spindle_setup_result.txt"));
}

TEST_F(Uninstall, KeepSettingsKeepsTheSettingsAndTheirFolder) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  put("System\\BriscaSpindle\\launcher.ini", "selection");
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  const auto notes = uninstall_from_game(game(), options(true));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->back(), "System\\dsoal-aldrv.dll removed");
  EXPECT_EQ(text("System\\BriscaSpindle\\BriscaSpindle.ini"), "settings");
  EXPECT_EQ(text("System\\BriscaSpindle\\launcher.ini"), "selection");
  EXPECT_FALSE(has("System\\BriscaSpindle\\install.ini"));
  EXPECT_FALSE(has("System\\d3d9.dll"));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "launcher.ini"));
}

TEST_F(Uninstall, PerUserSettingsStayWhileAnotherCopyHasTheSpindle) {
  testkit::write_text(user_dir_ / "launcher.ini", "per-user");
  ASSERT_TRUE(uninstall_from_game(game(), options(false, true)));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "launcher.ini"));
  testkit::write_text(user_dir_ / "other.txt", "x");
  ASSERT_TRUE(uninstall_from_game(game(), options(false, false)));
  EXPECT_FALSE(std::filesystem::exists(user_dir_ / "launcher.ini"));
  EXPECT_TRUE(std::filesystem::exists(user_dir_ / "other.txt"));  // not empty: the folder stays
}

TEST_F(Uninstall, ChangedFilesStayWithTheirBackups) {
  put("System\\d3d9.dll", "the game's d3d9");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\d3d9.dll", "changed by another program");
  put("System\\dinput8.dll", std::string(kLoader));  // Enhanced SCCT's installer overwrote it
  const auto notes = uninstall_from_game(game(), options(true));
  ASSERT_TRUE(notes);
  const std::string backup = path_to_utf8(at("System\\BriscaSpindle\\backup\\d3d9.dll"));
  EXPECT_EQ(*notes, (Strings{"0 content file(s) removed",
                             "System\\d3d9.dll: changed by another program since the install, left in place",
                             "System\\d3d9.dll: the file it once replaced stays in " + backup,
                             "System\\dinput8.dll: changed by another program since the install, left in place",
                             "System\\dsound.dll removed", "System\\dsoal-aldrv.dll removed"}));
  EXPECT_EQ(text("System\\d3d9.dll"), "changed by another program");
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
}

TEST_F(Uninstall, ContentFilesAndEntriesThatLeaveTheGameFolder) {
  put("System\\BriscaSpindle\\content\\a.usx", "a");
  put("System\\BriscaSpindle\\content\\sub\\c.utx", "c");
  put("System\\BriscaSpindle\\content.bs-new\\half.usx", "staging");
  testkit::write_text(temp_.path() / "outside.dll", "not ours");
  InstallManifest manifest{"2.01",
                           {{"..\\outside.dll", FileOrigin::created, ""},
                            {"System\\gone.dll", FileOrigin::created, ""},
                            {"System\\missing.dll", FileOrigin::replaced, ""}},
                           {"System\\BriscaSpindle"},
                           {"System\\BriscaSpindle\\content\\a.usx", "System\\BriscaSpindle\\content\\b.usx",
                            "System\\BriscaSpindle\\content\\sub\\c.utx"},
                           {"System\\BriscaSpindle\\content", "System\\BriscaSpindle\\content\\sub"}};
  write_manifest(manifest);
  const auto notes = uninstall_from_game(game(), options(false));
  ASSERT_TRUE(notes);
  EXPECT_EQ(*notes, (Strings{"3 content file(s) removed", "..\\outside.dll: not a path inside the game folder, left alone",
                             "System\\missing.dll: its backup is missing, the file was left in place",
                             "settings removed"}));
  EXPECT_EQ(testkit::read_text(temp_.path() / "outside.dll"), "not ours");
  EXPECT_FALSE(has("System\\BriscaSpindle"));
}

TEST_F(Uninstall, AFailedRemovalStopsAndKeepsTheManifest) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  FaultyFileOps ops;
  ops.fail(FaultyFileOps::Op::remove, FaultyFileOps::named("dinput8.dll"), access_denied_error());
  const auto notes = uninstall_from_game(game(), options(false), ops);
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "The file could not be removed: " + path_to_utf8(at("System\\dinput8.dll")) +
                               ": access denied. Close programs that use the game folder and check its permissions.");
  EXPECT_TRUE(has("System\\BriscaSpindle\\install.ini"));
  // A second run finishes the work; the file already removed gives no note.
  const auto again = uninstall_from_game(game(), options(false));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (Strings{"0 content file(s) removed", "System\\dinput8.dll removed", "System\\dsound.dll removed",
                             "System\\dsoal-aldrv.dll removed", "settings removed"}));
}

}  // namespace
}  // namespace bs
