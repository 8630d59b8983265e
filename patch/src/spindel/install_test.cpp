#include "spindel/install.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/spindel_fixture_test.h"
#include "spindel/status.h"
#include "spindel/uninstall.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using spindel_test::snapshot_diff;
using Op = FaultyFileOps::Op;

class Install : public spindel_test::GameFixture {};

TEST_F(Install, PlainGameGetsFourFilesAndABackupOfItsDsound) {
  put("System\\dsound.dll", "the game's dsound");
  const auto original = checked::look_of({}, at("System\\dsound.dll"));
  ASSERT_TRUE(original);
  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
  EXPECT_EQ(text("System\\dinput8.dll"), payload(1));
  EXPECT_EQ(text("System\\dsound.dll"), payload(2));
  EXPECT_EQ(text("System\\dsoal-aldrv.dll"), payload(3));
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
  EXPECT_TRUE(platform::leftover_temp_files(at("System\\d3d9.dll")).empty());

  InstallManifest want{"2.01",
                       {{"System\\d3d9.dll", FileOrigin::created, digest(0)},
                        {"System\\dinput8.dll", FileOrigin::created, digest(1)},
                        {"System\\dsound.dll", FileOrigin::replaced, digest(2)},
                        {"System\\dsoal-aldrv.dll", FileOrigin::created, digest(3)}},
                       {"System\\BriscaSpindle", "System\\BriscaSpindle\\backup"},
                       {},
                       {},
                       {{"System\\dsound.dll", digest_of_original("System\\dsound.dll", "the game's dsound")}},
                       {{"System\\dsound.dll", *original}}};
  // The manifest names the game folder it belongs to, and marks its created entries as this
  // version's install decided them.
  stamp_manifest_owner(root_, want);
  EXPECT_FALSE(want.game.empty());
  want.created_proven = true;
  EXPECT_EQ(*manifest, want);
  EXPECT_EQ(read_install_manifest(root_), want);
  EXPECT_EQ(detect_loader_mode(root_, want), LoaderMode::none);

  // A second run rewrites every file, keeps the recorded origins and makes no second backup.
  set_payloads("newer ");
  const auto again = install_spindle_files(game(), files_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->files[2], (ManifestFile{"System\\dsound.dll", FileOrigin::replaced, digest(2)}));
  EXPECT_EQ(text("System\\dsound.dll"), "newer dsound.dll");
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
}

TEST_F(Install, BesideEnhancedScctOnlyTheRendererAndThePlugin) {
  add_enhanced(true);
  EXPECT_EQ(detect_loader_mode(root_, std::nullopt), LoaderMode::beside);
  const auto before = snapshot(root_);
  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(text("System\\plugins\\BriscaSpindle.asi"), payload(1));
  EXPECT_EQ(text("System\\dinput8.dll"), kLoader);
  EXPECT_FALSE(has("System\\dsound.dll"));
  EXPECT_FALSE(has("System\\dsoal-aldrv.dll"));
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].path, "System\\d3d9.dll");
  EXPECT_EQ(manifest->files[1], (ManifestFile{"System\\plugins\\BriscaSpindle.asi", FileOrigin::created, digest(1)}));
  EXPECT_EQ(manifest->dirs, (std::vector<std::string>{"System\\BriscaSpindle"}));
  EXPECT_EQ(detect_loader_mode(root_, *manifest), LoaderMode::beside);

  // Enhanced SCCT removed since: the plugin alone is listed.
  std::filesystem::remove(at("System\\plugins\\EnhancedSCCT.asi"));
  EXPECT_EQ(detect_loader_mode(root_, *manifest), LoaderMode::removed);
  (void)before;
}

TEST_F(Install, AModeChangeUndoesTheFilesOfTheOtherWay) {
  put("System\\dsound.dll", "the game's dsound");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  // Enhanced SCCT arrives and its installer puts the ASI loader over the spindle's dinput8.dll.
  add_enhanced(true);
  EXPECT_EQ(detect_loader_mode(root_, read_install_manifest(root_)), LoaderMode::overwritten);

  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(text("System\\plugins\\BriscaSpindle.asi"), payload(1));
  EXPECT_EQ(text("System\\dinput8.dll"), kLoader);                // changed by another program: stays
  EXPECT_EQ(text("System\\dsound.dll"), "the game's dsound");       // the original is back
  EXPECT_FALSE(has("System\\dsoal-aldrv.dll"));                    // created by the spindle: gone
  EXPECT_FALSE(has("System\\BriscaSpindle\\backup"));              // empty, removed
  ASSERT_EQ(manifest->files.size(), 2u);
  EXPECT_EQ(manifest->files[0].path, "System\\d3d9.dll");
  EXPECT_EQ(manifest->files[1].path, "System\\plugins\\BriscaSpindle.asi");
  EXPECT_EQ(read_install_manifest(root_), *manifest);
}

TEST_F(Install, TheDisplacedLoaderReturnsFromTheBackup) {
  // The spindle's dinput8.dll once replaced the ASI loader, before the plugin was there.
  put("System\\dinput8.dll", kLoader);
  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dinput8.dll"), kLoader);
  add_enhanced(false);
  EXPECT_EQ(detect_loader_mode(root_, read_install_manifest(root_)), LoaderMode::displaced);

  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(text("System\\dinput8.dll"), kLoader);
  EXPECT_EQ(text("System\\plugins\\BriscaSpindle.asi"), payload(1));
  EXPECT_EQ(detect_loader_mode(root_, *manifest), LoaderMode::beside);
}

// What stands in the backup folder's way blocks the install with a message that names it, and
// the game stays as it was.
TEST_F(Install, WhatStandsInTheBackupsWayBlocksAndNothingChanges) {
  const std::string backup_dir = path_to_utf8(at("System\\BriscaSpindle\\backup"));
  const struct {
    const char* in_the_way;
    std::string error;
  } rows[] = {
      {"System\\BriscaSpindle\\backup\\d3d9.dll",
       backup_dir + " already holds a backup of d3d9.dll that is not in the install manifest. Nothing was changed; "
                    "move that backup away first."},
      {"System\\BriscaSpindle\\backup",
       "The folder could not be created: " + backup_dir +
           ": a file of that name is in the way. The tool never makes a file there: move it out of the game folder "
           "(look at it first, it may be yours), then run --install again."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.in_the_way);
    std::filesystem::remove_all(root_);
    testkit::make_game_folder(root_);
    put("System\\d3d9.dll", "the game's d3d9");
    put(row.in_the_way, "someone's file");
    const auto before = snapshot(root_);
    const auto result = install_spindle_files(game(), files_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), row.error);
    EXPECT_EQ(snapshot(root_), before);
  }
}

TEST_F(Install, NotAGameFolder) {
  const auto result = install_spindle_files(path_to_utf8(temp_.path() / "nothing"), files_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No Splinter Cell Chaos Theory was found in " + path_to_utf8(temp_.path() / "nothing") +
                                ". Pick the game folder (it contains System\\splintercell3.exe).");
}

// Every failure after the first write leaves the game folder as it was, byte for byte.
TEST_F(Install, RollBackOnEveryKindOfFailure) {
  const std::string backup_dir = path_to_utf8(at("System\\BriscaSpindle\\backup"));
  const struct {
    const char* name;
    std::function<void(FaultyFileOps&)> arm;
    std::string want;  // the message with {} for the game root
  } cases[] = {
      {"third payload, disk full",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("dsound.dll"), disk_full_error()); },
       "The file could not be written: " + path_to_utf8(at("System\\dsound.bs<tag>.bs-tmp")) + ": the disk is full."},
      {"rename of the second",
       [](FaultyFileOps& f) { f.fail(Op::rename, FaultyFileOps::named("dinput8.dll"), access_denied_error()); },
       "The file could not be put in place: " + path_to_utf8(at("System\\dinput8.dll")) +
           ": access denied. Close programs that use the game folder and check its permissions."},
      {"backup reads back different",
       [](FaultyFileOps& f) { f.corrupt_reads(FaultyFileOps::temp_of("dsound.dll", "backup")); },
       "The backup of dsound.dll does not match the file. Nothing was changed."},
      {"backup copy fails",
       [](FaultyFileOps& f) { f.fail(Op::copy, FaultyFileOps::temp_of("dsound.dll", "backup"), disk_full_error()); },
       "The existing file could not be backed up: " + path_to_utf8(at("System\\dsound.dll")) + ": the disk is full."},
      {"temporary file of the fourth payload",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("dsoal-aldrv.dll"), disk_full_error()); },
       "The file could not be written: " + path_to_utf8(at("System\\dsoal-aldrv.bs<tag>.bs-tmp")) +
           ": the disk is full."},
      // Another program holds the original (as a loaded DLL is held): it cannot be replaced, and
      // the backup this run made of it goes again, since the original still stands.
      {"the original is held by another program",
       [](FaultyFileOps& f) {
         f.fail(Op::rename, FaultyFileOps::in_folder("System", "dsound.dll"), access_denied_error());
       },
       "The file could not be put in place: " + path_to_utf8(at("System\\dsound.dll")) +
           ": access denied. Close programs that use the game folder and check its permissions."},
      {"the manifest cannot be written",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::temp_of("install.ini"), disk_full_error()); },
       "The install manifest could not be written to " + path_to_utf8(at("System\\BriscaSpindle\\install.ini")) +
           ": the disk is full."},
      {"too little free space", [](FaultyFileOps& f) { f.set_free_space(5'000'000); },
       "Not enough free disk space for the spindle: 20 MB are needed, 4 MB are free on that drive."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put("System\\d3d9.dll", "the game's d3d9");
    put("System\\dsound.dll", "the game's dsound");
    const auto before = snapshot(root_);
    FaultyFileOps ops;
    c.arm(ops);
    const auto result = install_spindle_files(game(), files_, ops);
    ASSERT_FALSE(result);
    EXPECT_EQ(spindel_test::masked_temp_names(*result.error()), c.want);
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

// A step of the roll-back that fails too (the original cannot go back over the spindle's file,
// which another program now holds) is noticed: the manifest keeps exactly that file's entry, so
// that what stands in the game is what the manifest says, and the uninstall finishes the work.
TEST_F(Install, TheRollBackKeepsListedWhatItCouldNotUndo) {
  put("System\\d3d9.dll", "the game's d3d9");
  put("System\\dsound.dll", "the game's dsound");
  const auto before = snapshot(root_);
  FaultyFileOps ops;
  ops.fail(Op::write, FaultyFileOps::temp_of("dsoal-aldrv.dll"), disk_full_error());
  // The first rename onto dsound.dll is the install's own; the second, the roll-back's, fails.
  ops.fail(Op::rename, FaultyFileOps::in_folder("System", "dsound.dll"), access_denied_error(), 2);
  const auto result = install_spindle_files(game(), files_, ops);
  ASSERT_FALSE(result);
  EXPECT_EQ(spindel_test::masked_temp_names(*result.error()),
            "The file could not be written: " + path_to_utf8(at("System\\dsoal-aldrv.bs<tag>.bs-tmp")) +
                ": the disk is full.");
  EXPECT_EQ(text("System\\d3d9.dll"), "the game's d3d9");
  EXPECT_FALSE(has("System\\dinput8.dll"));
  EXPECT_EQ(text("System\\dsound.dll"), payload(2));
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
  const auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->files, (std::vector<ManifestFile>{{"System\\dsound.dll", FileOrigin::replaced, digest(2)}}));
  EXPECT_EQ(manifest->originals,
            (std::vector<OriginalDigest>{{"System\\dsound.dll", digest_of_original("System\\dsound.dll", "the game's dsound")}}));

  UninstallOptions options;
  options.keep_settings = true;
  const auto notes = remove(options);
  ASSERT_TRUE(notes) << notes.error().value_or("running");
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// Files of the user's beside the targets that carry the old temporary names are neither written
// into nor deleted, by an install, a failed one or the uninstall; temporary files of the tool's
// own pattern that a run cut short left are cleared by the next install.
TEST_F(Install, OnlyTemporaryFilesOfItsOwnAreEverRemoved) {
  put("System\\dsound.dll", "the game's dsound");
  const char* users[] = {"System\\d3d9.bs-tmp", "System\\dsound.bs-tmp", "System\\d3d9.bs1234.bs-tmp",
                         "System\\d3d9.bsABCDEF12.bs-tmp", "System\\d3d9.dll.bs0badc0de.bs-tmp"};
  for (const char* rel : users) put(rel, "the user's own file");
  const auto before = snapshot(root_);
  FaultyFileOps failing;
  failing.fail(Op::write, FaultyFileOps::temp_of("dsoal-aldrv.dll"), disk_full_error());
  ASSERT_FALSE(install_spindle_files(game(), files_, failing));
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");

  put("System\\d3d9.bs0badc0de.bs-tmp", "half of a file");
  put("System\\BriscaSpindle\\install.bs00000001.bs-tmp", "half of a manifest");
  put("System\\BriscaSpindle\\backup\\dsound.bsfeedf00d.bs-tmp", "half of a backup");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  EXPECT_FALSE(has("System\\d3d9.bs0badc0de.bs-tmp"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\install.bs00000001.bs-tmp"));
  EXPECT_FALSE(has("System\\BriscaSpindle\\backup\\dsound.bsfeedf00d.bs-tmp"));
  for (const char* rel : users) EXPECT_EQ(text(rel), "the user's own file") << rel;

  UninstallOptions options;
  options.keep_settings = true;
  ASSERT_TRUE(remove(options));
  EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
}

// The install writes nothing into a game folder whose path leaves no room for one of its paths:
// it says which path would be too long and how short the folder's must be. At the limit it
// installs, and the verification and the removal, which hold the manifest to the same limit,
// agree with it.
TEST_F(Install, AGameFolderTooLongForWindowsIsRefusedBeforeAnythingIsWritten) {
  // The longest path of an install: the temporary file of a backup of the plugin.
  const std::string longest_tail = "/System/BriscaSpindle/backup/BriscaSpindle.bs00000000.bs-tmp";
  const std::size_t fitting = kMaxPathLength - longest_tail.size();
  // The length the refusal names lets the content a build writes fit as well: the weapons'
  // package under its temporary name in the staging folder is the longest path of all.
  const std::size_t every_step =
      kMaxPathLength - std::string_view("/System/BriscaSpindle/content.bs-new/Data/StaticMeshes/Ingredients_Obj.bs-tmp").size();
  const std::size_t base = path_to_utf8(temp_.path()).size() + 1;
  ASSERT_LT(base + 10, fitting);
  for (const std::size_t length : {fitting, fitting + 1, std::size_t{238}}) {
    SCOPED_TRACE(length);
    testkit::TempDir holder;
    const std::size_t holder_length = path_to_utf8(holder.path()).size() + 1;
    root_ = testkit::make_game_folder(holder.path() / std::string(length - holder_length, 'g'));
    ASSERT_EQ(game().size(), length);
    put("System\\dsound.dll", "the game's dsound");
    const auto before = snapshot(root_);
    const auto result = install_spindle_files(game(), files_);
    if (length == fitting) {
      ASSERT_TRUE(result) << result.error().value_or("running");
      const auto verified = verify_installation(root_, default_status_services());
      ASSERT_TRUE(verified);
      EXPECT_TRUE(verified->ok) << testing::PrintToString(verified->lines);
      UninstallOptions options;
      options.keep_settings = true;
      ASSERT_TRUE(remove(options));
      EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
      continue;
    }
    ASSERT_FALSE(result);
    const std::string longest = path_to_utf8(at("System\\BriscaSpindle\\backup\\BriscaSpindle.bs00000000.bs-tmp"));
    EXPECT_EQ(result.error(),
              fmt::format("The path of the game folder {} is too long for the spindle: the install would write {}, "
                          "which has {} characters, and Windows allows no more than 259 for a path. Nothing was "
                          "changed. Move the game to a folder whose path has at most {} characters (this one has {}), "
                          "then install again.",
                          game(), longest, longest.size(), every_step, length));
    EXPECT_EQ(snapshot_diff(before, snapshot(root_)), "");
  }
}

TEST_F(Install, AFailedRenameKeepsTheEarlierSpindleFile) {
  ASSERT_TRUE(install_spindle_files(game(), files_));
  const auto before = snapshot(root_);
  set_payloads("newer ");
  FaultyFileOps ops;
  ops.fail(Op::rename, FaultyFileOps::named("d3d9.dll"), disk_full_error());
  ASSERT_FALSE(install_spindle_files(game(), files_, ops));
  EXPECT_EQ(snapshot(root_), before);  // the earlier d3d9.dll is still there, unchanged
  EXPECT_EQ(text("System\\d3d9.dll"), "spindle d3d9.dll");
}

TEST_F(Install, AFailureWhileUndoingAStaleEntryRollsBackTheWrittenFiles) {
  put("System\\dsound.dll", "the game's dsound");
  ASSERT_TRUE(install_spindle_files(game(), files_));
  add_enhanced(true);
  FaultyFileOps ops;
  ops.fail(Op::rename, FaultyFileOps::named("dsound.dll"), access_denied_error());
  const auto result = install_spindle_files(game(), files_, ops);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The original file could not be put back: " + path_to_utf8(at("System\\dsound.dll")) +
                                ": access denied. Close programs that use the game folder and check its permissions.");
  EXPECT_FALSE(has("System\\plugins\\BriscaSpindle.asi"));  // created by this run, removed again
  EXPECT_EQ(text("System\\dsound.dll"), payload(2));
}

// A file with the bytes of one of the spindle's own images is the spindle's, left by a run whose
// manifest is gone: it is never backed up as an original, so the uninstall never brings it back.
TEST_F(Install, ASpindleImageIsNeverTakenForAnOriginal) {
  put("System\\d3d9.dll", payload(0));
  put("System\\dsound.dll", "the game's dsound");
  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(manifest->files[0], (ManifestFile{"System\\d3d9.dll", FileOrigin::created, digest(0)}));
  EXPECT_FALSE(has("System\\BriscaSpindle\\backup\\d3d9.dll"));
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
}

// Out of memory (or any other exception) half way: the install rolls back before it passes the
// exception on, so the caller can answer with a failure over an unchanged game.
TEST_F(Install, AnExceptionRollsBackBeforeItIsPassedOn) {
  put("System\\d3d9.dll", "the game's d3d9");
  put("System\\dsound.dll", "the game's dsound");
  const auto before = snapshot(root_);
  FaultyFileOps ops;
  ops.run_out_of_memory(Op::write, FaultyFileOps::temp_of("dsound.dll", "System"));
  EXPECT_THROW((void)install_spindle_files(game(), files_, ops), std::bad_alloc);
  EXPECT_EQ(snapshot(root_), before);
}

TEST(FreeSpace, MegabytesRoundedUpAndDown) {
  FaultyFileOps ops;
  const struct {
    std::optional<std::uint64_t> free;
    std::uint64_t needed;
    std::optional<std::string> error;
  } cases[] = {
      {5'000'000, 20'144'128, "Not enough free disk space for the spindle: 20 MB are needed, 4 MB are free on that drive."},
      {20'144'128, 20'144'128, std::nullopt},
      {std::nullopt, 20'144'128, std::nullopt},  // an unanswered query never blocks
      {0, 1, "Not enough free disk space for the spindle: 1 MB are needed, 0 MB are free on that drive."},
      {1'048'575, 1'048'577, "Not enough free disk space for the spindle: 2 MB are needed, 0 MB are free on that drive."},
  };
  for (const auto& c : cases) {
    ops.set_free_space(c.free);
    const auto got = check_free_space(".", c.needed, "for the spindle", ops);
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), *c.error);
    } else {
      EXPECT_TRUE(got);
    }
  }
}

TEST(Folders, ChainRecordsEachCreatedLevelAndEmptyOnesGoDeepestFirst) {
  testkit::TempDir temp;
  const auto root = temp.path();
  std::filesystem::create_directories(root / "System");
  std::vector<std::string> created = {"System\\BriscaSpindle"};
  ASSERT_TRUE(create_dir_chain(root, root / "System" / "BriscaSpindle" / "a" / "b", created));
  EXPECT_EQ(created, (std::vector<std::string>{"System\\BriscaSpindle", "System\\BriscaSpindle\\a",
                                               "System\\BriscaSpindle\\a\\b"}));
  testkit::write_text(root / "System" / "keep" / "file.txt", "x");
  remove_empty_dirs(root, {"System\\keep", "System\\BriscaSpindle", "System\\BriscaSpindle\\a",
                           "System\\BriscaSpindle\\a\\b", "System\\missing", "..\\outside", "System"});
  EXPECT_FALSE(std::filesystem::exists(root / "System" / "BriscaSpindle"));
  EXPECT_TRUE(std::filesystem::exists(root / "System" / "keep" / "file.txt"));

  // A failure at the third level takes the two made before it away again: no empty folders stay.
  FaultyFileOps ops;
  ops.fail(Op::create_directory, FaultyFileOps::named("z"), access_denied_error());
  std::vector<std::string> none;
  const auto failed = create_dir_chain(root, root / "System" / "x" / "y" / "z", none, ops);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "The folder could not be created: " + path_to_utf8(root / "System" / "x" / "y" / "z") +
                                ": access denied. Close programs that use the game folder and check its permissions.");
  EXPECT_FALSE(std::filesystem::exists(root / "System" / "x"));
  EXPECT_TRUE(none.empty());

  // A path Windows cannot open, and a file at one of the levels, fail before anything is made.
  const auto deep = root / "System" / "x" / std::string(260, 'a');
  EXPECT_EQ(create_dir_chain(root, deep, none).error(),
            "The folder could not be created: " + path_to_utf8(deep) + ": the path is longer than Windows allows.");
  testkit::write_text(root / "System" / "file", "x");
  EXPECT_EQ(create_dir_chain(root, root / "System" / "file" / "sub", none).error(),
            "The folder could not be created: " + path_to_utf8(root / "System" / "file") +
                ": a file of that name is in the way. The tool never makes a file there: move it out of the game "
                "folder (look at it first, it may be yours), then run --install again.");
  EXPECT_FALSE(std::filesystem::exists(root / "System" / "x"));
  EXPECT_TRUE(none.empty());
}

TEST(LoaderModeText, Names) {
  EXPECT_EQ(loader_mode_text(LoaderMode::none), "none");
  EXPECT_EQ(loader_mode_text(LoaderMode::beside), "beside");
  EXPECT_EQ(loader_mode_text(LoaderMode::displaced), "displaced");
  EXPECT_EQ(loader_mode_text(LoaderMode::overwritten), "overwritten");
  EXPECT_EQ(loader_mode_text(LoaderMode::removed), "removed");
}

}  // namespace
}  // namespace bs
