// Whose backups these are. A game moved or copied whole keeps the last-write times of the
// spindle's files and is itself: installed and whole, verified ok, every original back. A tool
// folder copied from another game, or another copy of the game put at the path of the one the
// manifest was written in, never gets that game's backups put into this one with an ok, nor called
// "the file that was there before"; every step the messages name leads to a removal that ends
// with ok, and where this game's own originals were lost before the program ran, a reply says so
// and names the store's repair.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::copy_whole;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Snapshot = std::map<std::string, std::string>;

constexpr const char* kDlls[] = {"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll"};

class GameOwner : public spindel_test::GameFixture {
 protected:
  // A game installed from its store on a day of its own: its program and container have times
  // that no other game of the test shares.
  void start_in(const fs::path& game) {
    root_ = testkit::make_game_folder(game);
    const auto installed = std::chrono::hours(24) * ++games_;
    for (const char* own : {"System\\splintercell3.exe", "System\\dynamic-pc.umd"}) {
      fs::last_write_time(at(own), fs::last_write_time(at(own)) - installed);
    }
    fs::create_directories(outside_);
  }
  void own_dlls(std::string_view whose) const {
    put("System\\d3d9.dll", fmt::format("{} d3d9", whose));
    put("System\\dsound.dll", fmt::format("{} dsound", whose));
  }
  // The spindle's files as another install an hour earlier left them: the same bytes, a time of
  // their own.
  void written_an_hour_earlier() const {
    for (const char* dll : kDlls) {
      const fs::path file = at(std::string("System\\") + dll);
      if (fs::exists(file)) fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    }
  }
  // The step every message names for a backup it does not prove to be this game's: moved out of
  // the backup folder (the other game's file, kept). Says whether the message named one.
  bool move_named_backups_out(const std::string& message) const {
    bool moved = false;
    for (const char* dll : kDlls) {
      const std::string rel = std::string("System\\BriscaSpindle\\backup\\") + dll;
      if (has(rel) && message.find(path_to_utf8(at(rel))) != std::string::npos) {
        fs::rename(at(rel), outside_ / dll);
        moved = true;
      }
    }
    return moved;
  }
  // Removes the spindle, following the messages through `follow`; gives the notes of the removal
  // that ended with ok. No run calls a file "the file that was there before" unless `back` allows.
  std::vector<std::string> uninstall_following(const std::function<bool(const std::string&)>& follow,
                                               bool back = false) const {
    for (int refusals = 0;; ++refusals) {
      const auto removed = remove(options());
      for (const std::string& note : removed ? *removed : removed.error().notes) {
        if (!back) {
          EXPECT_EQ(note.find("was there before"), std::string::npos) << note;
        }
      }
      if (removed) return *removed;
      if (!removed.error() || refusals >= 4 || !follow(*removed.error())) {
        ADD_FAILURE() << "no step to follow: " << removed.error().value_or("the game counts as running");
        return {};
      }
    }
  }

  fs::path outside_ = temp_.path() / "outside";
  int games_ = 0;
};

// Installed in one folder, then moved or copied whole to another drive (path and identity both
// differ), with or without an antivirus taking the spindle's d3d9.dll there. Moved (the first
// folder gone): the status shows the install as this game's, the verification passes, and one
// removal puts every original back, also into the place the antivirus emptied. Copied (the first
// folder standing with its install): the times are a move's, yet nothing tells the copy from the
// spindle copied alone, so every view says so and the removal asks once; copying the named backups
// back, the step for a whole copy, ends with the copy as before. A copy's first folder keeps its
// install.
TEST_F(GameOwner, AGameMovedOrCopiedWholeIsItselfOnceTheFirstIsGone) {
  struct Row {
    const char* name;
    bool moved;          // the first folder no longer exists
    bool d3d9_taken;     // the spindle's d3d9.dll deleted in the new place
  };
  const Row rows[] = {{"moved", true, false},
                      {"moved, the spindle's d3d9.dll taken by an antivirus", true, true},
                      {"copied whole", false, false},
                      {"copied whole, the spindle's d3d9.dll taken by an antivirus", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    outside_ = fresh.path() / "outside";
    start_in(fresh.path() / "C" / "Games" / "SCCT");
    own_dlls("the game's");
    const Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const fs::path first = root_;
    const Snapshot first_installed = snapshot(first);
    copy_whole(first, fresh.path() / "D" / "Library" / "SCCT");
    if (row.moved) fs::remove_all(first);
    root_ = fresh.path() / "D" / "Library" / "SCCT";
    if (row.d3d9_taken) fs::remove(at("System\\d3d9.dll"));

    const auto status = gather_install_status(root_, status_services());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->installed_version, "2.01");
    const auto verified = verify_installation(root_, status_services());
    ASSERT_TRUE(verified);
    int asked = 0;
    const auto notes = uninstall_following(
        [&](const std::string& message) {
          ++asked;
          EXPECT_NE(message.find("If only the spindle was copied into this game"), std::string::npos) << message;
          // Each backup it names is this whole copy's original: copied to its place.
          bool copied = false;
          for (const char* dll : kDlls) {
            const std::string backup = std::string("System\\BriscaSpindle\\backup\\") + dll;
            if (!has(backup) || message.find(path_to_utf8(at(backup))) == std::string::npos) continue;
            fs::remove(at(std::string("System\\") + dll));  // (overwrite_existing fails under mingw)
            fs::copy_file(at(backup), at(std::string("System\\") + dll));
            copied = true;
          }
          return copied;
        },
        true);
    if (row.moved) {
      EXPECT_TRUE(status->notes.empty()) << spindel_test::lines_of(status->notes);
      EXPECT_EQ(verified->ok, !row.d3d9_taken) << spindel_test::lines_of(verified->lines);
      EXPECT_NE(spindel_test::lines_of(verified->lines).find("System\\dsound.dll: ok, original kept in backup"),
                std::string::npos)
          << spindel_test::lines_of(verified->lines);
      EXPECT_EQ(asked, 0);
      EXPECT_NE(std::ranges::find(notes, "System\\d3d9.dll: the file that was there before is back"), notes.end())
          << spindel_test::lines_of(notes);
    } else {
      EXPECT_TRUE(spindel_test::says(status->notes, "which still stands there with the spindle installed"))
          << spindel_test::lines_of(status->notes);
      EXPECT_FALSE(verified->ok);
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(snapshot_diff(first_installed, snapshot(first)), "");
    }
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// Game B with the spindle installed (with or without files of its own that it replaced), then
// game A's System\BriscaSpindle copied over B's: A's backups overwrote B's. Neither the removal nor
// the install puts A's files into B or calls them B's; following the step for a copied tool folder
// (A's backups moved out and kept) ends with ok, the spindle out of B, a note that names the
// store's repair for B's lost originals, and A as it was.
TEST_F(GameOwner, AnotherGamesToolFolderCopiedOverThisOnesNeverPutsItsBackupsIn) {
  struct Row {
    const char* name;
    bool own_dlls;
    bool install_first;
  };
  const Row rows[] = {{"B had its own DLLs", true, false},
                      {"B had none", false, false},
                      {"B had its own DLLs, install first", true, true},
                      {"B had none, install first", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    outside_ = fresh.path() / "outside";
    start_in(fresh.path() / "A");
    own_dlls("A's");
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const fs::path a_tool = tool_folder(root_);
    const Snapshot a_installed = snapshot(root_);

    start_in(fresh.path() / "B");
    if (row.own_dlls) own_dlls("B's");
    const Snapshot b_before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    written_an_hour_earlier();
    fs::remove_all(tool_folder(root_));
    fs::copy(a_tool, tool_folder(root_), fs::copy_options::recursive);

    const auto status = gather_install_status(root_, status_services());
    ASSERT_TRUE(status);
    EXPECT_NE(spindel_test::lines_of(status->notes).find("was written in another game folder"), std::string::npos)
        << spindel_test::lines_of(status->notes);
    const auto verified = verify_installation(root_, status_services());
    ASSERT_TRUE(verified);
    EXPECT_FALSE(verified->ok);

    std::string said;  // every refusal, for the words on the lost originals
    const auto follow = [&](const std::string& message) {
      said += message;
      EXPECT_NE(message.find("If only the spindle was copied into this game"), std::string::npos) << message;
      return move_named_backups_out(message);
    };
    std::vector<std::string> notes;
    if (row.install_first) {
      for (int refusals = 0;; ++refusals) {
        const Snapshot planted = snapshot(root_);
        const auto installed = install_spindle_files(game(), files_);
        if (installed) break;
        ASSERT_TRUE(installed.error());
        EXPECT_EQ(snapshot_diff(planted, snapshot(root_)), "");
        ASSERT_LT(refusals, 3) << *installed.error();
        ASSERT_TRUE(follow(*installed.error())) << *installed.error();
      }
      notes = uninstall_following(follow);
    } else {
      notes = uninstall_following(follow);
      said += spindel_test::lines_of(notes);
    }
    EXPECT_NE(said.find("Verify integrity of game files"), std::string::npos) << said;
    // A's files are nowhere in B; what the store's repair brings back makes B as it was.
    for (const char* dll : kDlls) {
      const std::string rel = std::string("System\\") + dll;
      if (has(rel)) {
        EXPECT_EQ(text(rel).find("A's"), std::string::npos) << rel;
      }
    }
    if (row.own_dlls) own_dlls("B's");
    EXPECT_EQ(snapshot_diff(b_before, snapshot(root_)), "");
    EXPECT_EQ(testkit::read_text(outside_ / "d3d9.dll"), "A's d3d9");
    EXPECT_EQ(snapshot_diff(a_installed, snapshot(fresh.path() / "A")), "");
  }
}

// The game folder renamed away and another copy of the game put at its path, with the old tool
// folder copied in: the path the manifest names is this one's (on POSIX even the identity may be),
// but nothing of the old game goes into the new one with an ok, whatever the new one holds.
TEST_F(GameOwner, AnotherCopyAtTheOldPathGetsNoFileOfTheOldOne) {
  enum class NewCopy { bare, own_dlls, own_spindle };
  const std::pair<const char*, NewCopy> rows[] = {{"the new copy holds no DLLs", NewCopy::bare},
                                                  {"the new copy holds DLLs of its own", NewCopy::own_dlls},
                                                  {"the new copy has its own spindle", NewCopy::own_spindle}};
  for (const auto& [name, kind] : rows) {
    SCOPED_TRACE(name);
    testkit::TempDir fresh;
    outside_ = fresh.path() / "outside";
    const fs::path path = fresh.path() / "Games" / "SCCT";
    start_in(path);
    own_dlls("the old game's");
    ASSERT_TRUE(install_spindle_files(game(), files_));
    fs::rename(path, fresh.path() / "Games" / "SCCT-old");
    const fs::path old_tool = tool_folder(fresh.path() / "Games" / "SCCT-old");

    start_in(path);
    if (kind != NewCopy::bare) own_dlls("the new game's");
    const Snapshot before = snapshot(root_);
    if (kind == NewCopy::own_spindle) {
      ASSERT_TRUE(install_spindle_files(game(), files_));
      written_an_hour_earlier();
      fs::remove_all(tool_folder(root_));
    }
    fs::copy(old_tool, tool_folder(root_), fs::copy_options::recursive);
    const auto manifest = read_install_manifest(root_);
    ASSERT_TRUE(manifest);
    EXPECT_NE(manifest_owner(root_, *manifest), ManifestOwner::this_game);

    const auto notes = uninstall_following([&](const std::string& message) { return move_named_backups_out(message); });
    for (const char* dll : kDlls) {
      const std::string rel = std::string("System\\") + dll;
      if (has(rel)) {
        EXPECT_EQ(text(rel).find("the old game's"), std::string::npos) << rel;
      }
    }
    if (kind == NewCopy::own_spindle) {
      // The new copy's own backups were overwritten by the old tool folder: the reply says so.
      EXPECT_NE(spindel_test::lines_of(notes).find("Verify integrity of game files"), std::string::npos) << spindel_test::lines_of(notes);
      own_dlls("the new game's");
    }
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(testkit::read_text(outside_ / "d3d9.dll"), "the old game's d3d9");
  }
}

// A game copied whole by a tool that keeps no file times (and, being a copy, has identities of its
// own): nothing tells it from the spindle copied alone, so the removal asks once, naming both
// cases; either step ends with ok (the originals copied back by hand stay in their places, the
// backups moved out are kept outside).
TEST_F(GameOwner, ACopyThatKeepsNoTimesAsksOnceAndEitherAnswerEnds) {
  for (const bool ours : {true, false}) {
    SCOPED_TRACE(ours ? "copied whole: the backups copied back" : "taken for a copied spindle: the backups moved out");
    testkit::TempDir fresh;
    outside_ = fresh.path() / "outside";
    start_in(fresh.path() / "first");
    own_dlls("the game's");
    const Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    // Copied ten minutes later, every file with a time of the copy's own.
    const fs::path copy = fresh.path() / "copy";
    fs::copy(root_, copy, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(copy)) {
      if (entry.is_regular_file()) {
        fs::last_write_time(entry.path(), fs::last_write_time(entry.path()) + std::chrono::minutes(10));
      }
    }
    root_ = copy;
    int asked = 0;
    uninstall_following([&](const std::string& message) {
      ++asked;
      EXPECT_NE(message.find("If this game folder was moved or copied whole"), std::string::npos) << message;
      EXPECT_NE(message.find("If only the spindle was copied into this game"), std::string::npos) << message;
      if (!ours) return move_named_backups_out(message);
      // "… is this game's original: copy it over … yourself."
      bool copied = false;
      for (const char* dll : {"d3d9.dll", "dsound.dll"}) {
        const std::string backup = std::string("System\\BriscaSpindle\\backup\\") + dll;
        if (has(backup) && message.find(path_to_utf8(at(backup)) + " is this game's original") != std::string::npos) {
          fs::remove(at(std::string("System\\") + dll));  // (overwrite_existing fails under mingw)
          fs::copy_file(at(backup), at(std::string("System\\") + dll));
          copied = true;
        }
      }
      return copied;
    });
    EXPECT_EQ(asked, 1);
    if (ours) {
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    } else {
      EXPECT_FALSE(has("System\\BriscaSpindle"));
      EXPECT_EQ(testkit::read_text(outside_ / "dsound.dll"), "the game's dsound");
    }
  }
}

// Another program wrote its own d3d9.dll over the spindle's, which had replaced the game's: the
// removal names the backup as the only copy of the original and gives two steps, each of which
// ends with ok and loses neither that program's file nor the original.
TEST_F(GameOwner, AnotherProgramsFileOverTheSpindlesLosesNoFileOnEitherStep) {
  for (const bool original_back : {true, false}) {
    SCOPED_TRACE(original_back ? "the original wanted back" : "that program's file kept");
    testkit::TempDir fresh;
    outside_ = fresh.path() / "outside";
    start_in(fresh.path() / "game");
    own_dlls("the game's");
    const Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\d3d9.dll", "another program's d3d9");
    const auto first = remove(options());
    ASSERT_FALSE(first);
    ASSERT_TRUE(first.error());
    const std::string& message = *first.error();
    EXPECT_NE(message.find(path_to_utf8(at("System\\BriscaSpindle\\backup\\d3d9.dll")) + ", the only copy of it"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("delete that backup"), std::string::npos) << message;
    if (original_back) {
      ASSERT_NE(message.find("To get the original back, move " + path_to_utf8(at("System\\d3d9.dll")) + " out"),
                std::string::npos)
          << message;
      fs::rename(at("System\\d3d9.dll"), outside_ / "theirs.dll");
    } else {
      ASSERT_NE(message.find("to keep that program's file in the game, move " +
                             path_to_utf8(at("System\\BriscaSpindle\\backup\\d3d9.dll")) + " out"),
                std::string::npos)
          << message;
      fs::rename(at("System\\BriscaSpindle\\backup\\d3d9.dll"), outside_ / "original.dll");
    }
    const auto second = remove(options());
    ASSERT_TRUE(second) << second.error().value_or("running");
    if (original_back) {
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      EXPECT_EQ(testkit::read_text(outside_ / "theirs.dll"), "another program's d3d9");
    } else {
      Snapshot want = before;
      want["System\\d3d9.dll"] = "another program's d3d9";
      EXPECT_EQ(snapshot_diff(want, snapshot(root_)), "");
      EXPECT_EQ(testkit::read_text(outside_ / "original.dll"), "the game's d3d9");
    }
  }
}

}  // namespace
}  // namespace bs
