#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "spindel/content_build.h"
#include "spindel/default_services.h"
#include "spindel/game_lock.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;

// Every refusal of a removal (and of an install) that meets a link or something it cannot see
// names it with the one step that keeps every original. The table follows each message's advice,
// refusal by refusal, as an unlucky user would: the run that follows finishes, every original
// is back, nothing of the tool is left, and nothing outside the game changed. The same rows run
// natively and under Wine, where a Unix link cannot be removed as a link and a broken one is not
// shown at all (a row may then take a refusal more than natively, never fewer steps to the end).
class Remedies : public spindel_test::GameFixture {
 protected:
  static constexpr std::string_view kContent = "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  fs::path outside_ = temp_.path() / "outside";

  void link(const fs::path& target, std::string_view rel, bool folder = false) const {
    ASSERT_FALSE(testkit::make_link(target, at(rel), folder));
  }
  void unlink(std::string_view rel) const { testkit::remove_links_below(at(rel)); }
  // A new game folder and an empty outside folder beside it, for one row of a table.
  void start_in(const testkit::TempDir& fresh) {
    root_ = testkit::make_game_folder(fresh.path() / "game");
    outside_ = fresh.path() / "outside";
    fs::create_directories(outside_);
  }
};

// What a refusal must say, and what the user then does.
struct Advice {
  std::string says;
  std::function<void()> then;
};

TEST_F(Remedies, EveryRefusalNamesTheStepThatEndsWithEveryOriginalBack) {
  if (!testkit::links_can_be_made(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  const std::string original = "the game's dsound";
  const auto put_original_back = [&] { put("System\\dsound.dll", original); };  // what Steam's check does
  const auto install = [&] { ASSERT_TRUE(install_spindle_files(game(), files_)); };
  const auto backup_links_to = [&](const fs::path& target) {
    fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
    link(target, "System\\BriscaSpindle\\backup\\dsound.dll");
  };
  const auto link_gone_and_original_back = [&] {
    unlink("System\\BriscaSpindle\\backup\\dsound.dll");
    put_original_back();
  };
  struct Row {
    const char* name;
    std::function<void()> plant;  // after the install
    std::vector<Advice> steps;      // one for each refusal of the removal
    std::function<void()> after = {};  // what the notes of the finished removal said to do
  };
  const Row rows[] = {
      {"the backup is a link to a copy of the original",
       [&] {
         fs::rename(at("System\\BriscaSpindle\\backup\\dsound.dll"), outside_ / "copy.dll");
         link(outside_ / "copy.dll", "System\\BriscaSpindle\\backup\\dsound.dll");
       },
       // The removal reads the original there itself; only where the link cannot go as a link
       // (Wine) does it ask for the link alone to go.
       {{"remove the link itself (never", [&] { unlink("System\\BriscaSpindle\\backup\\dsound.dll"); }}}},
      {"the backup is a link to a file that is not the original",
       [&] {
         testkit::write_text(outside_ / "other.dll", "somebody's dll");
         backup_links_to(outside_ / "other.dll");
       },
       {{"is not the original the install kept; the spindle's file stays in its place. Put the game's own file back",
         link_gone_and_original_back}}},
      {"the backup is a link to a folder",
       [&] {
         fs::create_directories(outside_ / "a folder");
         fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
         link(outside_ / "a folder", "System\\BriscaSpindle\\backup\\dsound.dll", true);
       },
       {{"is not the original the install kept; the spindle's file stays in its place. Put the game's own file back",
         link_gone_and_original_back}}},
      {"the backup is a link that leads nowhere",
       [&] { backup_links_to(outside_ / "gone.dll"); },
       {{"Put the game's own file back with your store's repair", link_gone_and_original_back}}},
      {"the manifest is a link to its copy",
       [&] {
         fs::rename(at("System\\BriscaSpindle\\install.ini"), outside_ / "install.ini");
         link(outside_ / "install.ini", "System\\BriscaSpindle\\install.ini");
       },
       {{"put it in the link's place: remove the link itself",
         [&] {
           unlink("System\\BriscaSpindle\\install.ini");
           fs::copy_file(outside_ / "install.ini", at("System\\BriscaSpindle\\install.ini"));
         }}}},
      {"the manifest is a link that leads nowhere",
       [&] {
         fs::remove(at("System\\BriscaSpindle\\install.ini"));
         link(outside_ / "gone.ini", "System\\BriscaSpindle\\install.ini");
       },
       {{"remove it by hand", [&] { unlink("System\\BriscaSpindle\\install.ini"); }},
        {"Run --install once", install}}},
      {"the tool folder was moved away and linked",
       [&] {
         fs::rename(at("System\\BriscaSpindle"), outside_ / "BriscaSpindle");
         link(outside_ / "BriscaSpindle", "System\\BriscaSpindle", true);
       },
       {{"move it back in the link's place",
         [&] {
           unlink("System\\BriscaSpindle");
           fs::rename(outside_ / "BriscaSpindle", at("System\\BriscaSpindle"));
         }}}},
      {"the manifest is lost after an install with content",
       [&] {
         add_content(kContent);
         fs::remove(at("System\\BriscaSpindle\\install.ini"));
       },
       {{"Run --install once", install}},
       // No record names the content file's bytes any more: it is kept and named as the user's,
       // and once moved out, the removal again leaves nothing.
       [&] {
         const fs::path mine = temp_.path() / "mine" / "Ingredients_Obj.usx";
         fs::create_directories(mine.parent_path());
         fs::rename(at(kContent), mine);
         ASSERT_TRUE(remove(options()));
       }},
      {"a broken link in the content folder",
       [&] {
         add_content(kContent);
         link(outside_ / "gone.usx", "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\gone.usx");
       },
       {{"by hand", [&] { unlink("System\\BriscaSpindle\\content\\Data\\StaticMeshes\\gone.usx"); }}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start_in(fresh);
    put("System\\dsound.dll", original);
    const auto before = snapshot(root_);
    install();
    row.plant();
    const auto outside_before = snapshot(outside_);

    std::size_t refusals = 0;
    for (;;) {
      const auto removed = remove(options());
      // The notes say one thing of the file: never that it is back and that it was left.
      const auto& notes = removed ? *removed : removed.error().notes;
      EXPECT_LE(std::ranges::count_if(notes, [](const std::string& note) { return note.starts_with("System\\dsound.dll: "); }),
                1)
          << fmt::format("{}", fmt::join(notes, "\n"));
      if (removed) break;
      ASSERT_TRUE(removed.error());
      // A run whose notes tell of a change never says that nothing was changed.
      const bool changed = std::ranges::any_of(notes, [](const std::string& note) {
        return (note.ends_with(" removed") && !note.starts_with("0 ")) || note.find(" is back") != std::string::npos;
      });
      if (changed) {
        EXPECT_EQ(removed.error()->find("Nothing was changed"), std::string::npos) << *removed.error();
      }
      ASSERT_LT(refusals, row.steps.size()) << "refused once more than the advice covers: " << *removed.error();
      const Advice& step = row.steps[refusals++];
      EXPECT_NE(removed.error()->find(step.says), std::string::npos) << *removed.error();
      EXPECT_EQ(text("System\\dsound.dll").empty(), false);
      step.then();
    }
    if (row.after) row.after();
    EXPECT_EQ(snapshot(root_), before);
    EXPECT_EQ(text("System\\dsound.dll"), original);
    EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle")));
    // What the links led to was read at most, never changed (the copy the user removed by the
    // advice aside).
    const auto outside_now = snapshot(outside_);
    for (const auto& [path, bytes] : outside_now) EXPECT_EQ(outside_before.at(path), bytes) << path;
  }
}

// The install refuses a link where a spindle file goes (a mod manager may deploy its DLLs so),
// names it with where it leads, and goes in once the link alone is gone; the file it led to stays.
TEST_F(Remedies, AnInstallNamesALinkInPlaceOfAFileItReplaces) {
  if (!testkit::links_can_be_made(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  fs::create_directories(outside_);
  const auto before = snapshot(root_);
  testkit::write_text(outside_ / "mods" / "d3d9.dll", "a mod manager's d3d9");
  link(outside_ / "mods" / "d3d9.dll", "System\\d3d9.dll");
  const auto refused = install_spindle_files(game(), files_);
  ASSERT_FALSE(refused);
  ASSERT_TRUE(refused.error());
  EXPECT_NE(refused.error()->find(path_to_utf8(at("System\\d3d9.dll")) + ", a link to "), std::string::npos)
      << *refused.error();
  EXPECT_NE(refused.error()->find("Nothing was changed. Another program (a mod manager, for one) may have put it "
                                  "there: take it out with that program, or remove the link itself (never what it "
                                  "leads to), then install again."),
            std::string::npos)
      << *refused.error();
  unlink("System\\d3d9.dll");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  ASSERT_TRUE(remove(options()));
  EXPECT_EQ(snapshot(root_), before);
  EXPECT_EQ(testkit::read_text(outside_ / "mods" / "d3d9.dll"), "a mod manager's d3d9");
}

// The lock of the game folder: a link at its place or on its way is never opened through, and the
// refusal says what to do; after that the lock is taken.
TEST_F(Remedies, TheLockNamesWhatStandsInItsWay) {
  if (!testkit::links_can_be_made(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  const bool wine = testkit::running_under_wine();
  const struct {
    const char* name;
    std::function<void()> plant;
    std::string says;
    std::function<void()> follow;
  } rows[] = {
      {"a link to a file",
       [&] {
         testkit::write_text(outside_ / "victim.txt", "somebody's");
         link(outside_ / "victim.txt", "System\\BriscaSpindle.lock");
       },
       "Remove the link itself (never what it leads to)", [&] { unlink("System\\BriscaSpindle.lock"); }},
      // Under Wine a broken Unix link is not shown at all: it is named as something unseen.
      {"a link that leads nowhere", [&] { link(outside_ / "gone.lock", "System\\BriscaSpindle.lock"); },
       wine ? "something that the program cannot see stands there" : "a link that leads nowhere",
       [&] { unlink("System\\BriscaSpindle.lock"); }},
      {"the System folder moved away and linked",
       [&] {
         fs::rename(at("System"), outside_ / "System");
         link(outside_ / "System", "System", true);
       },
       "move it back in the link's place",
       [&] {
         unlink("System");
         fs::rename(outside_ / "System", at("System"));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start_in(fresh);
    row.plant();
    const auto outside_before = snapshot(outside_);
    const auto refused = lock_game_folder(root_);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find(row.says), std::string::npos) << refused.error();
    row.follow();
    EXPECT_TRUE(lock_game_folder(root_));
    const auto outside_now = snapshot(outside_);
    for (const auto& [path, bytes] : outside_now) EXPECT_EQ(outside_before.at(path), bytes) << path;
  }
}

// A game moved to a path too long for its earlier content: the build that would remove that
// content cannot reach it, so it stays listed (never forgotten while its files stay) and the
// message gives the length to move the game back under; there the build removes it.
TEST_F(Remedies, ContentOutOfReachAfterAMoveStaysListedUntilTheGameIsBack) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  add_content(kContent);
  const fs::path short_root = root_;
  const std::string entry = "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  const std::size_t room = kMaxPathLength - entry.size() - 1;  // the longest game folder the entry fits below
  fs::path long_root = temp_.path() / std::string(room + 5 - path_length(temp_.path()) - 1, 'x');
  ASSERT_GT(path_length(long_root), room);
  fs::rename(short_root, long_root);
  root_ = long_root;
  const auto build = [&] {
    return build_content(root_, ContentRequest{}, default_content_build_services(Selection{}, std::nullopt));
  };
  const auto refused = build();
  ASSERT_FALSE(refused);
  const std::string message = error_text_or_running(refused.error());
  EXPECT_NE(message.find("The earlier content file " + entry + " cannot be set aside or removed"), std::string::npos)
      << message;
  // The length it names lets the next build write its content too: the weapons' package under
  // its temporary name in the staging folder is the longest path of all.
  const std::size_t every_step =
      kMaxPathLength - std::string_view("System\\BriscaSpindle\\content.bs-new\\Data\\StaticMeshes\\Ingredients_Obj.bs-tmp").size() - 1;
  EXPECT_NE(message.find(fmt::format("Move the game to a folder whose path has at most {} characters", every_step)),
            std::string::npos)
      << message;
  EXPECT_EQ(read_install_manifest(root_)->content, std::vector<std::string>{entry});

  fs::rename(long_root, short_root);
  root_ = short_root;
  ASSERT_TRUE(has(entry));
  ASSERT_TRUE(build());
  EXPECT_TRUE(read_install_manifest(root_)->content.empty());
  EXPECT_FALSE(has(entry));
}

}  // namespace
}  // namespace bs
