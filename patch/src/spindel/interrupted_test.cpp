// Runs cut short: the process dies after any number of changes to the game folder (the kill of
// FaultyFileOps: nothing after that point reaches the disk, the roll-back included), and the
// next run, an uninstall or an install, must still give every original back byte for byte.

#include <gtest/gtest.h>

#include <algorithm>

#include "sha256/sha256.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Snapshot = std::map<std::string, std::string>;

class Interrupted : public spindel_test::GameFixture {
 protected:
  // A fresh game with two originals the spindle replaces; its snapshot.
  Snapshot fresh_game() {
    fresh_ = std::make_unique<testkit::TempDir>();
    root_ = testkit::make_game_folder(fresh_->path() / "game");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    return snapshot(root_);
  }

  UninstallOptions options() const {
    UninstallOptions o;
    for (const SpindleFile& file : files_) o.spindle_digests.push_back(sha256_hex(file.bytes));
    return o;
  }

  // Uninstalls with the real file system; the notes, which never call an original "changed".
  std::vector<std::string> uninstall() {
    const auto notes = uninstall_from_game(game(), options());
    EXPECT_TRUE(notes) << notes.error().value_or("running");
    if (!notes) return {};
    for (const std::string& note : *notes) {
      EXPECT_EQ(note.find("changed by another program"), std::string::npos) << note;
    }
    return *notes;
  }

  std::unique_ptr<testkit::TempDir> fresh_;
};

TEST_F(Interrupted, AnInstallCutShortIsUndoneByTheUninstallOrFinishedByTheNextInstall) {
  for (const bool install_again : {false, true}) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(testing::Message() << (install_again ? "install again" : "uninstall") << " after " << changes);
      const Snapshot before = fresh_game();
      FaultyFileOps killed;
      killed.kill_after(changes);
      (void)install_spindle_files(game(), files_, killed);
      if (!killed.killed()) break;  // the install ran to its end

      if (install_again) {
        const auto manifest = install_spindle_files(game(), files_);
        ASSERT_TRUE(manifest) << manifest.error().value_or("running");
        EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
        // The digests of the two originals stay recorded while their backups exist.
        EXPECT_EQ(manifest->originals,
                  (std::vector<OriginalDigest>{{"System\\d3d9.dll", sha256_hex(testkit::bytes_of("the game's d3d9"))},
                                               {"System\\dsound.dll", sha256_hex(testkit::bytes_of("the game's dsound"))}}));
      }
      uninstall();
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      if (HasFailure()) return;
    }
    // Folders, a journal write and backup per original, a write and a rename per file.
    EXPECT_GT(changes, 20);
  }
}

TEST_F(Interrupted, AnUninstallCutShortIsFinishedByTheNextUninstallOrUndoneByAnInstall) {
  for (const bool install_again : {false, true}) {
    int changes = 0;
    for (;; ++changes) {
      SCOPED_TRACE(testing::Message() << (install_again ? "install again" : "uninstall") << " after " << changes);
      const Snapshot before = fresh_game();
      ASSERT_TRUE(install_spindle_files(game(), files_));
      FaultyFileOps killed;
      killed.kill_after(changes);
      (void)uninstall_from_game(game(), options(), killed);
      if (!killed.killed()) break;

      if (install_again) {
        ASSERT_TRUE(install_spindle_files(game(), files_));
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "the game's d3d9");
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
      }
      const std::vector<std::string> notes = uninstall();
      if (!install_again && std::ranges::find(notes, "nothing was installed by this tool") == notes.end()) {
        // An original the cut-short run had already put back is recognised as such.
        for (const char* rel : {"System\\d3d9.dll", "System\\dsound.dll"}) {
          EXPECT_NE(std::ranges::find(notes, std::string(rel) + ": the file that was there before is back"), notes.end())
              << rel;
        }
      }
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      if (HasFailure()) return;
    }
    // Two originals back, two files removed, the backup folder, the manifest, the tool folder.
    EXPECT_GE(changes, 7);
  }
}

// A change of the loader way (Enhanced SCCT arrived) puts originals back while it installs; cut
// short anywhere, the next install ends where one uninterrupted install would have.
TEST_F(Interrupted, AWayChangeCutShortEndsWhereAWholeOneWould) {
  const auto prepare = [this] {
    fresh_game();
    ASSERT_TRUE(install_spindle_files(game(), files_));
    add_enhanced(true);
  };
  prepare();
  ASSERT_TRUE(install_spindle_files(game(), files_));
  const Snapshot whole = snapshot(root_);
  int changes = 0;
  for (;; ++changes) {
    SCOPED_TRACE(testing::Message() << "after " << changes);
    prepare();
    FaultyFileOps killed;
    killed.kill_after(changes);
    (void)install_spindle_files(game(), files_, killed);
    if (!killed.killed()) break;
    ASSERT_TRUE(install_spindle_files(game(), files_));
    EXPECT_EQ(snapshot_diff(whole, snapshot(root_)), "");
    if (HasFailure()) return;
  }
  EXPECT_GT(changes, 10);
}

}  // namespace
}  // namespace bs
