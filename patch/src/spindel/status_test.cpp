#include "spindel/status.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/game_folder.h"
#include "spindel/game_paths.h"
#include "sha256/sha256.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
using testkit::game_path;
using Lines = std::vector<std::string>;

const std::string kLayout = "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\hud.mgm";
const std::string kSheet = "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\alarm.dds";

// The verification's line for the fake read-back below, which counts the files and one DDS file.
std::string read_back(std::size_t files) {
  if (files == 0) return "content: none installed";
  // The manifests below list their content as an earlier version wrote them, without digests.
  return fmt::format(
      "content read back: {} file(s) present, 1 DDS file(s) readable (each file read in its format; {} of them "
      "listed by a manifest of an earlier version, which recorded no digest, so their bytes are not compared)",
      files, files);
}

class StatusTest : public testing::Test {
 protected:
  StatusTest() : root_(testkit::make_game_folder(dir_.path() / "SCCT")) {
    services_.detect_enhanced = [this](const fs::path&) -> std::optional<EnhancedFacts> {
      if (!enhanced_) return std::nullopt;
      return EnhancedFacts{true};
    };
    services_.detect_enhanced_version = [this](const fs::path&) -> std::optional<EnhancedVersionFact> {
      if (!enhanced_) return std::nullopt;
      return EnhancedVersionFact{"other", "1.1"};
    };
    services_.list_leftovers = [this](const fs::path& system) {
      EXPECT_EQ(system, root_ / "System");
      return leftovers_;
    };
    services_.detect_loader_mode = [](const fs::path&, const std::optional<InstallManifest>& manifest) {
      return static_cast<std::uint8_t>(manifest ? 1 : 0);
    };
    services_.check_loose_files = [this](const fs::path& content, std::span<const std::string> names,
                                         std::span<const LooseFile> files)
        -> std::expected<LooseCheckTotals, std::string> {
      EXPECT_EQ(content, content_folder(root_));
      checked_names_.assign(names.begin(), names.end());
      EXPECT_EQ(files.size(), names.size());
      return LooseCheckTotals{names.size(), 0, 0, 1};
    };
  }

  // An installed game: a replaced d3d9.dll with its backup, a created dsound.dll, and two
  // content files of which one is a layout copy.
  void install() {
    testkit::write_text(game_path(root_, "System\\d3d9.dll"), "spindle d3d9");
    testkit::write_text(game_path(backup_folder(root_), "d3d9.dll"), "original d3d9");
    testkit::write_text(game_path(root_, "System\\dsound.dll"), "spindle dsound");
    testkit::write_text(game_path(root_, kLayout), "<FILE>alarm.dds</FILE><REGION>0 0 512 512</REGION>end");
    testkit::write_text(game_path(root_, kSheet), "DDS sheet");
    InstallManifest manifest;
    manifest.version = "2.01";
    manifest.files = {{"System\\d3d9.dll", FileOrigin::replaced, sha256_hex(testkit::bytes_of("spindle d3d9"))},
                      {"System\\dsound.dll", FileOrigin::created, sha256_hex(testkit::bytes_of("spindle dsound"))}};
    manifest.content = {kLayout, kSheet};
    ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  }

  void enhanced_layout(std::string_view text) {
    enhanced_ = true;
    testkit::write_text(game_path(root_, "System\\Enhanced\\Data\\Magma\\DataPC\\hud.mgm"), text);
  }

  testkit::TempDir dir_{"status"};
  fs::path root_;
  StatusServices services_;
  bool enhanced_ = false;
  Lines leftovers_;
  Lines checked_names_;
};

TEST_F(StatusTest, AGameWithoutManifest) {
  leftovers_ = {"paket.bak"};
  const auto status = gather_install_status(root_ / "System", services_);
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->root, root_);
  EXPECT_EQ(status->installed_version, std::nullopt);
  EXPECT_TRUE(status->content.empty());
  EXPECT_EQ(status->legacy, Lines{"paket.bak"});
  EXPECT_EQ(status->loader_mode, 0);
  EXPECT_FALSE(status->running);
  EXPECT_FALSE(status->umd_extracted);

  const auto verified = verify_installation(root_, services_);
  ASSERT_TRUE(verified.has_value());
  EXPECT_FALSE(verified->ok);
  EXPECT_EQ(verified->lines, Lines{"not installed (no install manifest)"});

  EXPECT_EQ(gather_install_status(dir_.path(), services_).error(), not_a_game_folder_message(dir_.path()));
  EXPECT_EQ(verify_installation(dir_.path(), services_).error(), not_a_game_folder_message(dir_.path()));
}

TEST_F(StatusTest, AnInstalledGame) {
  install();
  fs::create_directories(root_ / "System" / "dinput8.dll");  // a folder is not a DLL
  enhanced_layout("<FILE>alarm.dds</FILE><REGION>0 0 256 256</REGION>end");
  leftovers_ = {"scct-torvel.txt", "paket.bak"};

  const auto status = gather_install_status(root_, services_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->dlls, (std::vector<std::pair<std::string, bool>>{
                              {"d3d9.dll", true}, {"dinput8.dll", false}, {"dsound.dll", true}, {"dsoal-aldrv.dll", false}}));
  EXPECT_EQ(status->content, (Lines{kLayout, kSheet}));
  EXPECT_EQ(status->installed_version, "2.01");
  EXPECT_EQ(status->enhanced_version, (EnhancedVersionFact{"other", "1.1"}));
  EXPECT_TRUE(status->umd_extracted);
  EXPECT_FALSE(status->hud_layouts_stale);
  EXPECT_EQ(status->loader_mode, 1);

  const auto verified = verify_installation(root_, services_);
  ASSERT_TRUE(verified.has_value());
  EXPECT_TRUE(verified->ok);  // leftovers of the older tool do not change the verdict
  EXPECT_EQ(verified->lines, (Lines{"installed version 2.01", "System\\d3d9.dll: ok, original kept in backup",
                                    "System\\dsound.dll: ok", read_back(2),
                                    "Data\\Magma\\DataPC\\hud.mgm: fits Enhanced SCCT's layout",
                                    "older SCCT Lanthorn install present: scct-torvel.txt, paket.bak"}));
  EXPECT_EQ(checked_names_, (Lines{"Data\\Magma\\DataPC\\hud.mgm", "Data\\Magma\\DataPC\\alarm.dds"}));
}

TEST_F(StatusTest, AHalfRemovedGame) {
  install();
  fs::remove(game_path(root_, "System\\d3d9.dll"));
  fs::remove(game_path(root_, kSheet));
  enhanced_ = true;  // without its own copy of the layout

  // The status counts the content that stands (a removal stopped part way keeps listing the rest).
  const auto status = gather_install_status(root_, services_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->content, Lines{kLayout});

  const auto verified = verify_installation(root_, services_);
  ASSERT_TRUE(verified.has_value());
  EXPECT_FALSE(verified->ok);
  EXPECT_EQ(verified->lines, (Lines{"installed version 2.01", "System\\d3d9.dll: MISSING, original kept in backup",
                                    "System\\dsound.dll: ok", kSheet + ": MISSING", read_back(1),
                                    "Data\\Magma\\DataPC\\hud.mgm: Enhanced SCCT has no such layout, the copy is not used"}));
}

TEST_F(StatusTest, ATamperedGame) {
  install();
  testkit::write_text(game_path(root_, "System\\dsound.dll"), "changed by someone");
  fs::remove(game_path(backup_folder(root_), "d3d9.dll"));
  enhanced_layout("<FILE>alarm.dds</FILE><REGION>0 0 256 256</REGION>new end");
  // An entry pointing out of the game folder is never read.
  InstallManifest manifest = read_install_manifest(root_).value();
  manifest.version.clear();
  manifest.files.push_back({"..\\outside.dll", FileOrigin::created, ""});
  ASSERT_TRUE(write_install_manifest(manifest, root_).has_value());
  services_.check_loose_files = [](const fs::path&, std::span<const std::string>,
                                   std::span<const LooseFile>) -> std::expected<LooseCheckTotals, std::string> {
    return std::unexpected(std::string("alarm.dds does not read as a DDS picture (detail: keine DDS-Datei)"));
  };

  const auto status = gather_install_status(root_, services_);
  EXPECT_TRUE(status->hud_layouts_stale);
  EXPECT_EQ(status->installed_version, std::nullopt);

  const auto verified = verify_installation(root_, services_);
  ASSERT_TRUE(verified.has_value());
  EXPECT_FALSE(verified->ok);
  ASSERT_EQ(verified->lines.size(), 6u);
  EXPECT_EQ(verified->lines[0], "installed version ");
  EXPECT_EQ(verified->lines[1], "System\\d3d9.dll: ok, BACKUP MISSING");
  EXPECT_EQ(verified->lines[2], "System\\dsound.dll: CHANGED");
  EXPECT_TRUE(verified->lines[3].starts_with("..\\outside.dll: ")) << verified->lines[3];
  // The reader's own words come out in English.
  EXPECT_EQ(verified->lines[4], "content: alarm.dds does not read as a DDS picture (detail: it is not a DDS picture). "
                                "Install again to rebuild the content.");
  EXPECT_EQ(verified->lines[5],
            "Data\\Magma\\DataPC\\hud.mgm: Enhanced SCCT's layout CHANGED since the install; its own HUD is shown "
            "until the selection is applied again");
}

// A game moved to a longer path after the install: each entry that no longer fits has one line,
// the content is counted as the manifest lists it, and the last line says what to do.
TEST_F(StatusTest, AGameMovedToALongerPath) {
  install();
  const std::size_t own = path_length(dir_.path()) + 1;
  ASSERT_LT(own, 200u);
  const fs::path moved = dir_.path() / std::string(230 - own, 'm');
  fs::rename(root_, moved);
  root_ = moved;

  const auto verified = verify_installation(root_, services_);
  ASSERT_TRUE(verified.has_value());
  EXPECT_FALSE(verified->ok);
  // The length that lets every next step finish: the content a build writes as well, whose
  // longest path is the weapons' package under its temporary name in the staging folder.
  const std::size_t fitting =
      kMaxPathLength - 1 - std::string_view("System\\BriscaSpindle\\content.bs-new\\Data\\StaticMeshes\\Ingredients_Obj.bs-tmp").size();
  EXPECT_EQ(verified->lines,
            (Lines{"installed version 2.01", "System\\d3d9.dll: ok, original kept in backup", "System\\dsound.dll: ok",
                   kLayout + ": longer than Windows allows for a path, left alone",
                   kSheet + ": longer than Windows allows for a path, left alone",
                   "content: 2 file(s) listed in the manifest, none read back",
                   fmt::format("The game folder's path is too long for 2 of the files the install wrote, so they were "
                               "not checked; the game was moved to a longer path since the install. Move it to a "
                               "folder whose path has at most {} characters (this one has 230), then run --verify "
                               "again.",
                               fitting)}));

  // The status does not call the content none: it names what it cannot read, and the same length.
  const auto status = gather_install_status(root_, services_);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->installed_version, "2.01");
  EXPECT_TRUE(status->content.empty());
  EXPECT_EQ(status->content_out_of_reach, (Lines{kLayout, kSheet}));
  EXPECT_EQ(status->notes,
            (Lines{fmt::format("2 content file(s) the install manifest lists (such as {}) cannot be read: the game "
                               "folder's path is too long for them, as the game was moved to a longer path since the "
                               "install. Move the game to a folder whose path has at most {} characters (this one has "
                               "230); --verify and --uninstall refuse until then.",
                               kLayout, fitting)}));
}

// Content the manifest lists is the tool's, also where the container no longer has an entry of
// its name (the container was replaced by another version since the build): the status does not
// call it the user's, while a file of such a name that no manifest lists still is.
TEST_F(StatusTest, ListedContentIsNeverTheUsers) {
  install();
  const std::string gone_entry = "System\\BriscaSpindle\\content\\Data\\Maps\\gone_since.unr";
  testkit::write_text(game_path(root_, gone_entry), "built for the earlier container");
  auto manifest = read_install_manifest(root_);
  ASSERT_TRUE(manifest);
  manifest->content.push_back(gone_entry);
  ASSERT_TRUE(write_install_manifest(*manifest, root_).has_value());
  const auto listed = gather_install_status(root_, services_);
  ASSERT_TRUE(listed.has_value());
  for (const std::string& note : listed->notes) EXPECT_EQ(note.find("yours"), std::string::npos) << note;

  const std::string unlisted = "System\\BriscaSpindle\\content\\Data\\Maps\\mine.unr";
  testkit::write_text(game_path(root_, unlisted), "the user's map");
  const auto with_users = gather_install_status(root_, services_);
  ASSERT_TRUE(with_users.has_value());
  ASSERT_EQ(with_users->notes.size(), 1u);
  EXPECT_NE(with_users->notes[0].find("(they are yours, or another program's): " + unlisted + "."), std::string::npos)
      << with_users->notes[0];
}

}  // namespace
}  // namespace bs
