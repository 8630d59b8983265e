// The older tool's traces taken out of a game by the installer with the real undo: through
// remove_lanthorn_install and through --install, on the platform's own file operations (under
// Wine the swap is a MoveFileExW over the old container).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/content_build.h"
#include "spindel/lanthorn_removal.h"
#include "spindel/default_services.h"
#include "spindel/faulty_file_ops.h"
#include "spindel/manifest.h"
#include "testkit/lanthorn_game.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::LanthornTrace;

class LanthornRemoval : public testing::Test {
 protected:
  LanthornRemoval() {
    using T = LanthornTrace;
    game_ = testkit::make_lanthorn_game(dir_.path() / "SCCT",
                                        {T::SamBackup, T::HudBackup, T::LoadingsBackup, T::PatchRecord, T::HiddenEntry,
                                         T::LooseFile, T::StaleRewrite});
  }

  // The real services, with the synthetic game's own container as the known original.
  ContentBuildServices services(FileOps& files = platform_file_ops()) const {
    ContentBuildServices s = default_content_build_services(Selection{}, std::nullopt, files);
    s.original_umd = OriginalUmd{std::nullopt, sha256_hex(game_.original_container)};
    return s;
  }

  fs::path container() const { return game_.root / "System" / "dynamic-pc.umd"; }

  testkit::TempDir dir_{"lanthorn-removal"};
  testkit::LanthornGame game_;
};

const std::string kFound =
    "scct-torvel.txt, ESam.ukx.original, HUD.original, GenLoadings.original, paket.bak, dynamic-pc.umd.neu";

TEST_F(LanthornRemoval, RestoresTheOriginalGameAndASecondRunChangesNothing) {
  EXPECT_EQ(remove_lanthorn_install(game_.root, services()),
            "The older SCCT Lanthorn install was removed (" + kFound + "); dynamic-pc.umd is the original again.");
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");

  EXPECT_EQ(remove_lanthorn_install(game_.root, services()),
            "No older SCCT Lanthorn install was found; there was nothing to restore.");
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");
}

// Patch records are written back only when they give the known original: with another
// original known they stay, and so do the bytes they would have changed.
TEST_F(LanthornRemoval, PatchRecordsThatDoNotGiveTheKnownOriginalStay) {
  ContentBuildServices other = services();
  other.original_umd = OriginalUmd{std::nullopt, std::string(64, '0')};
  const auto removed = remove_lanthorn_install(game_.root, other);
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message,
            "The older install could not be restored: paket.bak: der Container waere danach nicht das bekannte "
            "Original -- nichts zurueckgeschrieben");
  EXPECT_TRUE(fs::exists(game_.root / "System" / "paket.bak"));
  EXPECT_NE(testkit::read_file(container()), game_.original_container);
  // With the right original the next run finishes.
  EXPECT_TRUE(remove_lanthorn_install(game_.root, services()).has_value());
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");
}

// A container that is not the known original after the undo: the traces are gone, the check
// still says so.
TEST_F(LanthornRemoval, AContainerThatIsNotTheKnownOriginalIsReportedAfterTheUndo) {
  const auto game = testkit::make_lanthorn_game(dir_.path() / "Other",
                                                {LanthornTrace::HudBackup, LanthornTrace::LooseFile});
  ContentBuildServices other = services();
  other.original_umd = OriginalUmd{std::nullopt, std::string(64, '0')};
  const auto removed = remove_lanthorn_install(game.root, other);
  ASSERT_FALSE(removed.has_value());
  EXPECT_TRUE(removed.error().message->starts_with("System\\dynamic-pc.umd is not the known original of game version 1.05"));
  EXPECT_EQ(testkit::snapshot_diff(game.restored, testkit::snapshot_tree(game.root)), "");
}

// The swap fails: the game keeps the container it had, and the next run finishes the undo.
TEST_F(LanthornRemoval, AFailedSwapKeepsTheContainerAndTheNextRunFinishes) {
  FaultyFileOps files;
  files.fail(FaultyFileOps::Op::rename, FaultyFileOps::named("dynamic-pc.umd"), access_denied_error());
  const auto removed = remove_lanthorn_install(game_.root, services(files));
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message,
            "The older install could not be restored: Umbenennen: " + os_error_text(access_denied_error()));
  EXPECT_EQ(testkit::read_file(container()), game_.changed_container);

  EXPECT_TRUE(remove_lanthorn_install(game_.root, services()).has_value());
  EXPECT_EQ(testkit::snapshot_diff(game_.restored, testkit::snapshot_tree(game_.root)), "");
}

// A file at the marker's place that is not the older tool's marker is somebody else's: the
// install refuses to undo anything, names the file, and the game stays as it is (the loose
// file too, which such a marker cannot vouch for).
TEST_F(LanthornRemoval, AForeignMarkerChangesNothing) {
  testkit::write_text(game_.root / "System" / "scct-torvel.txt", "my own notes");
  const auto before = testkit::snapshot_tree(game_.root);
  const auto removed = remove_lanthorn_install(game_.root, services());
  ASSERT_FALSE(removed.has_value());
  EXPECT_EQ(removed.error().message,
            path_to_utf8(game_.root / "System" / "scct-torvel.txt") +
                " is not the marker SCCT Lanthorn writes for this game, so it is not taken for a trace of the older "
                "tool. Nothing was changed; move that file away and try again.");
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
}

// A loose file that the spindle's manifest lists with its digest is the spindle's, not a trace.
TEST_F(LanthornRemoval, TheManifestsOwnLooseFileStays) {
  const fs::path loose = game_.root / "Data" / "StaticMeshes" / "Ingredients_Obj.usx";
  InstallManifest manifest;
  manifest.version = "2.01";
  manifest.files = {{"Data\\StaticMeshes\\Ingredients_Obj.usx", FileOrigin::created,
                     sha256_hex(testkit::read_file(loose))}};
  fs::create_directories(game_.root / "System" / "BriscaSpindle");
  ASSERT_TRUE(write_install_manifest(manifest, game_.root).has_value());
  const std::string before = testkit::read_text(loose);

  EXPECT_TRUE(remove_lanthorn_install(game_.root, services()).has_value());
  EXPECT_EQ(testkit::read_text(loose), before);
}

// --install cleans the game first and goes on to install the spindle; a second install finds
// nothing of the older tool.
TEST_F(LanthornRemoval, InstallCleansTheGameAndGoesOn) {
  InstallServices install;
  install.status = default_status_services();
  install.content_build = [this](const Selection&, const std::optional<fs::path>&) { return services(); };
  install.double_agent_exe = [] { return std::optional<fs::path>(); };

  const CommandReply first = cmd_install(path_to_utf8(game_.root), std::nullopt, install);
  EXPECT_EQ(first, (CommandReply{"{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[\"The older SCCT Lanthorn install was "
                                 "removed (" +
                                     kFound + "); dynamic-pc.umd is the original again.\"]}",
                                 kCodeSuccess}));
  EXPECT_TRUE(fs::exists(game_.root / "System" / "d3d9.dll"));
  EXPECT_EQ(testkit::read_file(container()), game_.original_container);

  const auto before = testkit::snapshot_tree(game_.root);
  const CommandReply second = cmd_install(path_to_utf8(game_.root), std::nullopt, install);
  EXPECT_EQ(second, (CommandReply{"{\"ok\":true,\"installiert\":\"2.01\",\"notes\":[]}", kCodeSuccess}));
  EXPECT_EQ(testkit::snapshot_diff(before, testkit::snapshot_tree(game_.root)), "");
}

}  // namespace
}  // namespace bs
