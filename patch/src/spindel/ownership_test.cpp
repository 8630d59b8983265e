// Whose record a manifest is, whether it is whole, and what stands at the spindle's places: a
// file of another program there is never lost, a tool folder copied from another game never puts
// that game's backups into this one, a manifest that lists less than is installed is never taken
// as whole, and nothing of the tool stays where a removal says ok. Each table follows every
// refusal's advice, as an unlucky user would, to a removal that ends with ok: every original back,
// no file of another program lost, nothing of the tool left.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <string>
#include <vector>

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"
#include "testkit/links.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Snapshot = std::map<std::string, std::string>;

class Ownership : public spindel_test::GameFixture {
 protected:
  // A new game folder and an empty outside folder beside it, for one row of a table.
  void start_in(const testkit::TempDir& fresh, std::string_view name = "game") {
    root_ = testkit::make_game_folder(fresh.path() / name);
    outside_ = fresh.path() / "outside";
    fs::create_directories(outside_);
  }
  // Moves a file of the game out of it, as a user does when a message asks for it.
  void move_out(std::string_view rel, std::string_view as) const { fs::rename(at(rel), outside_ / as); }
  std::string where(std::string_view rel) const { return path_to_utf8(at(rel)); }

  // Removes the spindle, following each refusal's advice through `follow` (which gets the message
  // and says whether it knew what to do); gives the notes of the removal that ended with ok.
  std::vector<std::string> uninstall_following(const std::function<bool(const std::string&)>& follow,
                                               std::size_t most = 4) const {
    for (std::size_t refusals = 0;; ++refusals) {
      const auto removed = remove(options());
      const auto& notes = removed ? *removed : removed.error().notes;
      for (const std::string& note : notes) {
        // A note never calls a file this game's unless the manifest proves it.
        EXPECT_EQ(note.find("changed by another program"), std::string::npos) << note;
      }
      if (removed) return *removed;
      if (!removed.error()) {
        ADD_FAILURE() << "the game counts as running";
        return {};
      }
      const std::string& message = *removed.error();
      if (refusals >= most || !follow(message)) {
        ADD_FAILURE() << "no step to follow: " << message;
        return {};
      }
    }
  }

  fs::path outside_ = temp_.path() / "outside";
};

// Another program writes its own file where the spindle's stands. Where the backup holds the
// game's original, the install refuses before any change and names the file and the step; moving
// it away lets the install and then the removal end with the original back. Where the game had no
// file there, the install refuses the same way rather than take that file for an original of the
// game's. That program's file is never lost.
TEST_F(Ownership, AnotherProgramsFileAtASpindlePlaceIsNeverLost) {
  const std::string theirs = "another program's d3d9";
  for (const bool game_had_one : {true, false}) {
    SCOPED_TRACE(game_had_one ? "the game had its own d3d9.dll" : "the game had no d3d9.dll");
    testkit::TempDir fresh;
    start_in(fresh);
    if (game_had_one) put("System\\d3d9.dll", "the game's d3d9");
    const Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\d3d9.dll", theirs);

    const Snapshot planted = snapshot(root_);
    const auto again = install_spindle_files(game(), files_);
    ASSERT_FALSE(again);
    ASSERT_TRUE(again.error());
    const std::string said = game_had_one ? " is neither the spindle's file nor the original kept in " +
                                                where("System\\BriscaSpindle\\backup\\d3d9.dll")
                                          : std::string(" is not the spindle's file: another program put its own file "
                                                        "there since the install, where the game had none");
    EXPECT_NE(again.error()->find(where("System\\d3d9.dll") + said), std::string::npos) << *again.error();
    EXPECT_NE(again.error()->find("Nothing was changed. Move " + where("System\\d3d9.dll") + " out of the game folder"),
              std::string::npos)
        << *again.error();
    EXPECT_EQ(snapshot_diff(planted, snapshot(root_)), "");
    move_out("System\\d3d9.dll", "theirs.dll");
    ASSERT_TRUE(install_spindle_files(game(), files_));
    EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
    uninstall_following([](const std::string&) { return false; });
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(testkit::read_text(outside_ / "theirs.dll"), theirs);
  }
}

// System\BriscaSpindle copied from another copy of the game (installed there, with that game's own
// d3d9.dll and dsound.dll kept as backups) into a game with its own two DLLs, or none. The views
// say that neither is the spindle's and that the manifest is another game's; neither the install
// nor the removal puts that game's backups here or calls them this game's originals; following the
// advice ends with this game as it was and nothing of the tool left.
TEST_F(Ownership, AToolFolderCopiedFromAnotherGameNeverPutsItsBackupsHere) {
  struct Row {
    const char* name;
    bool own_dlls;
    bool install_first;
  };
  const Row rows[] = {{"own DLLs, uninstall", true, false},
                      {"own DLLs, install then uninstall", true, true},
                      {"no DLLs, uninstall", false, false},
                      {"no DLLs, install then uninstall", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start_in(fresh, "other copy");
    put("System\\d3d9.dll", "the other copy's d3d9");
    put("System\\dsound.dll", "the other copy's dsound");
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const fs::path other_tool = tool_folder(root_);
    const Snapshot other_before = snapshot(root_);

    start_in(fresh, "this game");
    if (row.own_dlls) {
      put("System\\d3d9.dll", "this game's d3d9");
      put("System\\dsound.dll", "this game's dsound");
    }
    const Snapshot before = snapshot(root_);
    fs::copy(other_tool, tool_folder(root_), fs::copy_options::recursive);

    const auto status = gather_install_status(root_, status_services());
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->spindle_files.empty()) << fmt::format("{}", fmt::join(status->spindle_files, ", "));
    EXPECT_NE(fmt::format("{}", fmt::join(status->notes, "\n")).find("was written in another game folder"),
              std::string::npos);
    const auto verified = verify_installation(root_, status_services());
    ASSERT_TRUE(verified);
    EXPECT_FALSE(verified->ok);

    // Each step moves the backups a message names out of the game, as it asks.
    const auto move_named_backups = [&](const std::string& message) {
      EXPECT_EQ(message.find("The game's original"), std::string::npos) << message;
      bool moved = false;
      for (const char* name : {"d3d9.dll", "dsound.dll"}) {
        const std::string rel = std::string("System\\BriscaSpindle\\backup\\") + name;
        if (has(rel) && message.find(where(rel)) != std::string::npos &&
            message.find("out of " + where("System\\BriscaSpindle\\backup")) != std::string::npos) {
          move_out(rel, name);
          moved = true;
        }
      }
      return moved;
    };
    if (row.install_first) {
      std::size_t refusals = 0;
      for (;; ++refusals) {
        const Snapshot planted = snapshot(root_);
        const auto installed = install_spindle_files(game(), files_);
        if (installed) break;
        ASSERT_TRUE(installed.error());
        EXPECT_EQ(snapshot_diff(planted, snapshot(root_)), "");
        ASSERT_LT(refusals, 2u) << *installed.error();
        ASSERT_TRUE(move_named_backups(*installed.error())) << *installed.error();
      }
      EXPECT_EQ(refusals, 2u);
      // This game's own files are what the install keeps now.
      if (row.own_dlls) {
        EXPECT_EQ(text("System\\BriscaSpindle\\backup\\d3d9.dll"), "this game's d3d9");
      }
    }
    const auto notes = uninstall_following(move_named_backups);
    // Only the backups the install here made of this game's own files are called its originals.
    if (!row.install_first) {
      for (const std::string& note : notes) EXPECT_EQ(note.find("was there before"), std::string::npos) << note;
    }
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(snapshot_diff(other_before, snapshot(fresh.path() / "other copy")), "");
  }
}

// Another game's tool folder copied over this game's own install without overwriting (Explorer's
// "skip these files") adds that game's backups: one named as a file this game's install created
// where the game had none is no original of this game. The check fails, the removal names it with
// the step to move it out, and following that step ends with the game as before the install.
TEST_F(Ownership, AnotherGamesBackupOfAFileThisInstallCreatedNeverComesIn) {
  testkit::TempDir fresh;
  start_in(fresh, "other copy");
  put("System\\d3d9.dll", "the other copy's d3d9");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  const testkit::Bytes other_backup = testkit::read_file(backup_folder(root_) / "d3d9.dll");

  start_in(fresh, "this game");
  const Snapshot before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  ASSERT_FALSE(has("System\\BriscaSpindle\\backup\\d3d9.dll"));
  testkit::write_file(backup_folder(root_) / "d3d9.dll", other_backup);

  const auto verified = verify_installation(root_, status_services());
  ASSERT_TRUE(verified);
  EXPECT_FALSE(verified->ok) << spindel_test::lines_of(verified->lines);
  const auto status = gather_install_status(root_, status_services());
  ASSERT_TRUE(status);
  EXPECT_TRUE(spindel_test::says(status->notes, "found no file of that name in this game"))
      << spindel_test::lines_of(status->notes);

  const auto notes = uninstall_following([&](const std::string& message) {
    const std::string rel = "System\\BriscaSpindle\\backup\\d3d9.dll";
    EXPECT_NE(message.find("found no file of that name in this game"), std::string::npos) << message;
    EXPECT_EQ(message.find("--install"), std::string::npos) << message;
    if (!has(rel)) return false;
    move_out(rel, "d3d9.dll");
    return true;
  });
  for (const std::string& note : notes) EXPECT_EQ(note.find("was there before"), std::string::npos) << note;
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");

  // An install over it refuses such a backup the same way, and changes nothing.
  ASSERT_TRUE(install_spindle_files(game(), files_));
  testkit::write_file(backup_folder(root_) / "d3d9.dll", other_backup);
  const Snapshot planted = snapshot(root_);
  const auto installed = install_spindle_files(game(), files_);
  ASSERT_FALSE(installed);
  ASSERT_TRUE(installed.error());
  EXPECT_NE(installed.error()->find("found no " + where("System\\d3d9.dll") + " in this game"), std::string::npos)
      << *installed.error();
  EXPECT_EQ(snapshot_diff(planted, snapshot(root_)), "");
}

// A manifest of an earlier build lists a replaced file as created while its original waits in the
// backup folder (as a build before the install took in unlisted backups left it after a lost
// manifest): nothing proves its created entries, so the backup is taken as the game's original.
// No view or run calls it another game's; the removal, directly or after an install, puts it back.
TEST_F(Ownership, AnEarlierBuildsCreatedEntryGetsItsOriginalBack) {
  for (const bool install_first : {false, true}) {
    SCOPED_TRACE(install_first ? "installed again, then removed" : "removed");
    testkit::TempDir fresh;
    start_in(fresh);
    put("System\\d3d9.dll", "the game's d3d9");
    const Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    auto manifest = read_install_manifest(root_);
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(created_entries_proven(*manifest));
    // As the earlier build wrote it, with the same version.
    manifest->created_proven = false;
    for (ManifestFile& entry : manifest->files) entry.origin = FileOrigin::created;
    manifest->originals.clear();
    ASSERT_TRUE(write_install_manifest(*manifest, root_));
    ASSERT_TRUE(has("System\\BriscaSpindle\\backup\\d3d9.dll"));
    const std::string no_original = "found no";

    const auto status = gather_install_status(root_, status_services());
    ASSERT_TRUE(status);
    EXPECT_FALSE(spindel_test::says(status->notes, no_original)) << spindel_test::lines_of(status->notes);
    if (install_first) {
      const auto installed = install_spindle_files(game(), files_);
      ASSERT_TRUE(installed) << installed.error().value_or("running");
      const ManifestFile* d3d9 = find_file_entry(*installed, "System\\d3d9.dll");
      ASSERT_NE(d3d9, nullptr);
      EXPECT_EQ(d3d9->origin, FileOrigin::replaced);
      EXPECT_TRUE(created_entries_proven(*installed));
    }
    const auto notes = uninstall_following([&](const std::string& message) {
      EXPECT_EQ(message.find(no_original), std::string::npos) << message;
      if (message.find("Run --install once") == std::string::npos) return false;
      const auto installed = install_spindle_files(game(), files_);
      EXPECT_TRUE(installed) << installed.error().value_or("running");
      return installed.has_value();
    });
    EXPECT_TRUE(spindel_test::says(notes, "System\\d3d9.dll: the file that was there before is back"))
        << spindel_test::lines_of(notes);
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A game moved to another folder on its volume is still itself: its original comes back also
// where the spindle's file was deleted by hand.
TEST_F(Ownership, AMovedGameIsStillItself) {
  put("System\\dsound.dll", "the game's dsound");
  const Snapshot before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  const fs::path moved = temp_.path() / "moved" / "Chaos Theory";
  fs::create_directories(moved.parent_path());
  fs::rename(root_, moved);
  root_ = moved;
  fs::remove(at("System\\dsound.dll"));
  const auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  if (!checked::folder_identity(root_)) GTEST_SKIP() << "this system gives folders no identity";
  EXPECT_EQ(manifest_owner(root_, *manifest), ManifestOwner::this_game);
  const auto notes = uninstall_following([](const std::string&) { return false; });
  EXPECT_NE(std::ranges::find(notes, "System\\dsound.dll: the file that was there before is back"), notes.end());
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

class WholeManifest : public Ownership {
 protected:
  // The steps the removal's refusals name for a manifest that lists less than is there.
  bool follow(const std::string& message) {
    EXPECT_TRUE(has("System\\BriscaSpindle\\BriscaSpindle.ini")) << "settings removed before the end: " << message;
    if (message.find("Move that file out of") != std::string::npos) {
      move_out("System\\BriscaSpindle\\install.ini", "install.ini");
      return true;
    }
    if (message.find("Run --install once") != std::string::npos) {
      const auto installed = install_spindle_files(game(), files_);
      EXPECT_TRUE(installed) << installed.error().value_or("running");
      return installed.has_value();
    }
    return false;
  }
  // A game with two originals the spindle replaces and the spindle's settings.
  Snapshot fresh_game(const testkit::TempDir& fresh) {
    start_in(fresh);
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    return snapshot(root_);
  }
};

// A manifest cut after any of its lines: read as damaged where it names its game, else as an
// earlier one whose list the removal does not trust as whole. Either way the settings stay until
// the spindle's files and originals are all dealt with, and the advice ends with every original
// back.
TEST_F(WholeManifest, ACutManifestIsNeverTakenAsWhole) {
  std::size_t lines = 0;
  for (std::size_t cut = 4;; ++cut) {
    SCOPED_TRACE(testing::Message() << "cut after line " << cut);
    testkit::TempDir fresh;
    const Snapshot before = fresh_game(fresh);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
    const std::string text = this->text("System\\BriscaSpindle\\install.ini");
    std::size_t at = 0;
    for (std::size_t line = 0; line < cut && at != std::string::npos; ++line) {
      at = text.find('\n', at);
      if (at != std::string::npos) ++at;
    }
    lines = static_cast<std::size_t>(std::ranges::count(text, '\n'));
    if (cut >= lines) break;
    put("System\\BriscaSpindle\\install.ini", text.substr(0, at));
    const auto first = remove(options());
    ASSERT_FALSE(first) << "a cut manifest taken as whole";
    ASSERT_TRUE(first.error());
    // Once it names its game, the manifest is told as cut short before anything is changed.
    if (text.substr(0, at).find("\r\ngame=") != std::string::npos) {
      EXPECT_NE(first.error()->find("was cut short"), std::string::npos) << *first.error();
      EXPECT_TRUE(first.error().notes.empty());
    }
    ASSERT_TRUE(follow(*first.error())) << *first.error();
    uninstall_following([&](const std::string& message) { return follow(message); });
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    if (HasFailure()) return;
  }
  EXPECT_GT(lines, 10u);
}

// The install that takes stock of a game whose manifest was lost (what the removal asks for),
// killed after any change: the next removal, following its advice, ends with every original back.
TEST_F(WholeManifest, AnAdoptionInstallKilledAnywhereIsFinishedByTheNextRun) {
  int changes = 0;
  for (;; ++changes) {
    SCOPED_TRACE(testing::Message() << "killed after " << changes);
    testkit::TempDir fresh;
    const Snapshot before = fresh_game(fresh);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
    fs::remove(at("System\\BriscaSpindle\\install.ini"));
    FaultyFileOps killed;
    killed.kill_after(changes);
    (void)install_spindle_files(game(), files_, killed);
    if (!killed.killed()) break;
    uninstall_following([&](const std::string& message) { return follow(message); });
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    if (HasFailure()) return;
  }
  EXPECT_GT(changes, 3);
}

// The first write of a manifest new to an install already names this game folder, so that a run
// cut short right after it leaves a record the next runs take as this game's.
TEST_F(WholeManifest, TheFirstWriteOfANewManifestNamesThisGame) {
  testkit::TempDir fresh;
  fresh_game(fresh);
  for (int changes = 0;; ++changes) {
    SCOPED_TRACE(testing::Message() << "killed after " << changes);
    FaultyFileOps killed;
    killed.kill_after(changes);
    (void)install_spindle_files(game(), files_, killed);
    ASSERT_TRUE(killed.killed()) << "the install ended before it wrote a manifest";
    const auto manifest = load_install_manifest(root_);
    ASSERT_TRUE(manifest) << manifest.error();
    if (!*manifest) continue;
    EXPECT_FALSE((*manifest)->game.empty());
    EXPECT_EQ(manifest_owner(root_, **manifest), ManifestOwner::this_game);
    break;
  }
}

// An original in the backup folder that the manifest does not list (its entry lost, the spindle's
// file gone too) is named by the removal, never left behind with an ok, and its advice ends with
// the original back.
TEST_F(WholeManifest, ABackupTheManifestDoesNotListIsNamedAndComesBack) {
  testkit::TempDir fresh;
  const Snapshot before = fresh_game(fresh);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\BriscaSpindle.ini", "settings");
  auto manifest = load_install_manifest(root_);
  ASSERT_TRUE(manifest && *manifest);
  InstallManifest shorter = **manifest;
  std::erase_if(shorter.files, [](const ManifestFile& f) { return same_entry(f.path, "System\\dsound.dll"); });
  std::erase_if(shorter.originals, [](const OriginalDigest& o) { return same_entry(o.path, "System\\dsound.dll"); });
  ASSERT_TRUE(write_install_manifest(shorter, root_));
  fs::remove(at("System\\dsound.dll"));

  const auto first = remove(options());
  ASSERT_FALSE(first) << "a backup the manifest does not list was left with an ok";
  ASSERT_TRUE(first.error());
  EXPECT_NE(first.error()->find("did not list everything"), std::string::npos) << *first.error();
  EXPECT_NE(first.error()->find("dsound.dll"), std::string::npos) << *first.error();
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
  ASSERT_TRUE(follow(*first.error())) << *first.error();
  uninstall_following([&](const std::string& message) { return follow(message); });
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// What a removal leaves of the tool is gone or named: originals copied back by hand (the manifest
// deleted) leave backups that equal the files in place, which go; a backup that differs is kept
// and named, and its advice ends with ok; a link deep in the backup folder is named.
TEST_F(Ownership, NothingOfTheToolIsLeftWithAnOk) {
  struct Row {
    const char* name;
    std::function<void()> plant;  // after the install
    std::function<bool(const std::string&)> follow;
  };
  const auto by_hand = [&] {
    put("System\\d3d9.dll", text("System\\BriscaSpindle\\backup\\d3d9.dll"));
    put("System\\dsound.dll", text("System\\BriscaSpindle\\backup\\dsound.dll"));
    fs::remove(at("System\\dinput8.dll"));
    fs::remove(at("System\\dsoal-aldrv.dll"));
    fs::remove(at("System\\BriscaSpindle\\install.ini"));
  };
  const Row rows[] = {
      {"originals copied back by hand", by_hand, [](const std::string&) { return false; }},
      {"originals copied back by hand, one updated since",
       [&] {
         by_hand();
         put("System\\dsound.dll", "the game's dsound, updated");
       },
       [&](const std::string& message) {
         // The backup that differs from the game's file in its place is named as one to move away.
         if (message.find("Move them out of that folder and keep them") != std::string::npos) {
           move_out("System\\BriscaSpindle\\backup\\dsound.dll", "old dsound.dll");
           return true;
         }
         if (message.find("Run --install once") != std::string::npos) {
           const auto installed = install_spindle_files(game(), files_);
           if (installed) return true;
           EXPECT_NE(installed.error()->find("move that backup away first"), std::string::npos) << *installed.error();
           move_out("System\\BriscaSpindle\\backup\\dsound.dll", "old dsound.dll");
           return install_spindle_files(game(), files_).has_value();
         }
         return false;
       }},
      {"a link deep in the backup folder",
       [&] {
         testkit::write_text(outside_ / "somebody's.dll", "somebody's");
         ASSERT_FALSE(testkit::make_link(outside_ / "somebody's.dll", at("System\\BriscaSpindle\\backup\\old\\d3d9.dll")));
       },
       [&](const std::string& message) {
         if (message.find(where("System\\BriscaSpindle\\backup\\old\\d3d9.dll")) == std::string::npos) return false;
         testkit::remove_links_below(at("System\\BriscaSpindle\\backup\\old"));
         return true;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start_in(fresh);
    if (std::string_view(row.name).starts_with("a link") && !testkit::links_can_be_made(fresh.path() / "probe")) continue;
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    Snapshot before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    fs::create_directories(at("System\\BriscaSpindle\\backup\\old"));
    row.plant();
    if (has("System\\dsound.dll") && text("System\\dsound.dll") == "the game's dsound, updated") {
      before["System\\dsound.dll"] = "the game's dsound, updated";
    }
    const Snapshot outside_before = snapshot(outside_);
    uninstall_following(row.follow);
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_FALSE(platform::entry_exists(at("System\\BriscaSpindle")));
    // What was outside is as it was (what the user moved there aside).
    const Snapshot outside_now = snapshot(outside_);
    for (const auto& [path, bytes] : outside_before) EXPECT_EQ(outside_now.at(path), bytes) << path;
  }
}

}  // namespace
}  // namespace bs
