// What tells whose backups these are: the game folder's path and identity, and the game's own
// program and container, which only a whole game takes along. The spindle (its tool folder and
// its DLLs) copied from one game into another with its times proves nothing: the status, the
// verification, the install and the removal all say so, none puts a backup into the game with an
// ok, and the step for a copied spindle ends with ok, the other game's files kept outside and
// this game's lost files named with the store's repair. A game never moved, moved within its
// drive, moved to another drive or copied whole (also across a daylight-saving change on a drive
// that keeps local times) is itself: verified ok, installed again and removed without a question,
// every original back. Manifests of the previous version are removed by this one.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Snapshot = std::map<std::string, std::string>;
using namespace std::chrono_literals;

constexpr const char* kSpindleDllNames[] = {"d3d9.dll", "dinput8.dll", "dsound.dll", "dsoal-aldrv.dll"};
constexpr const char* kReplacedDllNames[] = {"d3d9.dll", "dsound.dll"};

// Every file at or below `path` written `by` later (or earlier).
void shift_times(const fs::path& path, fs::file_time_type::duration by) {
  const auto shift = [&](const fs::path& file) { fs::last_write_time(file, fs::last_write_time(file) + by); };
  if (fs::is_regular_file(path)) return shift(path);
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) shift(entry.path());
  }
}

// Puts a copy of the file `from` at `to` in place of what is there.
void copy_over(const fs::path& from, const fs::path& to) {
  fs::remove(to);  // (copy_options::overwrite_existing fails under mingw)
  fs::copy_file(from, to);
}

// Copies `from` into `to` as Explorer, robocopy or a zip does, over what is there: every file keeps
// its last-write time.
void copy_keeping_times(const fs::path& from, const fs::path& to) {
  const auto copy = [](const fs::path& file, const fs::path& into) {
    copy_over(file, into);
    fs::last_write_time(into, fs::last_write_time(file));
  };
  if (fs::is_regular_file(from)) return copy(from, to);
  fs::create_directories(to);
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path into = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(into);
    } else {
      copy(entry.path(), into);
    }
  }
}

// A game file written anew with new bytes, as a no-CD or widescreen fix or the store's verify
// does: a new file (made before the old one goes, so that it never gets the old one's identity)
// with a time of its own. Gives its new text.
std::string write_anew(const fs::path& file) {
  const fs::path anew = fs::path(file).concat(".new");
  const std::string patched = testkit::read_text(file) + " patched";
  testkit::write_text(anew, patched);
  fs::rename(anew, file);
  return patched;
}

// How a whole game reaches its new place.
enum class Travel {
  never,               // it stays where it was installed
  within_drive,        // renamed: identities kept
  other_drive,         // copied whole and the first folder deleted: times kept, identities new
  copied,              // copied whole, the first folder kept
  other_drive_shifted  // as other_drive, to a drive that keeps local times, across a daylight-saving change
};

class GameWitness : public spindel_test::GameFixture {
 protected:
  // A game installed from its store `days_ago`, its program and container with times of their
  // own, and an empty folder beside it for what the user moves out. Becomes the game of the row.
  fs::path start(const testkit::TempDir& fresh, std::string_view name, int days_ago) {
    root_ = testkit::make_game_folder(fresh.path() / name);
    for (const char* own : {"System\\splintercell3.exe", "System\\dynamic-pc.umd"}) {
      shift_times(at(own), -24h * days_ago);
    }
    outside_ = fresh.path() / "outside";
    fs::create_directories(outside_);
    return root_;
  }
  void own_dlls(std::string_view whose) const {
    put("System\\d3d9.dll", fmt::format("{} d3d9", whose));
    put("System\\dsound.dll", fmt::format("{} dsound", whose));
  }
  // Takes the game of the row to its new place (which becomes the row's game) as `travel` says.
  void travel(Travel travel) {
    const fs::path to = root_.parent_path() / "Elsewhere" / "SCCT";
    switch (travel) {
      case Travel::never:
        return;
      case Travel::within_drive:
        fs::create_directories(to.parent_path());
        fs::rename(root_, to);
        break;
      case Travel::other_drive:
      case Travel::other_drive_shifted:
        copy_keeping_times(root_, to);
        fs::remove_all(root_);
        if (travel == Travel::other_drive_shifted) shift_times(to, 1h);
        break;
      case Travel::copied:
        copy_keeping_times(root_, to);
        break;
    }
    root_ = to;
  }
  // Drops what the previous version did not record: the game's own files.
  void as_previous_version() const {
    auto manifest = load_install_manifest(root_);
    ASSERT_TRUE(manifest && *manifest);
    ASSERT_FALSE((*manifest)->game_files.empty());
    (*manifest)->game_files.clear();
    ASSERT_TRUE(write_install_manifest(**manifest, root_));
  }
  // The install's checks (whatever it would refuse, asked without a change) pass: it takes the
  // record as this game's.
  void install_asks_nothing() const {
    const auto checked = check_spindle_install(game(), files_);
    EXPECT_TRUE(checked) << checked.error().value_or("the game counts as running");
  }
  ManifestOwner owner() const {
    const auto manifest = read_install_manifest(root_);
    return manifest ? manifest_owner(root_, *manifest) : ManifestOwner::earlier_version;
  }

  // The status and the verification tell the same owner as the removal: for this game's record no
  // note and no line of another's (and a verdict of ok where every file stands), for another's a
  // note and a failed verification.
  void views_tell(bool this_games, bool all_there) const {
    const std::vector<std::string> notes = status_notes();
    const std::string said = fmt::format("{}", fmt::join(notes, "\n"));
    const auto verified = verify_installation(root_, status_services());
    ASSERT_TRUE(verified);
    const std::string lines = fmt::format("{}", fmt::join(verified->lines, "\n"));
    if (this_games) {
      EXPECT_TRUE(notes.empty()) << said;
      EXPECT_EQ(verified->ok, all_there) << lines;
      EXPECT_EQ(lines.find("not proven"), std::string::npos) << lines;
      EXPECT_NE(lines.find("System\\dsound.dll: " + std::string(all_there ? "ok" : "MISSING") +
                           ", original kept in backup"),
                std::string::npos)
          << lines;
    } else {
      EXPECT_NE(said.find("is not proven to be this game's record"), std::string::npos) << said;
      EXPECT_FALSE(verified->ok);
      EXPECT_NE(lines.find("backup kept (not proven to be this game's original)"), std::string::npos) << lines;
    }
  }

  // Steps a reply names for a backup it does not prove this game's; each says whether the reply
  // named one. A game moved or copied whole: the backup copied over the spindle's file.
  bool copy_named_backups_over(const std::string& message) const {
    bool done = false;
    for (const char* dll : kReplacedDllNames) {
      const std::string backup = std::string("System\\BriscaSpindle\\backup\\") + dll;
      if (!has(backup) || message.find(path_to_utf8(at(backup)) + " is this game's original: copy it over") ==
                              std::string::npos) {
        continue;
      }
      copy_over(at(backup), at(std::string("System\\") + dll));
      done = true;
    }
    return done;
  }
  // The spindle copied from another game: the backup moved out of the backup folder and kept.
  bool move_named_backups_out(const std::string& message) const {
    bool done = false;
    for (const char* dll : kReplacedDllNames) {
      const std::string backup = std::string("System\\BriscaSpindle\\backup\\") + dll;
      if (!has(backup) || message.find(path_to_utf8(at(backup)) + " is the other game's file: move it out of") ==
                              std::string::npos) {
        continue;
      }
      fs::rename(at(backup), outside_ / dll);
      done = true;
    }
    return done;
  }

  // Removes the spindle, following each refusal through `follow`; gives the notes of the removal
  // that ended with ok. Every refusal is kept in `asked_`, the notes of every run in `noted_`. No
  // reply calls a file "the file that was there before" unless `back` allows it.
  std::vector<std::string> uninstall_following(const std::function<bool(const std::string&)>& follow,
                                               bool back) {
    asked_.clear();
    noted_.clear();
    for (int refusals = 0;; ++refusals) {
      const auto removed = uninstall_from_game(game(), options());
      for (const std::string& note : removed ? *removed : removed.error().notes) {
        if (!back) {
          EXPECT_EQ(note.find("was there before"), std::string::npos) << note;
        }
        noted_.push_back(note);
      }
      if (removed) return *removed;
      if (!removed.error() || refusals >= 3 || !follow(*removed.error())) {
        ADD_FAILURE() << "no step to follow: " << removed.error().value_or("the game counts as running");
        return {};
      }
      asked_.push_back(*removed.error());
    }
  }
  static bool has_note(const std::vector<std::string>& notes, const std::string& note) {
    return std::ranges::find(notes, note) != notes.end();
  }

  fs::path outside_;
  std::vector<std::string> asked_;
  std::vector<std::string> noted_;
};

// Game A installed (its d3d9.dll another program's wrapper), then "the mod", A's
// System\BriscaSpindle and its four DLLs, copied into game B with their times, over what B had.
// Every command says nothing proves the record B's; the install refuses without a change; the
// removal asks once for both backups, naming both cases; the step for a copied spindle ends with
// ok, A's files nowhere in B and kept outside, and every file of B's the copy overwrote named as
// lost with the store's repair, which then makes B as it was.
TEST_F(GameWitness, TheSpindleCopiedFromAnotherGameProvesNothing) {
  struct Row {
    const char* name;
    bool b_own;        // B had a d3d9.dll and a dsound.dll of its own
    bool b_installed;  // and its own install of the spindle, whose backups the copy overwrote
    bool same_times = false;  // B's program and container carry A's times (one installer keeps them)
    // A's removal before B's questions, with A's settings kept (1) or not (2): A still stands with
    // its identity, so B is still a copy of it, whatever A holds now.
    int a_removed = 0;
  };
  const Row rows[] = {{"B had neither file", false, false},
                      {"the copy overwrote B's own d3d9.dll and dsound.dll", true, false},
                      {"the copy overwrote B's install and its backups of B's own files", true, true},
                      {"B had neither file, its game files of A's times", false, false, true},
                      {"the copy overwrote B's own files, its game files of A's times", true, false, true},
                      {"B had neither file, its game files of A's times, A then removed keeping its settings", false,
                       false, true, 1},
                      {"B had neither file, its game files of A's times, A then removed", false, false, true, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    const fs::path a = start(fresh, "A", 40);
    own_dlls("A's");
    install();
    const Snapshot a_installed = snapshot(a);
    const fs::path b = start(fresh, "B", 3);
    if (row.same_times) {
      for (const char* own : {"System/splintercell3.exe", "System/dynamic-pc.umd"}) {
        fs::last_write_time(b / own, fs::last_write_time(a / own));
      }
    }
    if (row.b_own) own_dlls("B's");
    const Snapshot b_before = snapshot(b);
    if (row.b_installed) install();
    copy_keeping_times(tool_folder(a), tool_folder(b));
    for (const char* dll : kSpindleDllNames) copy_keeping_times(a / "System" / dll, b / "System" / dll);
    Snapshot a_after = a_installed;
    if (row.a_removed != 0) {
      root_ = a;
      UninstallOptions first = options();
      first.keep_settings = row.a_removed == 1;
      const auto removed = remove(first);
      ASSERT_TRUE(removed) << removed.error().value_or("the game is running");
      a_after = snapshot(a);
      root_ = b;
    }

    EXPECT_NE(owner(), ManifestOwner::this_game);
    views_tell(false, true);
    const Snapshot copied = snapshot(b);
    const auto installed = install_spindle_files(game(), files_);
    ASSERT_FALSE(installed);
    ASSERT_TRUE(installed.error());
    EXPECT_NE(installed.error()->find("If only the spindle was copied into this game"), std::string::npos)
        << *installed.error();
    EXPECT_EQ(snapshot_diff(copied, snapshot(b)), "");

    uninstall_following([&](const std::string& m) { return move_named_backups_out(m); }, false);
    ASSERT_EQ(asked_.size(), 1u) << "asked more than once";
    for (const char* dll : kReplacedDllNames) {
      EXPECT_NE(asked_[0].find(fmt::format("If this game folder was moved or copied whole from the one the manifest "
                                           "was written in, {} is this game's original",
                                           path_to_utf8(at(std::string("System\\BriscaSpindle\\backup\\") + dll)))),
                std::string::npos)
          << asked_[0];
    }
    // Every place the copy may have overwritten a file of B's is named with the store's repair.
    for (const char* dll : kSpindleDllNames) {
      EXPECT_TRUE(has_note(noted_, lost_with_copied_folder_note(std::string("System\\") + dll))) << spindel_test::lines_of(noted_);
    }
    for (const char* dll : kSpindleDllNames) {
      const std::string rel = std::string("System\\") + dll;
      if (has(rel)) {
        EXPECT_EQ(text(rel).find("A's"), std::string::npos) << rel;
      }
    }
    EXPECT_EQ(testkit::read_text(outside_ / "d3d9.dll"), "A's d3d9");
    EXPECT_EQ(testkit::read_text(outside_ / "dsound.dll"), "A's dsound");
    if (row.b_own) own_dlls("B's");  // the store's repair
    EXPECT_EQ(snapshot_diff(b_before, snapshot(b)), "");
    EXPECT_EQ(snapshot_diff(a_after, snapshot(a)), "");
  }
}

// A whole game, however it travelled, is itself: the views tell no other record, the install
// takes its files as its own without a question, and the removal puts every original back. Its
// program or container written anew since (a no-CD or widescreen fix, the store's verify) changes
// none of that: the folder's identity tells a game moved within its drive, the game file that kept
// its time and the spindle's files one moved to another drive.
TEST_F(GameWitness, AWholeGameIsItselfHoweverItTravelled) {
  constexpr const char* kProgram = "System\\splintercell3.exe";
  constexpr const char* kContainer = "System\\dynamic-pc.umd";
  struct Row {
    const char* name;
    Travel how;
    bool dlls_deleted = false;                 // by hand, in the new place
    std::vector<const char*> written_anew{};  // game files written anew in the new place
  };
  const Row rows[] = {
      {"moved within its drive", Travel::within_drive},
      {"moved within its drive, its DLLs then deleted by hand", Travel::within_drive, true},
      {"moved within its drive, then its program written anew", Travel::within_drive, false, {kProgram}},
      {"moved within its drive, then its program and container written anew", Travel::within_drive, false,
       {kProgram, kContainer}},
      {"moved to another drive", Travel::other_drive},
      {"moved to another drive, then its container written anew", Travel::other_drive, false, {kContainer}},
      {"moved to another drive, then its program written anew", Travel::other_drive, false, {kProgram}},
      {"moved to a drive that keeps local times, then a daylight-saving change", Travel::other_drive_shifted}};
  for (const auto& [name, how, dlls_deleted, written_anew] : rows) {
    SCOPED_TRACE(name);
    testkit::TempDir fresh;
    start(fresh, "SCCT", 20);
    own_dlls("the game's");
    Snapshot before = snapshot(root_);
    install();
    travel(how);
    if (dlls_deleted) {
      for (const char* dll : kSpindleDllNames) fs::remove(at(std::string("System\\") + dll));
    }
    for (const char* rel : written_anew) before[rel] = write_anew(at(rel));
    EXPECT_EQ(owner(), ManifestOwner::this_game);
    views_tell(true, !dlls_deleted);
    install_asks_nothing();
    const auto notes = uninstall_following([](const std::string&) { return false; }, true);
    EXPECT_TRUE(has_note(notes, "System\\d3d9.dll: the file that was there before is back")) << spindel_test::lines_of(notes);
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// Why nothing proves the record this game's names only what is so: a game moved to another drive
// and then written anew by the store's repair (program and container) kept the spindle's times,
// and the words say so of each kind of file, never that the spindle's files moved.
TEST_F(GameWitness, WhyARecordIsNotProvenSaysWhatIsSoOfEachFile) {
  constexpr const char* kProgram = "System\\splintercell3.exe";
  constexpr const char* kContainer = "System\\dynamic-pc.umd";
  struct Row {
    const char* name;
    bool dlls_written_again;  // the spindle's files too, with times of their own
    const char* said;
    const char* not_said;
  };
  const Row rows[] = {
      {"the spindle's files kept their times", false,
       "System\\dynamic-pc.umd) do not stand here as they stood there (written anew since, as an update or the store's "
       "repair writes them); the spindle's files kept their times, but they go along with the spindle copied alone "
       "too: a game moved or copied whole from there cannot be told from the spindle copied alone",
       "and the spindle's files do not stand here"},
      {"the spindle's files written again", true,
       "and neither this game's own files (System\\splintercell3.exe, System\\dynamic-pc.umd) nor the spindle's files "
       "stand here as they stood there",
       "kept their times"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start(fresh, "SCCT", 20);
    own_dlls("the game's");
    install();
    travel(Travel::other_drive);
    for (const char* rel : {kProgram, kContainer}) write_anew(at(rel));
    if (row.dlls_written_again) {
      for (const char* dll : kSpindleDllNames) {
        const fs::path file = at(std::string("System\\") + dll);
        const fs::path anew = fs::path(file).concat(".new");
        testkit::write_text(anew, testkit::read_text(file));
        fs::rename(anew, file);
        shift_times(file, 7min);
      }
    }
    ASSERT_NE(owner(), ManifestOwner::this_game);
    const auto manifest = read_install_manifest(root_);
    ASSERT_TRUE(manifest);
    const std::string why = not_proven_because(root_, *manifest, owner());
    EXPECT_NE(why.find(row.said), std::string::npos) << why;
    EXPECT_EQ(why.find(row.not_said), std::string::npos) << why;
  }
}

// A game copied whole while the one the manifest was written in still stands with its install:
// the times are all the same as a move's, yet nothing proves the copy from the spindle copied
// alone. Every view says so, the install refuses without a change, and the removal asks once,
// naming both cases; the step for a whole copy (its backups copied over the spindle's files) ends
// with ok and the copy as the game was before the install, and no reply says that the tool folder
// came from another game folder. The game it was copied from stays as it is.
TEST_F(GameWitness, AGameCopiedWholeWhileItsOriginalStandsIsAsked) {
  // With all four DLLs of the game's own, every entry's original stands in its place once the
  // backups are copied back, and nothing of the spindle's is left to take out.
  for (const bool all_four : {false, true}) {
    SCOPED_TRACE(all_four ? "the game had all four DLLs" : "the game had a d3d9.dll and a dsound.dll");
    testkit::TempDir fresh;
    const fs::path original = start(fresh, "SCCT", 20);
    own_dlls("the game's");
    if (all_four) {
      put("System\\dinput8.dll", "the game's dinput8");
      put("System\\dsoal-aldrv.dll", "the game's dsoal");
    }
    const Snapshot before = snapshot(root_);
    install();
    const Snapshot original_installed = snapshot(original);
    travel(Travel::copied);

    EXPECT_NE(owner(), ManifestOwner::this_game);
    views_tell(false, true);
    const Snapshot copied = snapshot(root_);
    const auto installed = install_spindle_files(game(), files_);
    ASSERT_FALSE(installed);
    ASSERT_TRUE(installed.error());
    EXPECT_NE(installed.error()->find("which still stands there with the spindle installed"), std::string::npos)
        << *installed.error();
    EXPECT_EQ(snapshot_diff(copied, snapshot(root_)), "");

    uninstall_following(
        [&](const std::string& m) {
          // Every backup it names is this whole copy's original.
          bool done = false;
          for (const char* dll : kSpindleDllNames) {
            const std::string backup = std::string("System\\BriscaSpindle\\backup\\") + dll;
            if (!has(backup) || m.find(path_to_utf8(at(backup)) + " is this game's original: copy it over") ==
                                    std::string::npos) {
              continue;
            }
            copy_over(at(backup), at(std::string("System\\") + dll));
            done = true;
          }
          return done;
        },
        true);
    ASSERT_EQ(asked_.size(), 1u) << "asked more than once";
    EXPECT_NE(asked_[0].find("If only the spindle was copied into this game"), std::string::npos) << asked_[0];
    for (const auto* replies : {&asked_, &noted_}) {
      for (const std::string& said : *replies) {
        EXPECT_EQ(said.find("came from another game folder"), std::string::npos) << said;
      }
    }
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
    EXPECT_EQ(snapshot_diff(original_installed, snapshot(original)), "");
  }
}

// A game never moved is this game's whatever became of the spindle's files: deleted by hand (also
// after an update wrote the game's own program and container anew), all an hour off (a drive that
// keeps local times, across a daylight-saving change), or written again with the same bytes.
// Nothing calls it another copy; the install and the removal ask nothing.
TEST_F(GameWitness, AGameNeverMovedIsNeverCalledAnotherCopy) {
  // A new file of the same bytes put in its place (made before the old one goes, so that it never
  // gets the old one's identity), seven minutes later.
  const auto write_again = [](const fs::path& file) {
    const fs::path anew = fs::path(file).concat(".new");
    testkit::write_text(anew, testkit::read_text(file));
    fs::rename(anew, file);
    shift_times(file, 7min);
  };
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> to_each_dll;
    bool all_there;
    bool game_updated = false;
    bool installed_again = false;  // before the removal
  };
  const Row rows[] = {
      {"the four DLLs deleted by hand", [](const fs::path& dll) { fs::remove(dll); }, false, false, true},
      {"the four DLLs deleted by hand after a game update", [](const fs::path& dll) { fs::remove(dll); }, false, true},
      {"every DLL an hour later", [](const fs::path& dll) { shift_times(dll, 1h); }, true},
      {"every DLL an hour earlier", [](const fs::path& dll) { shift_times(dll, -1h); }, true},
      {"the DLLs written again byte for byte", write_again, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    start(fresh, "SCCT", 20);
    own_dlls("the game's");
    const Snapshot before = snapshot(root_);
    install();
    for (const char* dll : kSpindleDllNames) row.to_each_dll(at(std::string("System\\") + dll));
    if (row.game_updated) {
      for (const char* own : {"System\\splintercell3.exe", "System\\dynamic-pc.umd"}) write_again(at(own));
    }
    EXPECT_EQ(owner(), ManifestOwner::this_game);
    views_tell(true, row.all_there);
    install_asks_nothing();
    if (row.installed_again) {
      // In one run, every file at once.
      install();
      EXPECT_EQ(text("System\\dsound.dll"), payload(2));
    }
    const auto notes = uninstall_following([](const std::string&) { return false; }, true);
    for (const char* dll : kReplacedDllNames) {
      EXPECT_TRUE(has_note(notes, fmt::format("System\\{}: the file that was there before is back", dll)))
          << spindel_test::lines_of(notes);
    }
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A manifest of the previous version (the spindle's times, none of the game's files) is this
// game's where the folder's identity is (never moved, moved within its drive); otherwise nothing
// proves whose it is, also for a game moved whole: the removal asks once, and the step for the
// case that holds ends with ok and every original where it belongs.
TEST_F(GameWitness, ManifestsOfThePreviousVersionAreRemoved) {
  enum class Case { travelled, spindle_copied };
  struct Row {
    const char* name;
    Case what;
    Travel how;
    bool asks;
  };
  const Row rows[] = {{"never moved, its DLLs deleted by hand", Case::travelled, Travel::never, false},
                      {"moved within its drive", Case::travelled, Travel::within_drive, false},
                      {"moved to another drive", Case::travelled, Travel::other_drive, true},
                      {"the spindle copied into another game", Case::spindle_copied, Travel::never, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    const fs::path first = start(fresh, "A", 30);
    own_dlls("A's");
    const Snapshot a_before = snapshot(first);
    install();
    as_previous_version();
    Snapshot want = a_before;
    if (row.what == Case::spindle_copied) {
      start(fresh, "B", 2);
      want = snapshot(root_);
      copy_keeping_times(tool_folder(first), tool_folder(root_));
      for (const char* dll : kSpindleDllNames) copy_keeping_times(first / "System" / dll, root_ / "System" / dll);
    } else {
      travel(row.how);
      if (row.how == Travel::never) {
        for (const char* dll : kSpindleDllNames) fs::remove(at(std::string("System\\") + dll));
      }
    }
    EXPECT_EQ(owner() == ManifestOwner::this_game, !row.asks);
    const auto notes = uninstall_following(
        [&](const std::string& m) {
          return row.what == Case::travelled ? copy_named_backups_over(m) : move_named_backups_out(m);
        },
        row.what == Case::travelled);
    EXPECT_EQ(asked_.size(), row.asks ? 1u : 0u);
    if (row.what == Case::travelled && !row.asks) {
      EXPECT_TRUE(has_note(notes, "System\\d3d9.dll: the file that was there before is back")) << spindel_test::lines_of(notes);
    }
    EXPECT_EQ(snapshot_diff(want, snapshot(root_)), "");
  }
}

// Times and identities edited by hand (the manifest is a text file) prove nothing, whatever their
// size, where the folder is not the one recorded.
TEST_F(GameWitness, HandEditedTimesProveNothing) {
  testkit::TempDir fresh;
  start(fresh, "SCCT", 9);
  install();
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->game = path_to_utf8(fresh.path() / "another");
  manifest->game_id = "another";
  for (const std::int64_t time : {std::numeric_limits<std::int64_t>::min(), std::int64_t{-1}, std::int64_t{0},
                                  std::numeric_limits<std::int64_t>::max()}) {
    SCOPED_TRACE(time);
    for (GameFileMark& mark : manifest->game_files) mark = {mark.path, time, "not an identity"};
    for (WrittenTime& written : manifest->written) written.time = time;
    EXPECT_NE(manifest_owner(root_, *manifest), ManifestOwner::this_game);
  }
}

// The previous version reads this version's manifest as its own: a section it does not know is
// skipped wherever it stands, and the one this version adds changes nothing of what the others
// say. A manifest the previous version writes back (without that section) is read as one of its.
TEST(GameFilesSection, ThePreviousReaderSkipsIt) {
  testkit::TempDir fresh;
  const fs::path root = testkit::make_game_folder(fresh.path() / "game");
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"System\\d3d9.dll", FileOrigin::replaced, std::string(64, 'a')}};
  manifest.dirs = {"System\\BriscaSpindle"};
  manifest.originals = {{"System\\d3d9.dll", std::string(64, 'b')}};
  stamp_manifest_owner(root, manifest);
  ASSERT_EQ(manifest.game_files.size(), 2u);
  manifest.written = {{"System\\d3d9.dll", 133'000'000'000'000'000}};
  const std::string text = manifest_text(manifest);
  const std::size_t section = text.find("[game-files]\r\n");
  const std::size_t end = text.find("[end]\r\n");
  ASSERT_NE(section, std::string::npos);
  ASSERT_LT(section, end);
  const std::string lines = text.substr(section, end - section);
  EXPECT_NE(lines.find("System\\splintercell3.exe="), std::string::npos) << lines;

  const auto read = [&](const std::string& body) {
    testkit::write_text(manifest_path(root), body);
    auto loaded = load_install_manifest(root);
    EXPECT_TRUE(loaded && *loaded) << (loaded ? "none" : loaded.error());
    return loaded && *loaded ? **loaded : InstallManifest{};
  };
  EXPECT_EQ(read(text), manifest);
  InstallManifest previous = manifest;
  previous.game_files.clear();
  // The section moved before every other, or its lines under a name this reader does not know.
  const std::string without = text.substr(0, section) + text.substr(end);
  const std::size_t files = without.find("[files]\r\n");
  EXPECT_EQ(read(without), previous);
  EXPECT_EQ(read(without.substr(0, files) + lines + without.substr(files)), manifest);
  std::string renamed = lines;
  renamed.replace(0, std::string_view("[game-files]").size(), "[not-yet-known]");
  EXPECT_EQ(read(without.substr(0, files) + renamed + without.substr(files)), previous);
}

}  // namespace
}  // namespace bs
