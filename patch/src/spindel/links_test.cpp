#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/platform.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;

// A link planted inside the game folder would steer the elevated run's writes and renames to
// another place: every link below the game root is refused, and what it leads to stays as it was.
// Where links cannot be made (Wine makes none, Windows only with a privilege), the tests skip.
class LinksBelowTheRoot : public spindel_test::GameFixture {
 protected:
  std::filesystem::path outside_ = temp_.path() / "outside";
  void SetUp() override {
    std::filesystem::create_directories(outside_);
    std::error_code ec;
    fs::create_directory_symlink(outside_, temp_.path() / "probe", ec);
    if (ec || !platform::is_link(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  }
  std::string refused(std::string_view rel) const {
    return std::string(rel) + ": the path leads through a symbolic link or junction, which the installer does not follow";
  }
};

TEST_F(LinksBelowTheRoot, InstallWritesNothingThroughThem) {
  const struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a target file is a link",
       [this] {
         testkit::write_text(outside_ / "victim.dll", "not the game's");
         std::filesystem::create_symlink(outside_ / "victim.dll", at("System\\d3d9.dll"));
       }},
      {"the plugins folder is a link on the ASI way",
       [this] {
         testkit::write_text(outside_ / "EnhancedSCCT.asi", "Enhanced SCCT plugin");
         std::filesystem::create_directory_symlink(outside_, at("System\\plugins"));
         put("System\\dinput8.dll", kLoader);
       }},
      {"the tool folder is a link",
       [this] {
         put("System\\dsound.dll", "the game's dsound");
         std::filesystem::create_directory_symlink(outside_, at("System\\BriscaSpindle"));
       }},
      {"the backup folder is a link",
       [this] {
         put("System\\dsound.dll", "the game's dsound");
         std::filesystem::create_directories(at("System\\BriscaSpindle"));
         std::filesystem::create_directory_symlink(outside_, at("System\\BriscaSpindle\\backup"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    std::filesystem::remove_all(outside_);
    std::filesystem::create_directories(outside_);
    c.plant();
    const auto game_before = snapshot(root_);
    const auto outside_before = snapshot(outside_);
    const auto result = install_spindle_files(game(), files_);
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error());
    EXPECT_NE(result.error()->find("symbolic link or junction"), std::string::npos) << *result.error();
    EXPECT_EQ(snapshot(root_), game_before);
    EXPECT_EQ(snapshot(outside_), outside_before);
  }
}

TEST_F(LinksBelowTheRoot, UninstallLeavesWhatTheyLeadTo) {
  put("System\\dsound.dll", "the game's dsound");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  // The backup folder now leads elsewhere, and so does a content subfolder.
  std::filesystem::rename(at("System\\BriscaSpindle\\backup"), outside_ / "backup");
  testkit::write_text(outside_ / "backup" / "d3d9.dll", "planted original");
  std::filesystem::create_directory_symlink(outside_ / "backup", at("System\\BriscaSpindle\\backup"));
  testkit::write_text(outside_ / "content" / "a.usx", "not ours");
  std::filesystem::create_directory_symlink(outside_ / "content", at("System\\BriscaSpindle\\content"));
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->files.front().origin = FileOrigin::replaced;  // System\d3d9.dll
  manifest->content = {"System\\BriscaSpindle\\content\\a.usx"};
  ASSERT_TRUE(write_install_manifest(*manifest, root_));

  UninstallOptions options;
  options.keep_settings = true;
  // The originals cannot come back through the link: the removal keeps both entries and says so.
  const auto failed = uninstall_from_game(game(), options);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error());
  for (const std::string rel : {"System\\d3d9.dll", "System\\dsound.dll"}) {
    EXPECT_NE(failed.error()->find(rel + ": a link or junction stands at its backup"), std::string::npos)
        << *failed.error();
  }
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));  // the spindle's file stays; nothing came from the link
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "d3d9.dll"), "planted original");
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "dsound.dll"), "the game's dsound");
  EXPECT_EQ(testkit::read_text(outside_ / "content" / "a.usx"), "not ours");
}

// The temporary files are made new under names of their own: a link planted under a name of the
// tool's temporary pattern is removed as a link, one under any other name is not the tool's and
// stays, and what either leads to is never written.
TEST_F(LinksBelowTheRoot, TemporaryNamesAreNeverWrittenThrough) {
  testkit::write_text(outside_ / "victim.dll", "not the game's");
  testkit::write_text(outside_ / "victim.ini", "not the game's");
  fs::create_directories(at("System\\BriscaSpindle"));
  fs::create_symlink(outside_ / "victim.dll", at("System\\d3d9.bs-tmp"));
  fs::create_symlink(outside_ / "victim.dll", at("System\\d3d9.bs0badc0de.bs-tmp"));
  fs::create_symlink(outside_ / "victim.ini", at("System\\BriscaSpindle\\install.bs00000001.bs-tmp"));
  const auto outside_before = snapshot(outside_);

  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
  EXPECT_TRUE(platform::is_link(at("System\\d3d9.bs-tmp")));
  EXPECT_FALSE(platform::entry_exists(at("System\\d3d9.bs0badc0de.bs-tmp")));
  EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle\\install.bs00000001.bs-tmp")));
  EXPECT_EQ(snapshot(outside_), outside_before);

  // The platform layer refuses the link itself, and so does the lock.
  fs::create_symlink(outside_ / "victim.dll", at("System\\x.bs-tmp"));
  EXPECT_EQ(platform::write_new_file(at("System\\x.bs-tmp"), testkit::bytes_of("x")), platform::link_refused_error());
  fs::create_symlink(outside_ / "victim.dll", at("System\\BriscaSpindle.lock"));
  const auto lock = platform::FileLock::acquire(at("System\\BriscaSpindle.lock"));
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error(), platform::link_refused_error());
  EXPECT_EQ(snapshot(outside_), outside_before);
}

// The uninstall deletes by name in the tool folder: a linked tool folder is refused as a whole.
TEST_F(LinksBelowTheRoot, UninstallRefusesALinkedToolFolder) {
  testkit::write_text(outside_ / "BriscaSpindle.ini", "someone's settings");
  testkit::write_text(outside_ / "core.log", "someone's log");
  testkit::write_text(outside_ / "install.ini", "[install]\r\n[files]\r\nSystem\\splintercell3.exe=created,\r\n");
  fs::create_directory_symlink(outside_, at("System\\BriscaSpindle"));
  const auto game_before = snapshot(root_);
  const auto outside_before = snapshot(outside_);

  const auto notes = uninstall_from_game(game(), UninstallOptions{});
  ASSERT_FALSE(notes);
  EXPECT_EQ(notes.error(), "The spindle's folder could not be removed: " + path_to_utf8(at("System\\BriscaSpindle")) +
                               ": the path leads through a symbolic link or junction, which the installer does not "
                               "follow.");
  EXPECT_EQ(snapshot(root_), game_before);
  EXPECT_EQ(snapshot(outside_), outside_before);
}

// The content build looks for links before it deletes the previous content, and removes its
// staging folder without ever going through one.
TEST_F(LinksBelowTheRoot, ContentBuildDeletesNothingBehindALink) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  testkit::write_text(outside_ / "a.usx", "not ours");
  testkit::write_text(outside_ / "staged" / "b.usx", "not ours either");
  fs::create_directories(at("System\\BriscaSpindle\\content"));
  fs::create_directory_symlink(outside_, at("System\\BriscaSpindle\\content\\Data"));
  fs::create_directories(at("System\\BriscaSpindle\\content.bs-new"));
  fs::create_directory_symlink(outside_ / "staged", at("System\\BriscaSpindle\\content.bs-new\\Data"));
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->content = {"System\\BriscaSpindle\\content\\Data\\a.usx"};
  ASSERT_TRUE(write_install_manifest(*manifest, root_));
  const auto outside_before = snapshot(outside_);

  const auto notes = build_content(root_, ContentRequest{}, default_content_build_services(Selection{}, std::nullopt));
  ASSERT_TRUE(notes) << error_text_or_running(notes.error());
  EXPECT_EQ(*notes, (std::vector<std::string>{refused("System\\BriscaSpindle\\content\\Data\\a.usx"),
                                              std::string(kNoContentNote)}));
  EXPECT_EQ(snapshot(outside_), outside_before);
  EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle\\content.bs-new")));
}

}  // namespace
}  // namespace bs
