// Every original comes back, also when the user or another program got in the way: a manifest
// that went missing, an uninstall that cannot finish an entry, a backup that changed, a second
// install under another spelling of the game folder, a read-only original.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/removal_plan.h"
#include "spindel/spindle_verdict.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"
#include "spindel/unlisted.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Strings = std::vector<std::string>;

class Originals : public spindel_test::GameFixture {
 protected:
  Originals() {
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
  }

  UninstallOptions options() const {
    UninstallOptions o = GameFixture::options();
    o.keep_settings = true;
    return o;
  }

  std::string path_text(std::string_view rel) const { return path_to_utf8(at(rel)); }

  // The manifest's `files` paths as they stand on the disk.
  Strings listed() const {
    Strings paths;
    const auto manifest = load_install_manifest(root_);
    if (manifest && *manifest) {
      for (const ManifestFile& f : (*manifest)->files) paths.push_back(f.path);
    }
    return paths;
  }
};

// Without its manifest the spindle's files and the originals in the backup folder are neither
// deleted nor left to be mistaken for the game's: the status and the removal say what is there
// and what to do, and the next install takes the backups as the originals they are.
TEST_F(Originals, ALostManifestLeavesNoOrphanedBackups) {
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  fs::remove(at("System\\BriscaSpindle\\install.ini"));
  const auto installed = snapshot(root_);

  const std::string found =
      "No install manifest was found in " + path_text("System\\BriscaSpindle") +
      ", but the spindle's files are in this game (System\\d3d9.dll, System\\dinput8.dll, System\\dsound.dll, "
      "System\\dsoal-aldrv.dll) and originals wait in " +
      path_text("System\\BriscaSpindle\\backup") +
      " (d3d9.dll, dsound.dll). Run --install once: it records these files and takes the backups as the originals. "
      "Then --uninstall removes the spindle and puts every original back.";
  const auto status = gather_install_status(root_, status_services());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->notes, Strings{found});
  const auto refused = remove(options());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), found);
  EXPECT_EQ(snapshot_diff(installed, snapshot(root_)), "");

  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(manifest->files[0], (ManifestFile{"System\\d3d9.dll", FileOrigin::replaced, digest(0)}));
  EXPECT_EQ(manifest->files[2], (ManifestFile{"System\\dsound.dll", FileOrigin::replaced, digest(2)}));
  EXPECT_EQ(manifest->originals,
            (std::vector<OriginalDigest>{{"System\\d3d9.dll", digest_of_original("System\\d3d9.dll", "the game's d3d9")},
                                         {"System\\dsound.dll", digest_of_original("System\\dsound.dll", "the game's dsound")}}));
  const auto notes = remove(options());
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// Another program holds the original System\dsound.dll (as a loaded DLL is held): the install
// cannot replace it and fails, and its roll-back takes away the backup it made, since the original
// still stands. The removal that follows finds nothing of the tool's and nothing waiting.
TEST_F(Originals, AnOriginalThatCouldNotBeReplacedLeavesNoBackupBehind) {
  const auto before = snapshot(root_);
  FaultyFileOps held;
  held.fail(FaultyFileOps::Op::rename, FaultyFileOps::in_folder("System", "dsound.dll"), access_denied_error());
  const auto failed = install_spindle_files(game(), files_, held);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The file could not be put in place: " + path_text("System\\dsound.dll") +
                                ": access denied. Close programs that use the game folder and check its permissions.");
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  const auto notes = remove(options());
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, Strings{"nothing was installed by this tool"});
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// A backup whose original still stands unchanged in the game is a copy, not an original waiting
// to come back: without a manifest the status and the removal do not send the user to put it
// back, and the removal takes the copy away (the same bytes stand in the game), so nothing of the
// tool is left. A backup that differs from a file of the game's in its place is not taken for its
// original either: the status and the removal name it as one to move away first, as the install
// refuses it.
TEST_F(Originals, ABackupWhoseOriginalStillStandsIsNoOrphan) {
  put("System\\BriscaSpindle\\backup\\dsound.dll", "the game's dsound");
  UnlistedSpindle found = find_unlisted_spindle(root_, spindle_file_digests(files_));
  EXPECT_EQ(found.copies, Strings{"dsound.dll"});
  EXPECT_TRUE(found.backups.empty());
  EXPECT_EQ(unlisted_spindle_message(root_, found), std::nullopt);
  const auto status = gather_install_status(root_, status_services());
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->notes.empty()) << testing::PrintToString(status->notes);
  const auto notes = remove(options());
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(*notes, (Strings{"nothing was installed by this tool",
                             "System\\BriscaSpindle\\backup\\dsound.dll: the same bytes stand in the game, so this "
                             "copy was removed"}));
  EXPECT_FALSE(has("System\\BriscaSpindle"));
  EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");

  put("System\\BriscaSpindle\\backup\\dsound.dll", "the game's dsound");
  put("System\\BriscaSpindle\\backup\\d3d9.dll", "an older d3d9 of the game");
  put("System\\BriscaSpindle\\backup\\d3d9.bs0badc0de.bs-tmp", "half a backup");
  found = find_unlisted_spindle(root_, spindle_file_digests(files_));
  EXPECT_TRUE(found.backups.empty());
  EXPECT_EQ(found.in_the_way, Strings{"d3d9.dll"});
  EXPECT_EQ(found.copies, Strings{"dsound.dll"});
  const auto refused = remove(options());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error()->find(path_text("System\\BriscaSpindle\\backup") + " holds d3d9.dll, while files that "
                                  "are not the spindle's stand in their places in the game"),
            std::string::npos)
      << *refused.error();
  EXPECT_NE(refused.error()->find("Move them out of that folder and keep them, then run --install or --uninstall again."), std::string::npos)
      << *refused.error();
  const auto install_refused = install_spindle_files(game(), files_);
  ASSERT_FALSE(install_refused);
  EXPECT_NE(install_refused.error()->find("move that backup away first"), std::string::npos)
      << *install_refused.error();
}

// A backup that is one of the spindle's own images is no original: the install does not take
// it for one.
TEST_F(Originals, ASpindleImageInTheBackupFolderIsNoOriginal) {
  put("System\\BriscaSpindle\\backup\\dinput8.dll", payload(1));
  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(manifest->files[1].origin, FileOrigin::created);
}

// An uninstall that must leave something of the tool's behind (the spindle's file, or an original
// in the backup folder) keeps the manifest listing exactly those entries, fails naming each and
// what to do, and a later uninstall finishes once the user has done it. Each row changes the
// installed game, checks the refusal, mends, and ends with the game as before the install.
TEST_F(Originals, AnUninstallLeavingAnEntryKeepsItListed) {
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string left;  // the part of the message after the manifest's path
    std::function<void()> mend;
  } rows[] = {
      {"a folder where the DLL was",
       [this] {
         fs::remove(at("System\\dsound.dll"));
         fs::create_directory(at("System\\dsound.dll"));
       },
       "System\\dsound.dll: a folder stands in its place; its original stays in {backup}. Move the folder away, then "
       "run --uninstall again.",
       [this] { fs::remove(at("System\\dsound.dll")); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    const auto before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    row.spoil();

    const auto failed = remove(options());
    ASSERT_FALSE(failed);
    std::string left = row.left;
    if (const std::size_t at = left.find("{backup}"); at != std::string::npos) {
      left.replace(at, 8, path_text("System\\BriscaSpindle\\backup\\dsound.dll"));
    }
    EXPECT_EQ(failed.error(), "The spindle was not removed completely. " + path_text("System\\BriscaSpindle\\install.ini") +
                                  " keeps what is left, so that a later --uninstall can finish: " + left);
    EXPECT_EQ(listed(), Strings{"System\\dsound.dll"});
    EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");

    row.mend();
    const auto notes = remove(options());
    ASSERT_TRUE(notes) << notes.error().value_or("running");
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A backup that no longer holds the original the install kept ends the road all the same: one
// that is gone (a virus scanner took the player's wrapper, or the player cleaned the folder) or
// holds the spindle's own file lets the removal take the spindle's file out and say that the file
// that was there before was lost before it ran, with what brings it back; one the player changed
// (a newer wrapper dropped in) is the player's and takes its place in the game. The status and the
// plan the UNINSTALL overlay paints say so first, the removal answers ok with nothing of the tool
// left, the next one finds nothing, and following the words gives the game back as it was.
TEST_F(Originals, ABackupGoneOrChangedEndsTheRoad) {
  const std::string store = std::string(store_repair_words());
  const struct {
    const char* name;
    std::function<void()> spoil;
    Strings lost;     // the places whose original is lost before the removal
    Strings changed;  // the places whose backup the player changed
    Strings says;     // what the removal's notes say (the backup's path as {d3d9} or {dsound})
    std::function<void()> follow;  // what those words say to do, after the removal
  } rows[] = {
      {"the player's wrapper quarantined",
       [this] { fs::remove(at("System\\BriscaSpindle\\backup\\d3d9.dll")); },
       {"System\\d3d9.dll"},
       {},
       {"System\\d3d9.dll: the spindle's file removed; its backup {d3d9} was gone before this run (a virus scanner may "
        "have taken it, or it was deleted), so the file that was there before could not be put back. It came from "
        "the program that calls itself \"Direct3D 9 Wrapper\": to have it back, install that program again (or copy "
        "its d3d9.dll to System\\d3d9.dll).",
        "System\\dsound.dll: the file that was there before is back"},
       [this] { put("System\\d3d9.dll", "the game's d3d9"); }},
      {"the backup folder cleaned",
       [this] { fs::remove_all(at("System\\BriscaSpindle\\backup")); },
       {"System\\d3d9.dll", "System\\dsound.dll"},
       {},
       {"It came from the program that calls itself \"Direct3D 9 Wrapper\": to have it back",
        "System\\dsound.dll: the spindle's file removed; its backup {dsound} was gone before this run (a virus scanner "
        "may have taken it, or it was deleted), so the file that was there before could not be put back. To have it "
        "back: if it came from another program (a Direct3D wrapper, an ASI loader, DSOAL), install that program "
        "again; if it was the game's own file, " + store + " brings it back."},
       [this] {
         put("System\\d3d9.dll", "the game's d3d9");
         put("System\\dsound.dll", "the game's dsound");
       }},
      {"a newer wrapper dropped into the backup folder",
       [this] { put("System\\BriscaSpindle\\backup\\d3d9.dll", "a newer d3d9"); },
       {},
       {"System\\d3d9.dll"},
       {"System\\d3d9.dll: its backup {d3d9} is not the original the install kept (its bytes changed since the "
        "install: a newer version put there, say); it is yours, so it was put at its place in the game in place of "
        "the spindle's file"},
       // The player's newer file is where it belongs: nothing to do but keep it.
       [this] { EXPECT_EQ(text("System\\d3d9.dll"), "a newer d3d9"); put("System\\d3d9.dll", "the game's d3d9"); }},
      {"the spindle's own file in the backup folder",
       [this] { put("System\\BriscaSpindle\\backup\\dsound.dll", payload(2)); },
       {"System\\dsound.dll"},
       {},
       {"System\\dsound.dll: its backup {dsound} holds the spindle's own file, not the original the install kept, so "
        "the file that was there before was lost before this run; the spindle's file goes, and so does that copy.",
        "System\\BriscaSpindle\\backup\\dsound.dll: a copy of the spindle's own dsound.dll, no original of this game, "
        "removed"},
       [this] { put("System\\dsound.dll", "the game's dsound"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testkit::TempDir fresh;
    root_ = testkit::make_game_folder(fresh.path() / "game");
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    const auto before = snapshot(root_);
    ASSERT_TRUE(install_spindle_files(game(), files_));
    row.spoil();

    // The status names each place and what the removal will do; START and --status give the step.
    const auto status = gather_install_status(root_, status_services());
    ASSERT_TRUE(status) << status.error();
    EXPECT_EQ(status->listed_backup_lost, row.lost);
    EXPECT_EQ(status->listed_backup_changed, row.changed);
    const SpindleVerdict verdict = spindle_verdict(*status, kCommandLineWords);
    EXPECT_EQ(verdict.presence, SpindlePresence::installed);
    EXPECT_TRUE(verdict.attention);
    ASSERT_TRUE(verdict.step);
    for (const std::string& place : row.lost) {
      EXPECT_NE(verdict.step->find(place), std::string::npos) << *verdict.step;
      EXPECT_TRUE(spindel_test::says(status->notes, place + ": its backup ")) << spindel_test::lines_of(status->notes);
    }
    EXPECT_NE(verdict.step->find("run --uninstall"), std::string::npos) << *verdict.step;
    // The overlay's plan: it finishes, and names what does not come back as the install kept it.
    const RemovalPlan plan = plan_removal(game(), options());
    EXPECT_TRUE(plan.finishes);
    EXPECT_EQ(lost_words(plan).size(), row.lost.size() + row.changed.size()) << spindel_test::lines_of(lost_words(plan));

    const auto notes = remove(options());
    ASSERT_TRUE(notes) << notes.error().value_or("running");
    for (std::string says : row.says) {
      for (const auto& [tag, rel] : {std::pair{"{d3d9}", "System\\BriscaSpindle\\backup\\d3d9.dll"},
                                     std::pair{"{dsound}", "System\\BriscaSpindle\\backup\\dsound.dll"}}) {
        if (const std::size_t at = says.find(tag); at != std::string::npos) {
          says.replace(at, std::string_view(tag).size(), path_text(rel));
        }
      }
      EXPECT_TRUE(spindel_test::says(*notes, says)) << says << "\nin:\n" << spindel_test::lines_of(*notes);
    }
    // Nothing of the tool's is left, the spindle's files neither; no loop: the next run finds nothing.
    EXPECT_FALSE(has("System\\BriscaSpindle"));
    for (const char* rel : {"System\\dinput8.dll", "System\\dsoal-aldrv.dll"}) EXPECT_FALSE(has(rel)) << rel;
    for (const std::string& place : row.lost) EXPECT_FALSE(has(place)) << place;
    const auto again = remove(options());
    ASSERT_TRUE(again) << again.error().value_or("running");
    EXPECT_EQ(*again, Strings{"nothing was installed by this tool"});
    row.follow();
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// The format's two kinds in another letter case are still the two kinds.
TEST_F(Originals, KindsAreReadWithoutRegardToLetterCase) {
  const auto before = snapshot(root_);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  std::string manifest = text("System\\BriscaSpindle\\install.ini");
  for (const auto& [from, to] : {std::pair{"=replaced,", "=Replaced,"}, std::pair{"=created,", "=CREATED,"}}) {
    for (std::size_t at = manifest.find(from); at != std::string::npos; at = manifest.find(from)) {
      manifest.replace(at, std::string_view(from).size(), to);
    }
  }
  put("System\\BriscaSpindle\\install.ini", manifest);
  const auto notes = remove(options());
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// The verification checks every backup against the original the install kept.
TEST_F(Originals, VerifyReportsAChangedBackup) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  put("System\\BriscaSpindle\\backup\\dsound.dll", "somebody else's dsound");
  const auto verified = verify_installation(root_, status_services());
  ASSERT_TRUE(verified);
  EXPECT_FALSE(verified->ok);
  EXPECT_NE(std::ranges::find(verified->lines,
                              "System\\dsound.dll: ok, BACKUP CHANGED (not the original the install kept)"),
            verified->lines.end());
  EXPECT_NE(std::ranges::find(verified->lines, "System\\d3d9.dll: ok, original kept in backup"), verified->lines.end());
}

// A manifest of an earlier build kept no digests of its originals: the next install records the
// backups as they are, and the uninstall checks against that.
TEST_F(Originals, AnEarlierManifestGetsItsOriginalsRecorded) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  auto manifest = **load_install_manifest(root_);
  manifest.originals.clear();
  ASSERT_TRUE(write_install_manifest(manifest, root_));
  const auto again = install_spindle_files(game(), files_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->originals.size(), 2u);
  EXPECT_EQ(again->originals[1],
            (OriginalDigest{"System\\dsound.dll", digest_of_original("System\\dsound.dll", "the game's dsound")}));
}

// Spellings of one game folder: whichever the second install is given, the manifest keeps one
// entry per file and the uninstall gives back the game as it was.
TEST_F(Originals, OneGameUnderTwoSpellingsIsOneInstall) {
  std::vector<fs::path> spellings = {root_ / "System", root_ / "System" / "", root_ / "Data" / ".." / "System"};
#ifdef _WIN32
  // Windows ignores letter case and the trailing dots and blanks of a name.
  spellings.push_back(path_from_utf8(game() + "\\System."));
  spellings.push_back(path_from_utf8(game() + "\\SYSTEM"));
  spellings.push_back(path_from_utf8(game() + ". "));
#endif
  fs::create_directories(at("Data"));
  const auto before = snapshot(root_);
  for (const fs::path& spelling : spellings) {
    SCOPED_TRACE(path_to_utf8(spelling));
    ASSERT_TRUE(install_spindle_files(game(), files_));
    const auto second = install_spindle_files(path_to_utf8(spelling), files_);
    ASSERT_TRUE(second) << second.error().value_or("running");
    EXPECT_EQ(second->files.size(), 4u);
    const auto verified = verify_installation(spelling, status_services());
    ASSERT_TRUE(verified);
    EXPECT_TRUE(verified->ok) << testing::PrintToString(verified->lines);
    ASSERT_TRUE(spindel_test::planned_removal(path_to_utf8(spelling), options()));
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A relative game path names the folder it names now: every path of the run is derived from its
// absolute form, never joined onto the relative one.
TEST_F(Originals, ARelativeGamePathBecomesOneAbsoluteRoot) {
  const fs::path was = fs::current_path();
  fs::current_path(root_ / "System");
  const auto folder = locate_game_folder(".");
  const auto installed = install_spindle_files(".", files_);
  fs::current_path(was);
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->root, root_);
  EXPECT_TRUE(folder->root.is_absolute());
  ASSERT_TRUE(installed) << installed.error().value_or("running");
  EXPECT_TRUE(has("System\\BriscaSpindle\\install.ini"));
}

// A read-only original is kept read-only and comes back read-only.
TEST_F(Originals, AReadOnlyOriginalComesBackReadOnly) {
  ASSERT_FALSE(platform::set_read_only(at("System\\dsound.dll"), true));
  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_EQ(text("System\\dsound.dll"), payload(2));
  EXPECT_TRUE(platform::is_read_only(at("System\\BriscaSpindle\\backup\\dsound.dll")));
  ASSERT_TRUE(remove(options()));
  EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");
  EXPECT_TRUE(platform::is_read_only(at("System\\dsound.dll")));
  EXPECT_FALSE(platform::is_read_only(at("System\\d3d9.dll")));
  (void)platform::set_read_only(at("System\\dsound.dll"), false);  // so the temporary folder can go
}

// An original comes back as it was: the attributes it had (read-only, hidden, system, archive, as
// far as the system keeps them: POSIX keeps read-only only) and its last-write time, through the
// backup copy and the rename back, while the file the spindle created beside it keeps nothing of it.
TEST_F(Originals, AnOriginalComesBackWithItsAttributesAndTime) {
  constexpr std::int64_t kLongAgo = 127'000'000'000'000'000;  // in 2003
  struct Row {
    const char* name;
    std::uint32_t attributes;
  };
  const Row rows[] = {
      {"plain", 0},
      {"read-only", kAttributeReadOnly},
      {"hidden and system", kAttributeHidden | kAttributeSystem | kAttributeArchive},
      {"read-only and hidden", kAttributeReadOnly | kAttributeHidden},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    put("System\\dsound.dll", "the game's dsound");
    ASSERT_FALSE(checked::set_look({}, at("System\\dsound.dll"), FileLook{row.attributes, kLongAgo}));
    const auto was = checked::look_of({}, at("System\\dsound.dll"));
    ASSERT_TRUE(was);
    ASSERT_EQ(was->written, kLongAgo);
    install();
    EXPECT_EQ(checked::look_of({}, at("System\\BriscaSpindle\\backup\\dsound.dll")), *was);
    ASSERT_TRUE(remove(options()));
    EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");
    EXPECT_EQ(checked::look_of({}, at("System\\dsound.dll")), *was);
    (void)checked::set_look({}, at("System\\dsound.dll"), FileLook{});  // so the temporary folder can go
  }
}

}  // namespace
}  // namespace bs
