#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/platform.h"
#include "bausatz/container_rewrite.h"
#include "fileio/output_file.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"
#include "testkit/umd_builder.h"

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
    ec = testkit::make_link(outside_, temp_.path() / "probe", true);
    if (ec || !platform::is_link(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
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
         ASSERT_FALSE(testkit::make_link(outside_ / "victim.dll", at("System\\d3d9.dll")));
       }},
      {"the plugins folder is a link on the ASI way",
       [this] {
         testkit::write_text(outside_ / "EnhancedSCCT.asi", "Enhanced SCCT plugin");
         ASSERT_FALSE(testkit::make_link(outside_, at("System\\plugins"), true));
         put("System\\dinput8.dll", kLoader);
       }},
      {"the tool folder is a link",
       [this] {
         put("System\\dsound.dll", "the game's dsound");
         ASSERT_FALSE(testkit::make_link(outside_, at("System\\BriscaSpindle"), true));
       }},
      {"the backup folder is a link",
       [this] {
         put("System\\dsound.dll", "the game's dsound");
         std::filesystem::create_directories(at("System\\BriscaSpindle"));
         ASSERT_FALSE(testkit::make_link(outside_, at("System\\BriscaSpindle\\backup"), true));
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
    // The refusal names the link and where it leads.
    EXPECT_NE(result.error()->find(", a link to "), std::string::npos) << *result.error();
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
  ASSERT_FALSE(testkit::make_link(outside_ / "backup", at("System\\BriscaSpindle\\backup"), true));
  testkit::write_text(outside_ / "content" / "a.usx", "not ours");
  ASSERT_FALSE(testkit::make_link(outside_ / "content", at("System\\BriscaSpindle\\content"), true));
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->files.front().origin = FileOrigin::replaced;  // System\d3d9.dll
  manifest->content = {"System\\BriscaSpindle\\content\\a.usx"};
  ASSERT_TRUE(write_install_manifest(*manifest, root_));

  UninstallOptions options;
  options.keep_settings = true;
  // Nothing is written through the link. The original of dsound.dll that waits behind it is read
  // and, as it is the one the install kept (its recorded digest), comes back into the game; the
  // backup of d3d9.dll has no recorded digest, so it is not taken, and the removal names the link
  // with the step that keeps every original.
  const auto failed = remove(options);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(failed.error());
  const std::string link = path_to_utf8(at("System\\BriscaSpindle\\backup"));
  EXPECT_NE(failed.error()->find("System\\d3d9.dll: " + link + ", a link to "), std::string::npos) << *failed.error();
  EXPECT_NE(failed.error()->find("move it back in the link's place"), std::string::npos) << *failed.error();
  // The run read an original through the link: its words never say that nothing behind it is read.
  EXPECT_EQ(failed.error()->find("nothing behind it is read"), std::string::npos) << *failed.error();
  EXPECT_NE(failed.error()->find("the tool reads no more through it than an original the install kept"),
            std::string::npos)
      << *failed.error();
  EXPECT_NE(std::ranges::find_if(failed.error().notes,
                                 [](const std::string& note) {
                                   return note.starts_with(
                                       "System\\dsound.dll: the file that was there before is back, read from ");
                                 }),
            failed.error().notes.end());
  EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));  // the spindle's file stays; nothing came from the link
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "d3d9.dll"), "planted original");
  EXPECT_EQ(testkit::read_text(outside_ / "backup" / "dsound.dll"), "the game's dsound");
  EXPECT_EQ(testkit::read_text(outside_ / "content" / "a.usx"), "not ours");

  // Following the message: the links go (only the links), the backup folder comes back in their
  // place, and the next removal finishes with every original back.
  testkit::remove_links_below(at("System\\BriscaSpindle\\backup"));
  testkit::remove_links_below(at("System\\BriscaSpindle\\content"));
  std::filesystem::rename(outside_ / "backup", at("System\\BriscaSpindle\\backup"));
  const auto notes = remove(options);
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(text("System\\d3d9.dll"), "planted original");
  EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");
  EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle\\backup")));
  EXPECT_EQ(testkit::read_text(outside_ / "content" / "a.usx"), "not ours");
}

// The temporary files are made new under names of their own: a link planted under a name of the
// tool's temporary pattern is removed as a link, one under any other name is not the tool's and
// stays, and what either leads to is never written.
TEST_F(LinksBelowTheRoot, TemporaryNamesAreNeverWrittenThrough) {
  testkit::write_text(outside_ / "victim.dll", "not the game's");
  testkit::write_text(outside_ / "victim.ini", "not the game's");
  fs::create_directories(at("System\\BriscaSpindle"));
  ASSERT_FALSE(testkit::make_link(outside_ / "victim.dll", at("System\\d3d9.bs-tmp")));
  ASSERT_FALSE(testkit::make_link(outside_ / "victim.dll", at("System\\d3d9.bs0badc0de.bs-tmp")));
  ASSERT_FALSE(testkit::make_link(outside_ / "victim.ini", at("System\\BriscaSpindle\\install.bs00000001.bs-tmp")));
  const auto outside_before = snapshot(outside_);

  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
  EXPECT_TRUE(platform::is_link(at("System\\d3d9.bs-tmp")));
  // Under Wine a Unix link cannot be removed without reaching its target: it stays.
  const bool removed = !testkit::running_under_wine();
  EXPECT_EQ(platform::entry_exists(at("System\\d3d9.bs0badc0de.bs-tmp")), !removed);
  EXPECT_EQ(platform::entry_exists(at("System\\BriscaSpindle\\install.bs00000001.bs-tmp")), !removed);
  EXPECT_EQ(snapshot(outside_), outside_before);

  // The platform layer refuses the link itself, and so does the lock.
  ASSERT_FALSE(testkit::make_link(outside_ / "victim.dll", at("System\\x.bs-tmp")));
  EXPECT_EQ(platform::write_new_file(at("System\\x.bs-tmp"), testkit::bytes_of("x")), platform::link_refused_error());
  ASSERT_FALSE(testkit::make_link(outside_ / "victim.dll", at("System\\BriscaSpindle.lock")));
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
  ASSERT_FALSE(testkit::make_link(outside_, at("System\\BriscaSpindle"), true));
  const auto game_before = snapshot(root_);
  const auto outside_before = snapshot(outside_);

  const auto notes = remove(UninstallOptions{});
  ASSERT_FALSE(notes);
  const std::string link = path_to_utf8(at("System\\BriscaSpindle"));
  const std::string target = path_to_utf8(*platform::final_path(outside_));
  EXPECT_EQ(notes.error(), link + ", a link to " + target +
                               ", which the tool does not follow, so nothing behind it is read or changed. Remove the "
                               "link itself (never " +
                               target + "); if " + target +
                               " is this game's BriscaSpindle folder moved away (it holds the install manifest or the "
                               "backups of the game's originals), move it back in the link's place. Then run --install or "
                               "--uninstall again.");
  EXPECT_EQ(snapshot(root_), game_before);
  EXPECT_EQ(snapshot(outside_), outside_before);
}

// The content build looks for links before it deletes the previous content, removes its staging
// folder without ever going through one, and stops on an earlier content file behind a link: it
// stays listed, so that no later run passes it by, and the message says what to do.
TEST_F(LinksBelowTheRoot, ContentBuildDeletesNothingBehindALink) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  testkit::write_text(outside_ / "a.usx", "not ours");
  testkit::write_text(outside_ / "staged" / "b.usx", "not ours either");
  fs::create_directories(at("System\\BriscaSpindle\\content"));
  const fs::path content_link = at("System\\BriscaSpindle\\content\\Data");
  const fs::path staging_link = at("System\\BriscaSpindle\\content.bs-new\\Data");
  ASSERT_FALSE(testkit::make_link(outside_, content_link, true));
  fs::create_directories(staging_link.parent_path());
  ASSERT_FALSE(testkit::make_link(outside_ / "staged", staging_link, true));
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->content = {"System\\BriscaSpindle\\content\\Data\\a.usx"};
  ASSERT_TRUE(write_install_manifest(*manifest, root_));
  const auto outside_before = snapshot(outside_);
  const auto build = [&] {
    return build_content(root_, ContentRequest{}, default_content_build_services(Selection{}, std::nullopt));
  };

  // Under Wine the staging folder's link cannot be removed: the build stops on it first and names
  // it. Natively it goes as a link.
  if (testkit::running_under_wine()) {
    const auto notes = build();
    ASSERT_FALSE(notes);
    EXPECT_EQ(error_text_or_running(notes.error()),
              "The staging folder could not be cleared: " + path_to_utf8(staging_link) +
                  ": the path leads through a symbolic link or junction, which the installer does not follow. Remove "
                  "it, then try again.");
    EXPECT_EQ(snapshot(outside_), outside_before);
    testkit::remove_links_below(staging_link);
  }
  const auto notes = build();
  ASSERT_FALSE(notes);
  EXPECT_EQ(error_text_or_running(notes.error()),
            "The earlier content file System\\BriscaSpindle\\content\\Data\\a.usx could not be set aside: " +
                path_to_utf8(content_link) +
                " is a symbolic link or junction, which the tool neither follows nor removes here. Remove the link "
                "itself (not what it leads to), then install again.");
  EXPECT_EQ(snapshot(outside_), outside_before);
  EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle\\content.bs-new")));
  EXPECT_EQ(read_install_manifest(root_)->content, std::vector<std::string>{"System\\BriscaSpindle\\content\\Data\\a.usx"});

  // Following the advice ends the refusals: with the link gone the earlier file is gone too, and
  // the build removes what is left of the earlier content.
  testkit::remove_links_below(content_link);
  ASSERT_TRUE(build());
  EXPECT_TRUE(read_install_manifest(root_)->content.empty());
  EXPECT_EQ(snapshot(outside_), outside_before);
}

// A new container of an earlier attempt that is a link (under Wine a Unix link, shown as a plain
// file and opened as its target) is never written through, neither by the older tool's undo that
// rewrites the container nor by the new file's writer itself: what it leads to and the container
// stay as they were.
TEST_F(LinksBelowTheRoot, AStaleNewContainerThatIsALinkIsNeverWrittenThrough) {
  testkit::UmdBuilder builder;
  builder.add_entry("Data\\Animations\\ESam.ukx", testkit::bytes_of("the game's ESam"));
  const testkit::Bytes container = builder.build();
  testkit::write_file(at("System\\dynamic-pc.umd"), container);
  testkit::write_text(outside_ / "somebody's file", "not the container");
  ASSERT_FALSE(testkit::make_link(outside_ / "somebody's file", at("System\\dynamic-pc.umd.neu")));
  const testkit::Bytes bigger = testkit::bytes_of("a larger ESam than the game's");
  const std::vector<ContainerReplacement> replacements = {{"ESam.ukx", bigger}};
  std::vector<std::string> report;
  GameFileOps ops(root_);

  const auto result = rewrite_container(at("System\\dynamic-pc.umd"), replacements, report, ops);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().text.starts_with("dynamic-pc.umd.neu from an earlier attempt could not be removed"))
      << result.error().text;
  EXPECT_FALSE(open_output_file(at("System\\dynamic-pc.umd.neu")).has_value());
  EXPECT_EQ(testkit::read_text(outside_ / "somebody's file"), "not the container");
  EXPECT_EQ(testkit::read_file(at("System\\dynamic-pc.umd")), container);
}

}  // namespace
}  // namespace bs
