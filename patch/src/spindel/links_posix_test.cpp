/*
 * Plants symbolic links below a test game folder and runs the real install and uninstall against
 * them. The link targets lie in a separate folder, so a write that follows a link shows up there
 * as a changed file. An install that meets a link must fail as a whole and leave both sides as
 * they were, while an uninstall still succeeds and returns one note for each path it refused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

using spindel_test::snapshot;

// A link planted inside the game folder would steer the elevated run's writes and renames to
// another place: every link below the game root is refused, and what it leads to stays as it was.
class LinksBelowTheRoot : public spindel_test::GameFixture {
 protected:
  // The base fixture is constructed first, so temp_ already exists when this initialiser reads it.
  std::filesystem::path outside_ = temp_.path() / "outside";
  void SetUp() override { std::filesystem::create_directories(outside_); }
};

TEST_F(LinksBelowTheRoot, InstallWritesNothingThroughThem) {
  const struct {
    const char* name;
    // Runs inside the loop, after root_ has been set for the case, so each lambda works out its
    // paths only then.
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
         // Gives the install an original to back up; the backup goes below the tool folder, so
         // here it would land in outside_.
         put("System\\dsound.dll", "the game's dsound");
         std::filesystem::create_directory_symlink(outside_, at("System\\BriscaSpindle"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    // outside_ is shared by all cases, so it is emptied to keep one case's victim out of the next
    // one's snapshot.
    std::filesystem::remove_all(outside_);
    std::filesystem::create_directories(outside_);
    c.plant();
    // Taken after planting, so the link itself belongs to the state that must survive.
    const auto game_before = snapshot(root_);
    const auto outside_before = snapshot(outside_);
    const auto result = install_spindle_files(game(), files_);
    ASSERT_FALSE(result);
    // The error is itself optional: without a text, the dereference below would be invalid.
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
  // Bait: if the uninstall followed the link, this text would end up in System\d3d9.dll.
  testkit::write_text(outside_ / "backup" / "d3d9.dll", "planted original");
  std::filesystem::create_directory_symlink(outside_ / "backup", at("System\\BriscaSpindle\\backup"));
  testkit::write_text(outside_ / "content" / "a.usx", "not ours");
  std::filesystem::create_directory_symlink(outside_ / "content", at("System\\BriscaSpindle\\content"));
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  // Marked as replaced, the file has an original to restore, which sends the uninstall to the
  // linked backup folder.
  manifest->files.front().origin = FileOrigin::replaced;  // System\d3d9.dll
  manifest->content = {"System\\BriscaSpindle\\content\\a.usx"};
  ASSERT_TRUE(write_install_manifest(*manifest, root_));

  UninstallOptions options;
  options.keep_settings = true;
  const auto notes = uninstall_from_game(game(), options);
  // Refused paths do not fail the run; they come back as notes.
  ASSERT_TRUE(notes);
  const std::string refused = "the path leads through a symbolic link or junction, which the installer does not follow";
  for (const std::string rel : {"System\\BriscaSpindle\\content\\a.usx", "System\\d3d9.dll", "System\\dsound.dll"}) {
    EXPECT_NE(std::ranges::find(*notes, rel + ": " + refused), notes->end()) << rel;
  }
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));  // the spindle's file stays; nothing came from the link
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "d3d9.dll"), "planted original");
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "dsound.dll"), "the game's dsound");
  EXPECT_EQ(testkit::read_text(outside_ / "content" / "a.usx"), "not ours");
}

}  // namespace
}  // namespace bs
