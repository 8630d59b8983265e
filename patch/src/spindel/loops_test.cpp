#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/default_services.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"
#include "testkit/folder_times.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;

// What a message must say, and what the user then does.
struct LoopStep {
  std::string says;
  std::function<void()> then;
};

// Games the tool finds in a state it did not leave them in. Each row follows the words of the
// removal (and of the status, which must give the same first step) as an unlucky user would, one
// refusal after the other: the advice never leads back to where it started, the removal ends ok,
// nothing of the tool is left, and every original is back (where one was lost before the tool ran,
// the words said so and the store's repair, done by hand at the end, brings it back).
class Loops : public spindel_test::GameFixture {
 protected:
  void keep(std::string_view rel, std::string_view name) const {
    fs::create_directories(kept(""));
    fs::rename(at(rel), kept(name));
  }

  // Content of an earlier build: a loose file at the path of one of the container's entries.
  static constexpr std::string_view kContent =
      "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx";
  static constexpr std::string_view kOriginal = "the game's own dsound";
};

TEST_F(Loops, EveryAdviceLeadsToTheEnd) {
  const bool wine = testkit::running_under_wine();
  const bool links = testkit::links_can_be_made(temp_.path() / "probe");
  const auto install = [&] { this->install(); };
  const auto repair_by_the_store = [&] { put("System\\dsound.dll", kOriginal); };
  struct Row {
    const char* name;
    bool installed;              // the install runs before `plant`
    std::function<void()> plant;
    std::vector<LoopStep> steps;     // one for each refusal of the removal
    std::function<void()> after = {};  // what the words of the row said to do once the removal is done
    bool needs_links = false;
  };
  const Row rows[] = {
      {"a folder in the manifest's place",
       true,
       [&] {
         fs::remove(at("System\\BriscaSpindle\\install.ini"));
         put("System\\BriscaSpindle\\install.ini\\mine.txt", "the user's");
       },
       {{"install.ini is a folder, not the install manifest",
         [&] {
           // The install names it too, before it changes anything.
           const auto refused = install_spindle_files(game(), files_);
           ASSERT_FALSE(refused);
           EXPECT_NE(refused.error()->find("is a folder, not the install manifest"), std::string::npos)
               << *refused.error();
           keep("System\\BriscaSpindle\\install.ini", "install.ini");
         }},
        {"Run --install once", install}}},
      {"the manifest lost, the content folder's file kept as the user's",
       true,
       [&] {
         add_content(kContent);
         fs::remove(at("System\\BriscaSpindle\\install.ini"));
       },
       {{"Run --install once",
         [&] {
           const auto installed = install_spindle_files(game(), files_);
           ASSERT_TRUE(installed);
           // No record names the content file's bytes: the install never takes it in.
           EXPECT_EQ(installed->content, std::vector<std::string>{});
         }}},
       // The removal keeps it and names it; moved out, the removal again leaves nothing.
       [&] {
         keep(kContent, "content");
         ASSERT_TRUE(remove(options()));
       }},
      {"the tool folder deleted by hand",
       true,
       [&] { fs::remove_all(at("System\\BriscaSpindle")); },
       {{"is gone, and with it the backups of any originals the spindle's files replaced", install}},
       repair_by_the_store},
      {"a backup folder copied from another copy of the game",
       false,
       [&] { put("System\\BriscaSpindle\\backup\\dsound.dll", "another copy's dsound"); },
       {{"Move them out of that folder and keep them",
         [&] {
           const auto refused = install_spindle_files(game(), files_);
           ASSERT_FALSE(refused);
           EXPECT_NE(refused.error()->find("move that backup away first"), std::string::npos) << *refused.error();
           keep("System\\BriscaSpindle\\backup", "backup");
         }}}},
      {"the container moved away",
       true,
       [&] { keep("System\\dynamic-pc.umd", "dynamic-pc.umd"); },
       {},
       [&] {
         const auto status = gather_install_status(root_, status_services());
         ASSERT_FALSE(status);
         EXPECT_NE(status.error().find("dynamic-pc.umd is missing"), std::string::npos) << status.error();
         EXPECT_NE(status.error().find("store's repair of the game files"), std::string::npos) << status.error();
         fs::rename(kept("dynamic-pc.umd"), at("System\\dynamic-pc.umd"));
       }},
      {"a link that leads nowhere in the tool folder's place",
       true,
       [&] {
         keep("System\\BriscaSpindle", "BriscaSpindle");
         ASSERT_FALSE(testkit::make_link(kept("gone"), at("System\\BriscaSpindle"), true));
       },
       {{wine ? "something that the program cannot see stands in the place of the tool's folder"
              : "BriscaSpindle, a link that leads nowhere",
         [&] {
           testkit::remove_links_below(at("System\\BriscaSpindle"));
           fs::rename(kept("BriscaSpindle"), at("System\\BriscaSpindle"));
         }}},
       {},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needs_links && !links) continue;
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    put("System\\dsound.dll", kOriginal);
    const auto before = snapshot(root_);
    if (row.installed) install();
    row.plant();

    std::size_t refusals = 0;
    for (;;) {
      const auto removed = remove(options());
      if (removed) break;
      ASSERT_TRUE(removed.error());
      ASSERT_LT(refusals, row.steps.size()) << "refused once more than the advice covers: " << *removed.error();
      const LoopStep& step = row.steps[refusals++];
      EXPECT_NE(removed.error()->find(step.says), std::string::npos) << *removed.error();
      // The status says the same of this game.
      const auto notes = status_notes();
      const auto says_it = [&](const std::string& note) { return note.find(step.says) != std::string::npos; };
      EXPECT_TRUE(std::ranges::any_of(notes, says_it))
          << fmt::format("{}", fmt::join(notes, "\n"));
      step.then();
    }
    EXPECT_EQ(refusals, row.steps.size());
    if (row.after) row.after();
    EXPECT_EQ(spindel_test::snapshot_diff(before, snapshot(root_)), "");
    EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle")));
  }
}

// Without a manifest no record names the content folder's files: the status says so in true words
// (nobody's proven, neither the tool's nor the user's), with what the install and the removal do
// with them.
TEST_F(Loops, TheStatusNamesTheContentNoManifestListsAsNobodysProven) {
  install();
  add_content(kContent);
  fs::remove(at("System\\BriscaSpindle\\install.ini"));
  const auto notes = status_notes();
  ASSERT_EQ(notes.size(), 2u) << fmt::format("{}", fmt::join(notes, "\n"));
  EXPECT_NE(notes[0].find("Run --install once"), std::string::npos) << notes[0];
  EXPECT_EQ(notes[1], fmt::format("1 file(s) in System\\BriscaSpindle\\content that no install manifest lists: {}. No "
                                  "record says who wrote them (content of an earlier install whose manifest was lost "
                                  "among them): --install takes in as the tool's those whose bytes are what it builds "
                                  "at their paths from your choices, and --uninstall then removes them; the others "
                                  "stay as yours, and --install never builds over them. Move out those you do not "
                                  "want there.",
                                  kContent));
}

// A content folder that is a link goes as a link, and the note says so in the game's own terms;
// what it led to stays. (Under Wine, where a Unix link cannot go as a link, the removal names it
// and finishes once it is gone.)
TEST_F(Loops, TheNoteOfALinkedContentFolderSaysWhatWent) {
  if (!testkit::links_can_be_made(temp_.path() / "probe")) GTEST_SKIP() << "this system makes no links";
  const fs::path outside = temp_.path() / "outside";
  testkit::write_text(outside / "a.usx", "somebody's");
  install();
  ASSERT_FALSE(testkit::make_link(outside, at("System\\BriscaSpindle\\content"), true));
  auto removed = remove(options());
  if (!removed) {
    ASSERT_TRUE(testkit::running_under_wine()) << removed.error().value_or("running");
    EXPECT_NE(removed.error()->find("is a link or junction"), std::string::npos) << *removed.error();
    testkit::remove_links_below(at("System\\BriscaSpindle\\content"));
    removed = remove(options());
  } else {
    const std::string target = *platform::final_path(outside);
    EXPECT_NE(std::ranges::find(*removed, "System\\BriscaSpindle\\content: a link to " + target +
                                              ", removed as a link; nothing behind it was touched"),
              removed->end())
        << fmt::format("{}", fmt::join(*removed, "\n"));
  }
  ASSERT_TRUE(removed) << removed.error().value_or("running");
  EXPECT_EQ(testkit::read_text(outside / "a.usx"), "somebody's");
  EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle")));
}

// The views that only report make and delete nothing in the game folder, whatever stands there:
// no folder's last-write time moves (a file made and deleted again at once moves it too).
TEST_F(Loops, TheViewsChangeNothing) {
  const bool links = testkit::links_can_be_made(temp_.path() / "probe");
  struct Row {
    const char* name;
    std::function<void()> plant;
  };
  const Row rows[] = {
      {"only the settings in the tool folder",
       [&] { put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n"); }},
      {"installed", [&] { install(); }},
      {"a folder in the manifest's place", [&] { fs::create_directories(at("System\\BriscaSpindle\\install.ini")); }},
      {"a link that leads nowhere in the manifest's place",
       [&] {
         put("System\\BriscaSpindle\\BriscaSpindle.ini", "[Display]\r\n");
         if (links) {
           ASSERT_FALSE(testkit::make_link(temp_.path() / "gone.ini", at("System\\BriscaSpindle\\install.ini")));
         }
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    row.plant();
    const std::vector<fs::path> folders = {root_, at("System"), at("System\\BriscaSpindle")};
    for (const fs::path& folder : folders) {
      if (!testkit::set_folder_time_back(folder)) GTEST_SKIP() << "this system does not set a folder's time";
    }
    (void)gather_install_status(root_, status_services());
    (void)verify_installation(root_, status_services());
    (void)read_install_manifest(root_);
    for (const fs::path& folder : folders) EXPECT_TRUE(testkit::folder_time_is_back(folder)) << folder;
    testkit::remove_links_below(root_);
  }
}

}  // namespace
}  // namespace bs
