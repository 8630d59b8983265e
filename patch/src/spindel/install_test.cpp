#include "spindel/install.h"

#include <gtest/gtest.h>

#include "spindel/faulty_file_ops.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"

namespace bs {
namespace {

using spindel_test::snapshot;
using Op = FaultyFileOps::Op;

class Install : public spindel_test::GameFixture {};

TEST_F(Install, PlainGameGetsFourFilesAndABackupOfItsDsound) {
  put("System\\dsound.dll", "the game's dsound");
  const auto manifest = install_spindle_files(game(), files_);
  ASSERT_TRUE(manifest) << manifest.error().value_or("running");
  EXPECT_EQ(text("System\\d3d9.dll"), payload(0));
  EXPECT_EQ(text("System\\dinput8.dll"), payload(1));
  EXPECT_EQ(text("System\\dsound.dll"), payload(2));
  EXPECT_EQ(text("System\\dsoal-aldrv.dll"), payload(3));
  EXPECT_EQ(text("System\\BriscaSpindle\\backup\\dsound.dll"), "the game's dsound");
  EXPECT_FALSE(has("System\\d3d9.bs-tmp"));

  const InstallManifest want{"2.01",
                             {{"System\\d3d9.dll", FileOrigin::created, digest(0)},
                              {"System\\dinput8.dll", FileOrigin::created, digest(1)},
                              {"System\\dsound.dll", FileOrigin::replaced, digest(2)},
                              {"System\\dsoal-aldrv.dll", FileOrigin::created, digest(3)}},
                             {"System\\BriscaSpindle", "System\\BriscaSpindle\\backup"},
                             {},
                             {},
                             {{"System\\dsound.dll", sha256_hex(testkit::bytes_of("the game's dsound"))}}};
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
       "The folder could not be created: " + backup_dir + ": a file of that name is in the way."},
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
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::named("dsound.bs-tmp"), disk_full_error()); },
       "The file could not be written: " + path_to_utf8(at("System\\dsound.bs-tmp")) + ": the disk is full."},
      {"rename of the second",
       [](FaultyFileOps& f) { f.fail(Op::rename, FaultyFileOps::named("dinput8.dll"), access_denied_error()); },
       "The file could not be put in place: " + path_to_utf8(at("System\\dinput8.dll")) +
           ": access denied. Close programs that use the game folder and check its permissions."},
      {"backup reads back different",
       [](FaultyFileOps& f) { f.corrupt_reads(FaultyFileOps::in_folder("backup", "dsound.bs-tmp")); },
       "The backup of dsound.dll does not match the file. Nothing was changed."},
      {"backup copy fails",
       [](FaultyFileOps& f) { f.fail(Op::copy, FaultyFileOps::in_folder("backup", "dsound.bs-tmp"), disk_full_error()); },
       "The existing file could not be backed up: " + path_to_utf8(at("System\\dsound.dll")) + ": the disk is full."},
      {"temporary file of the fourth payload",
       [](FaultyFileOps& f) { f.fail(Op::write, FaultyFileOps::named("dsoal-aldrv.bs-tmp"), disk_full_error()); },
       "The file could not be written: " + path_to_utf8(at("System\\dsoal-aldrv.bs-tmp")) + ": the disk is full."},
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
    EXPECT_EQ(result.error(), c.want);
    EXPECT_EQ(snapshot(root_), before);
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
  ops.run_out_of_memory(Op::write, FaultyFileOps::in_folder("System", "dsound.bs-tmp"));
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
                ": a file of that name is in the way.");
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
