// What the removal will do, decided before it starts: for each state of a game folder the plan
// names the refusal, the entries it leaves, what its manifest does not list and the links it
// leaves, and whether it finishes, and the removal that follows does exactly that (every removal
// of these tests goes through the fixture's `remove`, which checks the plan against it).

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/removal_plan.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/spindle_files.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::lines_of;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Strings = std::vector<std::string>;

std::size_t occurrences(std::string_view text, std::string_view words) {
  std::size_t count = 0;
  for (std::size_t at = text.find(words); at != std::string_view::npos; at = text.find(words, at + 1)) ++count;
  return count;
}

class RemovalPlanTable : public spindel_test::GameFixture {
 protected:
  // The spindle installed in another copy of the game beside this one (over that copy's own
  // d3d9.dll and dsound.dll where `other_dlls`), and its tool folder copied into this game (which
  // has its own d3d9.dll and dsound.dll where `own_dlls`).
  void copy_tool_folder_of_another_game(bool own_dlls, bool other_dlls = true) {
    const fs::path here = root_;
    root_ = testkit::make_game_folder(here.parent_path() / "other copy");
    if (other_dlls) {
      put("System\\d3d9.dll", "the other copy's d3d9");
      put("System\\dsound.dll", "the other copy's dsound");
    }
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const fs::path other_tool = tool_folder(root_);
    root_ = here;
    if (own_dlls) {
      put("System\\d3d9.dll", "this game's d3d9");
      put("System\\dsound.dll", "this game's dsound");
    }
    fs::copy(other_tool, tool_folder(root_), fs::copy_options::recursive);
  }

  void installed_over_own() {
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    ASSERT_TRUE(install_spindle_files(game(), files_));
  }

  // The program's own spindle images in place of the fixture's, for the rows that need real DLLs.
  void real_images() {
    files_.assign(spindle_files().begin(), spindle_files().end());
    payload_bytes_.clear();
    for (const SpindleFile& file : files_) payload_bytes_.emplace_back(file.bytes.begin(), file.bytes.end());
  }
};

TEST_F(RemovalPlanTable, TellsWhatTheRemovalThenDoes) {
  struct Row {
    const char* name;
    std::function<void()> set_up;
    bool refuses;
    Strings left;             // the entries the removal leaves, in the manifest's order
    bool unlisted = false;    // whether it names files of the spindle the manifest does not list
    std::size_t links = 0;    // the links it names in the tool folder, and content links it meets
    bool finishes = false;    // whether it answers ok
  };
  // A link where the system makes them: the row is passed by where it cannot.
  bool no_links = false;
  const bool under_wine = testkit::running_under_wine();
  // The per-user folder of the row's own, where the removal looks for the per-user launcher.ini.
  fs::path user_dir;
  const auto row_options = [&] {
    UninstallOptions o = options();
    o.user_data_dir = user_dir;
    return o;
  };
  const auto linked = [&](const fs::path& target, const fs::path& link) {
    no_links = static_cast<bool>(testkit::make_link(target, link)) || !platform::is_link(link);
  };
  // The install manifest's line for `rel` edited in place.
  const auto edit_line = [this](std::string_view rel, const std::string& from, const std::string& to) {
    std::string manifest = testkit::read_text(manifest_path(root_));
    const std::size_t line = manifest.find(std::string(rel) + "=");
    ASSERT_NE(line, std::string::npos) << manifest;
    const std::size_t end = manifest.find('\n', line);
    const std::size_t at = manifest.find(from, line);
    ASSERT_LT(at, end) << manifest;
    manifest.replace(at, from.size(), to);
    testkit::write_text(manifest_path(root_), manifest);
  };
  const Row rows[] = {
      {"never installed", [] {}, false, {}, false, 0, true},
      {"installed over the game's own DLLs", [&] { installed_over_own(); }, false, {}, false, 0, true},
      {"another program's d3d9.dll over the spindle's",
       [&] {
         installed_over_own();
         put("System\\d3d9.dll", "another program's d3d9");
       },
       false,
       {"System\\d3d9.dll"}},
      // The original was lost before the removal: the spindle's file goes all the same.
      {"the backup of dsound.dll deleted",
       [&] {
         installed_over_own();
         fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
       },
       false, {}, false, 0, true},
      // The player's file in the backup goes to its place: nothing is left.
      {"the backup of dsound.dll changed by the player",
       [&] {
         installed_over_own();
         put("System\\BriscaSpindle\\backup\\dsound.dll", "a newer dsound");
       },
       false, {}, false, 0, true},
      {"another game's tool folder copied over this game's own DLLs",
       [this] { copy_tool_folder_of_another_game(true); }, false, {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"another game's tool folder copied into a game without DLLs of its own",
       [this] { copy_tool_folder_of_another_game(false); }, false, {"System\\d3d9.dll", "System\\dsound.dll"}},
      {"another game's tool folder without backups copied over this game's own DLLs",
       [this] { copy_tool_folder_of_another_game(true, false); }, false, {}, false, 0, true},
      {"a folder where the spindle's d3d9.dll was",
       [&] {
         installed_over_own();
         fs::remove(at("System\\d3d9.dll"));
         fs::create_directory(at("System\\d3d9.dll"));
       },
       false,
       {"System\\d3d9.dll"}},
      {"a link where the backup of dsound.dll was, leading to another file",
       [&] {
         installed_over_own();
         put("elsewhere.dll", "not the original");
         fs::remove(at("System\\BriscaSpindle\\backup\\dsound.dll"));
         linked(at("elsewhere.dll"), at("System\\BriscaSpindle\\backup\\dsound.dll"));
       },
       false,
       {"System\\dsound.dll"}},
      {"a damaged line for dsound.dll",
       [&] {
         installed_over_own();
         edit_line("System\\dsound.dll", "replaced", "moved");
       },
       false,
       {"System\\dsound.dll"}},
      {"a manifest that does not list dsound.dll",
       [&] {
         installed_over_own();
         std::string manifest = testkit::read_text(manifest_path(root_));
         const std::size_t line = manifest.find("System\\dsound.dll=");
         ASSERT_NE(line, std::string::npos);
         manifest.erase(line, manifest.find('\n', line) + 1 - line);
         testkit::write_text(manifest_path(root_), manifest);
       },
       false,
       {},
       true},
      {"the manifest lost after an install",
       [&] {
         installed_over_own();
         fs::remove(manifest_path(root_));
       },
       true,
       {}},
      {"the manifest lost after an install where the game had no DLLs",
       [this] {
         ASSERT_TRUE(install_spindle_files(game(), files_));
         fs::remove(manifest_path(root_));
       },
       true,
       {}},
      // What a forecast asked apart from the removal once promised as finished.
      {"a link directly in the tool folder",
       [&] {
         installed_over_own();
         put("elsewhere.txt", "not the tool's");
         linked(at("elsewhere.txt"), at("System\\BriscaSpindle\\notes.txt"));
       },
       false, {}, false, 1},
      {"a link deep below the backup folder",
       [&] {
         installed_over_own();
         put("elsewhere.txt", "not the tool's");
         fs::create_directories(at("System\\BriscaSpindle\\backup\\sub"));
         linked(at("elsewhere.txt"), at("System\\BriscaSpindle\\backup\\sub\\x.dll"));
       },
       false, {}, false, 1},
      {"a listed content file that is a link",
       [&] {
         installed_over_own();
         add_content("System\\BriscaSpindle\\content\\Data\\a.usx");
         put("elsewhere.usx", "not the tool's");
         fs::remove(at("System\\BriscaSpindle\\content\\Data\\a.usx"));
         linked(at("elsewhere.usx"), at("System\\BriscaSpindle\\content\\Data\\a.usx"));
       },
       false, {}, false, 1},
      {"the spindle's dinput8.dll of another build, listed",
       [&] {
         real_images();
         installed_over_own();
         std::string bytes = text("System\\dinput8.dll");
         bytes[0x50] ^= 0x20;  // in the DOS stub: other bytes, the same version resource
         put("System\\dinput8.dll", bytes);
       },
       false, {}, false, 0, true},
      // Under Wine the system cannot remove a Unix link as a link: the plan names it, as the
      // removal does; elsewhere the removal takes the link out as itself.
      {"a link in the content folder that no manifest lists",
       [&] {
         installed_over_own();
         put("elsewhere.usx", "not the tool's");
         fs::create_directories(at("System\\BriscaSpindle\\content\\Data"));
         linked(at("elsewhere.usx"), at("System\\BriscaSpindle\\content\\Data\\x.usx"));
       },
       false, {}, false, under_wine ? 1u : 0u, !under_wine},
      // The settings go last of all: the link stops the removal there, before it takes them.
      {"the per-user launcher.ini a link to a synced settings file",
       [&] {
         installed_over_own();
         put("synced\\launcher.ini", "[launcher]\r\n");
         fs::create_directories(user_dir);
         linked(at("synced\\launcher.ini"), user_dir / "launcher.ini");
       },
       false, {}, false, 1},
      // No original of this game: it goes with the first removal, as the plan says.
      {"a copy of the spindle's own d3d9.dll in the backup folder of a game that had none",
       [&] {
         ASSERT_TRUE(install_spindle_files(game(), files_));
         fs::create_directories(at("System\\BriscaSpindle\\backup"));
         fs::copy_file(at("System\\d3d9.dll"), at("System\\BriscaSpindle\\backup\\d3d9.dll"));
       },
       false, {}, false, 0, true},
      // Built for an earlier container: the manifest lists it, so it is the tool's to take out.
      {"listed content whose container entry has gone",
       [&] {
         installed_over_own();
         add_content("System\\BriscaSpindle\\content\\Data\\Maps\\gone_since.unr");
       },
       false, {}, false, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    user_dir = fresh.path() / "user";
    set_payloads("spindle ");
    no_links = false;
    row.set_up();
    if (HasFatalFailure()) return;
    if (no_links) continue;

    const RemovalPlan plan = plan_removal(game(), row_options());
    EXPECT_EQ(plan.refusal.has_value(), row.refuses) << plan.refusal->value_or("");
    Strings left;
    for (const ManifestFile& entry : entries_left(plan)) left.push_back(entry.path);
    EXPECT_EQ(left, row.left);
    EXPECT_EQ(plan.unlisted.has_value(), row.unlisted) << plan.unlisted.value_or("");
    const std::size_t links = plan.links.size() + static_cast<std::size_t>(std::ranges::count_if(
                                                      plan.content, [](const ContentFilePlan& content) {
                                                        return content.fate == ContentFate::link_left;
                                                      }));
    EXPECT_EQ(links, row.links) << lines_of(left_words(plan));
    EXPECT_EQ(plan.finishes, row.finishes) << lines_of(left_words(plan));
    // The removal does what its plan says (the fixture compares them), and says each step once.
    const auto removed = remove(row_options());
    if (removed || !removed.error()) continue;
    EXPECT_LE(occurrences(*removed.error(), "run --uninstall again"), left_words(plan).size()) << *removed.error();
    EXPECT_EQ(occurrences(*removed.error(), "again. Then run --uninstall again"), 0u) << *removed.error();
    if (row.links == 0) continue;
    // Doing what it says (the link itself removed) ends it, with nothing of the tool's left.
    testkit::remove_links_below(tool_folder(root_));
    testkit::remove_links_below(user_dir);
    const auto again = remove(row_options());
    ASSERT_TRUE(again) << again.error().value_or("the game is running");
    EXPECT_FALSE(has("System\\BriscaSpindle"));
  }
}

// Small truths of the removal, each followed to its end: every original back, nothing of the tool
// left where the reply says ok, and every note true.
class RemovalTruths : public RemovalPlanTable {
 protected:
  // Removes, doing what each reply says (an install where it asks for one) until one answers ok.
  Strings removed_to_the_end() {
    for (int run = 0; run < 4; ++run) {
      const auto removed = remove(options());
      if (removed) return *removed;
      const std::string message = removed.error().value_or("the game is running");
      if (message.find("Run --install once") == std::string::npos) {
        ADD_FAILURE() << message;
        return {};
      }
      const auto installed = install_spindle_files(game(), files_);
      if (!installed) {
        ADD_FAILURE() << installed.error().value_or("the game is running");
        return {};
      }
    }
    ADD_FAILURE() << "no end after four removals";
    return {};
  }
};

TEST_F(RemovalTruths, EachStateEndsWithTheGameAsItWasAndTrueNotes) {
  struct Row {
    const char* name;
    std::function<void()> set_up;  // from a game with its own d3d9.dll and dsound.dll
    Strings said;                  // words among the last removal's notes
    Strings never_said;            // words no note of it holds
  };
  const auto cut = [this](std::string_view rel) {
    const std::string bytes = text(rel);
    put(rel, bytes.substr(0, bytes.size() / 2));
  };
  const Row rows[] = {
      {"the spindle's dinput8.dll cut short",
       [&] {
         real_images();
         ASSERT_TRUE(install_spindle_files(game(), files_));
         cut("System\\dinput8.dll");
       },
       {"System\\dinput8.dll removed"},
       {"changed by another program"}},
      {"the spindle's d3d9.dll cut short, the manifest lost",
       [&] {
         real_images();
         ASSERT_TRUE(install_spindle_files(game(), files_));
         cut("System\\d3d9.dll");
         fs::remove(manifest_path(root_));
       },
       {"System\\d3d9.dll: the file that was there before is back"},
       {"changed by another program"}},
      {"the spindle's d3d9.dll of another build over the game's own",
       [&] {
         real_images();
         ASSERT_TRUE(install_spindle_files(game(), files_));
         std::string bytes = text("System\\d3d9.dll");
         bytes[0x50] ^= 0x20;
         put("System\\d3d9.dll", bytes);
       },
       {"System\\d3d9.dll: the file that was there before is back"},
       {"another program"}},
      {"another game's tool folder without backups copied in",
       [&] {
         fs::remove(at("System\\d3d9.dll"));
         fs::remove(at("System\\dsound.dll"));
         copy_tool_folder_of_another_game(true, false);
       },
       {"came from another game folder", "this game's own files stay as they are",
        "System\\d3d9.dll: not the spindle's file, left in place"},
       {"changed by another program", "removed;", "was there before"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    set_payloads("spindle ");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    row.set_up();
    if (HasFatalFailure()) return;
    const Strings notes = removed_to_the_end();
    if (HasFailure()) return;
    const std::string all = lines_of(notes);
    for (const std::string& words : row.said) EXPECT_NE(all.find(words), std::string::npos) << words << "\n" << all;
    for (const std::string& words : row.never_said) EXPECT_EQ(all.find(words), std::string::npos) << words << "\n" << all;
    // The game's own files are as they were before the install; nothing of the tool is left.
    EXPECT_FALSE(has("System\\BriscaSpindle"));
    EXPECT_FALSE(has("System\\dinput8.dll"));
    if (std::string_view(row.name).starts_with("another game's")) {
      EXPECT_EQ(text("System\\d3d9.dll"), "this game's d3d9");
      EXPECT_EQ(text("System\\dsound.dll"), "this game's dsound");
    } else {
      EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");
      EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");
    }
  }
}

// The spindle's files of another build and cut short are the spindle's for every command: the
// status lists them, the removal takes them out, neither calls them another program's.
TEST_F(RemovalTruths, TheStatusAndTheRemovalGiveOneVerdictOnTheSpindlesFiles) {
  real_images();
  ASSERT_TRUE(install_spindle_files(game(), files_));
  std::string other_build = text("System\\d3d9.dll");
  other_build[0x50] ^= 0x20;
  put("System\\d3d9.dll", other_build);
  const std::string dinput8 = text("System\\dinput8.dll");
  put("System\\dinput8.dll", dinput8.substr(0, dinput8.size() / 3));
  const auto status = gather_install_status(root_, status_services());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->spindle_files, (Strings{"System\\d3d9.dll", "System\\dinput8.dll", "System\\dsound.dll",
                                            "System\\dsoal-aldrv.dll"}));
  const RemovalPlan plan = plan_removal(game(), options());
  for (const EntryPlan& entry : plan.entries) {
    ASSERT_TRUE(entry.look) << entry.entry.path;
    EXPECT_EQ(entry.look->fate, EntryFate::taken_out) << entry.entry.path;
  }
  const auto removed = remove(options());
  ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
  EXPECT_FALSE(has("System\\d3d9.dll"));
  EXPECT_FALSE(has("System\\dinput8.dll"));
}

// The removal from a folder without the game's program names what is missing and the store's
// repair, as --status and --install do, whether the spindle is installed there or not.
TEST_F(RemovalTruths, AMissingProgramIsNamedWithTheStoresRepair) {
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed" : "never installed");
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    if (installed) install();
    fs::remove(at("System\\splintercell3.exe"));
    const auto removed = remove(options());
    ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
    const std::string note = removed->back();
    EXPECT_TRUE(note.starts_with("The game's program " + path_to_utf8(at("System\\splintercell3.exe")) + " is missing"))
        << note;
    EXPECT_NE(note.find(store_repair_words()), std::string::npos) << note;
    EXPECT_EQ(has("System\\BriscaSpindle"), false);
  }
}

// The check of every removal against its plan holds what a run deletes and puts back against
// what the plan foresaw: a run that deletes the settings and the manifest of a removal foreseen
// to keep them, or leaves out an original it was to put back, is caught.
TEST_F(RemovalPlanTable, ARunThatDeletesWhatThePlanKeepsIsCaught) {
  installed_over_own();
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "[spindle]");
  UninstallOptions keeping = options();
  keeping.keep_settings = true;
  const RemovalPlan plan = plan_removal(game(), keeping);
  ASSERT_FALSE(plan.refusal);
  const std::vector<fs::path> there = spindel_test::settings_there(plan);
  ASSERT_EQ(there.size(), 1u);

  // The run as foreseen: the two originals back, the two created files out, the manifest gone.
  spindel_test::RecordedChanges faithful(platform_file_ops());
  ASSERT_TRUE(carry_out_removal(plan, keeping, faithful));
  EXPECT_EQ(spindel_test::changes_beyond_plan(plan, keeping, there, faithful), "");

  // The same run with the settings deleted too, and one original left in the backup folder.
  spindel_test::RecordedChanges wayward = faithful;
  wayward.removed.push_back(there.front());
  wayward.renamed.erase(wayward.renamed.begin());
  const std::string differs = spindel_test::changes_beyond_plan(plan, keeping, there, wayward);
  EXPECT_NE(differs.find("went, foreseen to stay: " + path_to_utf8(there.front())), std::string::npos) << differs;
  EXPECT_NE(differs.find("foreseen to come back, did not:"), std::string::npos) << differs;
}

}  // namespace
}  // namespace bs
