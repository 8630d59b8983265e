// --install and --uninstall of a synthetic game with the real content build: the selection's
// content becomes loose files in the spindle's content folder, and the removal brings every
// file of the game back byte for byte.

#include <gtest/gtest.h>

#include "auswahl/selection_file.h"
#include "loose/loose_check.h"
#include "sha256/sha256.h"
#include "spindel/commands.h"
#include "spindel/default_services.h"
#include "spindel/game_paths.h"
#include "spindel/manifest.h"
#include "spindel/spindel_fixture_test.h"
#include "testkit/content_game.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/files.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;

class ContentInstall : public testing::Test {
 protected:
  ContentInstall() : root_(tk::make_game_folder(dir_.path() / "SCCT", tk::content_game_files())) {
    services_.status = default_status_services();
    services_.double_agent_exe = [] { return std::optional<fs::path>(); };
    services_.content_build = [this](const Selection& selection, const std::optional<fs::path>& da_folder) {
      ContentBuildServices content = default_content_build_services(selection, da_folder);
      // The synthetic container stands in for the known original.
      const fs::path container = root_ / "System" / "dynamic-pc.umd";
      content.original_umd = OriginalUmd{fs::file_size(container), digest_text(*sha256_file(container))};
      content.run_content_build = [this](const GameFolder& game) {
        return run_content_build(game, [this] { return std::expected<BuildOptions, std::string>(options_); });
      };
      return content;
    };
    // The selection only has to ask for content; the options above say what is built.
    Selection selection{};
    selection[kRowHud] = kHudModernized;
    before_ = spindel_test::snapshot(root_);
    EXPECT_TRUE(save_selection(root_, selection));

    options_.rifle_variant = 5;
    options_.pistol_variant = 2;
    options_.context.rifle_sides = 36;
    options_.context.pistol_sides = 36;
    options_.context.bracket_segments = 64;
    options_.context.da_buendel = tk::da_part_bundle(tk::da_weapon_parts());
    options_.context.hud_pictures = tk::content_hud_pictures();
    options_.context.hud_soft = 1;
    options_.context.map_pictures = tk::content_map_pictures();
    options_.context.prebuilt_stages = std::make_shared<const std::vector<AssetItem>>(std::vector<AssetItem>{
        tk::raw_asset("sam", tk::write_prebuilt_stage(PrebuiltStage{
                                 "sam", {tk::make_prebuilt_entry("ESam.ukx", std::nullopt, tk::content_sam_package(),
                                                                 tk::content_sam_package(1))}}))});
  }

  CommandReply install() { return cmd_install(path_to_utf8(root_), std::nullopt, services_); }

  tk::TempDir dir_{"content-install"};
  fs::path root_;
  InstallServices services_;
  BuildOptions options_;
  std::map<std::string, std::string> before_;
};

const std::vector<std::string> kContent = {
    "System\\BriscaSpindle\\content\\Data\\StaticMeshes\\Ingredients_Obj.usx",
    "System\\BriscaSpindle\\content\\Data\\Textures\\Ingredients_Tex.utx",
    "System\\BriscaSpindle\\content\\Data\\Animations\\ESam.ukx",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\hud_PC.mgb",
    "System\\BriscaSpindle\\content\\Data\\Magma\\DataPC\\Textures\\Maps\\map_bank.dds",
};

TEST_F(ContentInstall, InstallBuildsLooseFilesAndUninstallRestoresEveryFile) {
  const CommandReply reply = install();
  ASSERT_EQ(reply.code, kCodeSuccess) << reply.json;
  EXPECT_NE(reply.json.find("\"6 loose content file(s) installed\""), std::string::npos) << reply.json;
  const InstallManifest manifest = read_install_manifest(root_).value();
  EXPECT_EQ(manifest.content, kContent);
  EXPECT_FALSE(fs::exists(staging_folder(root_)));

  // What lies in the content folder reads back as packages with right jump marks and as sheets.
  std::vector<std::string> names;
  std::vector<LooseFile> files;
  const std::string prefix = "System\\BriscaSpindle\\content\\";
  for (const std::string& entry : manifest.content) {
    names.push_back(entry.substr(prefix.size()));
    files.push_back({names.back(), tk::read_file(tk::game_path(root_, entry))});
  }
  const auto checked = check_loose_files(content_folder(root_), names, files);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(checked->front(),
            "Lose Dateien nachgelesen: 6 Dateien bytegleich, 3 Pakete lesbar, 19 Sprungmarken stimmen, 2 DDS lesbar");
  EXPECT_EQ(files[2].bytes, tk::content_sam_package(1));
  // The game's own files stay as they were: only the content folder holds the new ones.
  EXPECT_EQ(tk::read_file(root_ / "Data" / "StaticMeshes" / "Ingredients_Obj.usx"), tk::ingredients_obj_package());
  EXPECT_EQ(tk::read_file(root_ / "System" / "dynamic-pc.umd"), tk::dynamic_pc_umd(tk::content_game_entries()));

  // A second build that fails leaves the content of the first installed.
  options_.context.map_pictures = std::make_shared<const std::vector<AssetItem>>();
  const CommandReply failed = install();
  ASSERT_EQ(failed.code, kCodeSuccess) << failed.json;
  EXPECT_NE(failed.json.find("Content not built: Missionsbilder gewuenscht, aber kein Blatt ersetzt"), std::string::npos)
      << failed.json;
  EXPECT_EQ(read_install_manifest(root_).value().content, kContent);
  for (const std::string& entry : kContent) EXPECT_TRUE(fs::exists(tk::game_path(root_, entry))) << entry;

  const CommandReply removed = cmd_uninstall(path_to_utf8(root_), false);
  ASSERT_EQ(removed.code, kCodeSuccess) << removed.json;
  EXPECT_EQ(spindel_test::snapshot_diff(before_, spindel_test::snapshot(root_)), "");
}

}  // namespace
}  // namespace bs
