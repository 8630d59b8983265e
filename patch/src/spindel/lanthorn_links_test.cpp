// Links at the older tool's traces and at the folders they lie in: the undo refuses before it
// changes anything, names each link with where it leads and the one step that keeps every file,
// and once the user has taken that step the next run gives every original back, with nothing
// outside the game folder changed.
#include "spindel/lanthorn_links.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "game/game_folder.h"
#include "json/json.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/lanthorn_removal.h"
#include "testkit/lanthorn_game.h"
#include "testkit/files.h"
#include "testkit/links.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "ui/jobs.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using T = testkit::LanthornTrace;

// The real undo, with the synthetic game's own container as the known original.
ContentBuildServices real_undo(const testkit::LanthornGame& game) {
  ContentBuildServices s = default_content_build_services(Selection{}, std::nullopt);
  s.original_umd = OriginalUmd{std::nullopt, sha256_hex(game.original_container)};
  return s;
}

// What a link leads to in a row.
enum class Leads {
  moved,    // the game's own entry, moved out of the game to the user's folder
  no_bytes,  // a file of the user's of four bytes
  nowhere,  // nothing: a dangling link
};

// What the message asks the user to do.
enum class Step {
  copy_in,      // delete the link, then copy what it leads to into its place
  delete_link,  // delete the link alone
};

class LanthornLinks : public testing::Test {
 protected:
  void SetUp() override {
    if (!testkit::links_can_be_made(dir_.path())) GTEST_SKIP() << "this system makes no links";
  }

  // A new game with the traces at `root`, and an empty folder of the user's outside it.
  testkit::LanthornGame fresh(const fs::path& root, const std::vector<T>& traces) {
    testkit::remove_links_below(dir_.path());
    fs::remove_all(root);
    fs::remove_all(outside_);
    fs::create_directories(outside_);
    return testkit::make_lanthorn_game(root, traces);
  }

  testkit::TempDir dir_{"lanthorn-links"};
  fs::path outside_ = dir_.path() / "outside";
};

TEST_F(LanthornLinks, AreRefusedWithTheStepThatKeepsEveryOriginal) {
  struct Row {
    const char* name;
    std::vector<T> traces;
    const char* at;  // the link's place in the game folder
    Leads leads;
    Step step;
    const char* says;  // what the message says of what the link leads to ("" for nothing)
  };
  const std::vector<T> standard = {T::SamBackup, T::HudBackup, T::PatchRecord, T::HiddenEntry, T::LooseFile,
                                   T::StaleRewrite};
  const std::vector<Row> rows = {
      {"a package backup", standard, "System\\ESam.ukx.original", Leads::moved, Step::copy_in,
       "which holds SCCT Lanthorn's backup of original parts of System\\dynamic-pc.umd"},
      {"a picture backup", standard, "System\\HUD.original", Leads::moved, Step::copy_in,
       "which holds SCCT Lanthorn's backup of original parts of System\\dynamic-pc.umd"},
      {"a patch record", standard, "System\\paket.bak", Leads::moved, Step::copy_in,
       "which holds SCCT Lanthorn's record of original bytes of System\\dynamic-pc.umd"},
      {"a patch record's place, the link leading to a file that holds no bytes to put back",
       {T::SamBackup, T::LooseFile}, "System\\paket.bak", Leads::no_bytes, Step::delete_link,
       "which is not SCCT Lanthorn's record of original bytes of System\\dynamic-pc.umd (it holds no bytes to put "
       "back)"},
      // Why a backup is not what its name says reads as English, never as the reader's own text.
      {"a package backup's place, the link leading to a file that is no package", {T::HudBackup, T::LooseFile},
       "System\\ESam.ukx.original", Leads::no_bytes, Step::delete_link,
       "which is not SCCT Lanthorn's backup of original parts of System\\dynamic-pc.umd (it begins with 0x72756F66, "
       "where an Unreal package begins with 0x9E2A83C1)"},
      {"a picture backup's place, the link leading to a file that is no such backup", {T::SamBackup, T::LooseFile},
       "System\\HUD.original", Leads::no_bytes, Step::delete_link,
       "which is not SCCT Lanthorn's backup of original parts of System\\dynamic-pc.umd (it is not SCCT Lanthorn's "
       "backup of pictures)"},
      {"the marker", standard, "System\\scct-torvel.txt", Leads::moved, Step::copy_in,
       "which holds SCCT Lanthorn's marker of its loose file Data\\StaticMeshes\\Ingredients_Obj.usx"},
      {"the older tool's loose file", standard, "Data\\StaticMeshes\\Ingredients_Obj.usx", Leads::moved,
       Step::delete_link, "which stands where the undo deletes SCCT Lanthorn's own loose file"},
      {"the game's earlier loose file", {T::Marker, T::LooseFileOverEarlier},
       "Data\\StaticMeshes\\Ingredients_Obj.usx.vorher", Leads::moved, Step::copy_in,
       "which holds the game's own Data\\StaticMeshes\\Ingredients_Obj.usx from before SCCT Lanthorn"},
      {"a rewrite never put in place", standard, "System\\dynamic-pc.umd.neu", Leads::moved, Step::delete_link,
       "which stands where the undo deletes a rewritten container that was never put in place"},
      {"the container", standard, "System\\dynamic-pc.umd", Leads::moved, Step::copy_in,
       "which holds the game's own container"},
      {"Data\\StaticMeshes, a folder of the user's", {T::LooseFile}, "Data\\StaticMeshes", Leads::moved,
       Step::copy_in, ""},
      {"System", standard, "System", Leads::moved, Step::copy_in, ""},
#ifndef _WIN32
      // Wine shows a Windows program nothing at all at a dangling Unix link, so there the undo
      // never meets one.
      {"a rewrite never put in place, the link leading nowhere", standard, "System\\dynamic-pc.umd.neu",
       Leads::nowhere, Step::delete_link, ""},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / "SCCT";
    const auto game = fresh(root, row.traces);
    const fs::path link = testkit::game_path(root, row.at);
    const fs::path target = outside_ / link.filename();
    const bool folder = fs::is_directory(link);
    switch (row.leads) {
      case Leads::moved:
        fs::rename(link, target);
        break;
      case Leads::no_bytes:
        testkit::write_text(target, "four");
        break;
      case Leads::nowhere:
        fs::remove(link);
        break;
    }
    ASSERT_FALSE(testkit::make_link(target, link, folder));
    const auto game_before = testkit::snapshot_tree(root);
    const auto outside_before = testkit::snapshot_tree(outside_);

    // Refused before anything is changed, by the install and by the window's install job alike.
    const auto refused = remove_lanthorn_install(root, real_undo(game));
    ASSERT_FALSE(refused.has_value());
    const std::string message = refused.error().message.value_or("running");
    const std::string at = path_to_utf8(link);
    EXPECT_TRUE(message.starts_with("The older install could not be restored: the undo changes nothing through a "
                                    "link or junction. Nothing was changed. " +
                                    at + " is a link"))
        << message;
    EXPECT_TRUE(message.ends_with(" Then install again.")) << message;
    // The window's REMOVE undoes the traces too: the same steps, and then it is run again.
    const auto refused_removal = remove_lanthorn_install(root, real_undo(game), LanthornPurpose::removal);
    ASSERT_FALSE(refused_removal.has_value());
    const std::string removal_message = refused_removal.error().message.value_or("running");
    EXPECT_EQ(removal_message.substr(0, removal_message.rfind(" Then ")), message.substr(0, message.rfind(" Then ")));
    EXPECT_TRUE(removal_message.ends_with(" Then UNINSTALL again.")) << removal_message;
    if (row.leads == Leads::nowhere) {
      EXPECT_NE(message.find(at + " is a link that leads nowhere, so nothing is lost with it: delete the link."),
                std::string::npos)
          << message;
    } else {
      const std::string to = platform::final_path(target).value_or("?");
      std::string step;
      if (folder) {
        step = fmt::format(
            " is a link to the folder {0}: to keep every file in it, delete the link itself (not {0}), then copy {0} "
            "with everything in it to {1}.",
            to, at);
      } else if (row.step == Step::copy_in) {
        step = fmt::format(" is a link to {0}, {2}: to keep it, delete the link itself (not {0}), then copy {0} to {1}.",
                           to, at, row.says);
      } else {
        step = fmt::format(
            " is a link to {0}, {1}, so nothing is lost with the link: delete the link itself (not {0}, which stays "
            "as it is).",
            to, row.says);
      }
      EXPECT_NE(message.find(at + step), std::string::npos) << message << "\nwanted: " << at << step;
    }
    const CommandReply reply = cmd_install(path_to_utf8(root), std::nullopt, [&] {
      InstallServices install;
      install.status = default_status_services();
      install.content_build = [&](const Selection&, const std::optional<fs::path>&) { return real_undo(game); };
      install.double_agent_exe = [] { return std::optional<fs::path>(); };
      return install;
    }());
    // The game folder's lock in a linked System is refused before the undo is reached, naming the
    // link with its own step (the folder moved back in the link's place).
    const std::string error = json_string_value(reply.json, "error").value_or(reply.json);
    EXPECT_EQ(reply.code, kCodeFailure);
    if (error.find(", which the tool does not follow, so nothing behind it is read or changed.") == std::string::npos) {
      EXPECT_EQ(error, message);
    }
    EXPECT_EQ(testkit::snapshot_diff(game_before, testkit::snapshot_tree(root)), "");
    EXPECT_EQ(testkit::snapshot_diff(outside_before, testkit::snapshot_tree(outside_)), "");

    // The step the message asks for, then the next run: every original back, nothing outside
    // the game changed.
    testkit::remove_links_below(root);
    ASSERT_FALSE(platform::entry_exists(link));
    if (row.step == Step::copy_in) fs::copy(target, link, fs::copy_options::recursive);
    const auto again = remove_lanthorn_install(root, real_undo(game));
    ASSERT_TRUE(again.has_value()) << again.error().message.value_or("running");
    EXPECT_FALSE(again->container_not_original) << again->note;
    EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(root)), "");
    EXPECT_EQ(testkit::snapshot_diff(outside_before, testkit::snapshot_tree(outside_)), "");
  }
}

// Each step of the undo acts through the operations anchored at the game folder: called on its
// own, past the check that refuses links first, it still changes nothing behind a link.
TEST_F(LanthornLinks, EachUndoStepChangesNothingBehindALinkOnItsOwn) {
  using Step = ContentBuildServices::UndoStep ContentBuildServices::*;
  const struct {
    const char* name;
    std::vector<T> traces;
    const char* at;
    Step step;
  } rows[] = {
      {"the loose file's deletion, Data\\StaticMeshes a folder of the user's", {T::LooseFile}, "Data\\StaticMeshes",
       &ContentBuildServices::restore_delivery_state},
      {"the container's rewrite, System linked", {T::SamBackup}, "System",
       &ContentBuildServices::undo_container_rebuild},
      {"the patch record's write-back, System linked", {T::PatchRecord}, "System",
       &ContentBuildServices::undo_fast_path_patch},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path root = dir_.path() / "SCCT";
    const auto game = fresh(root, row.traces);
    const fs::path link = testkit::game_path(root, row.at);
    fs::rename(link, outside_ / link.filename());
    ASSERT_FALSE(testkit::make_link(outside_ / link.filename(), link, true));
    const auto outside_before = testkit::snapshot_tree(outside_);
    const auto located = locate_game_folder(root);
    ASSERT_TRUE(located);

    const ContentBuildServices services = real_undo(game);
    const auto done = (services.*row.step)(*located, services.original_umd);
    EXPECT_FALSE(done.has_value());
    EXPECT_EQ(testkit::snapshot_diff(outside_before, testkit::snapshot_tree(outside_)), "");
  }
}

}  // namespace
}  // namespace bs
