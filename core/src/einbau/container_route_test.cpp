#include "einbau/container_route.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "einbau/game_running.h"
#include "hudbackup/hud_backup.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "testkit/content_game.h"
#include "testkit/failing_file_ops.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "testkit/text_match.h"
#include "text/utf8.h"
#include "umd/umd_archive.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;
using tk::Bytes;
using Lines = std::vector<std::string>;

// The entry's bytes as the container holds them now.
Bytes entry_bytes(const fs::path& container, std::string_view name) {
  const UmdArchive archive = read_umd_directory(container).value();
  const auto found = std::ranges::find(archive.entries, name, &UmdEntry::name);
  EXPECT_NE(found, archive.entries.end()) << name;
  return read_umd_entry(archive, *found).value();
}

bool has_line(const Lines& report, std::string_view line) { return std::ranges::find(report, line) != report.end(); }

class ContainerRoute : public testing::Test {
 protected:
  ContainerRoute() {
    game_ = tk::content_build_game(tk::make_game_folder(dir_.path() / "SCCT", tk::content_game_files()));
    original_ = tk::read_file(game_.container);
    // A rebuilt pistol, the HUD sheet, the mission picture and the loading picture.
    options_.pistol_variant = 2;
    options_.context.pistol_sides = 36;
    options_.context.bracket_segments = 64;
    options_.context.hud_pictures = tk::content_hud_pictures();
    options_.context.hud_soft = 1;
    options_.context.map_pictures = tk::content_map_pictures();
    options_.context.loading_pictures = tk::content_map_pictures();
  }

  fs::path system(std::string_view name) const { return game_.system / name; }

  tk::TempDir dir_{"container-route"};
  BuildGame game_;
  Bytes original_;
  BuildOptions options_;
};

// The container route writes into the container exactly what the loose-file route writes as
// loose files, after backing up what it replaces; a second build first restores the backups, so
// they keep the delivered bytes; the undo gives the original container back, byte for byte.
TEST_F(ContainerRoute, ABuildRewritesTheContainerAndTheUndoRestoresIt) {
  // The same build into a staging folder of a second copy of the game.
  BuildGame staged = tk::content_build_game(tk::make_game_folder(dir_.path() / "Loose", tk::content_game_files()));
  staged = with_staging_folder(staged, staged.system / "content.bs-new");
  const auto loose = einbau_install(staged, options_);
  ASSERT_TRUE(loose) << loose.error();

  const auto built = einbau_install(game_, options_);
  ASSERT_TRUE(built) << built.error();
  EXPECT_TRUE(built->loose_files.empty());
  for (const std::string& name : loose->loose_files) {
    EXPECT_EQ(entry_bytes(game_.container, name), tk::read_file(tk::game_path(*staged.staging, name))) << name;
  }
  const Lines& report = built->report;
  const Bytes obj = tk::content_game_entries().front().bytes;
  EXPECT_TRUE(has_line(report, fmt::format("Originalpaket gesichert: {} ({} B)",
                                           path_to_utf8(system("Ingredients_Obj.usx.original")), obj.size())));
  EXPECT_TRUE(has_line(report, fmt::format("HUD gesichert: {} (2 Blaetter)", path_to_utf8(system("HUD.original")))));
  EXPECT_TRUE(has_line(report, fmt::format("Missionsbilder gesichert: {} (1 Blaetter)", path_to_utf8(system("Maps.original")))));
  EXPECT_TRUE(has_line(report, fmt::format("Ladebilder gesichert: {} (1 Blaetter)", path_to_utf8(system("GenLoadings.original")))));
  EXPECT_TRUE(has_line(report, "Getauscht."));
  EXPECT_TRUE(has_line(report, fmt::format("HUD im Container bestaetigt: {}, {}", tk::kContentHudSheet, tk::kContentHudLayout)));
  EXPECT_TRUE(has_line(report, "Missions- und Ladebilder im Container bestaetigt: 2 Blatt/Blaetter"));
  EXPECT_TRUE(report.back().starts_with(fmt::format("Kontrolle aus dem Container: Paket {} B, ",
                                                    entry_bytes(game_.container, "Data\\StaticMeshes\\Ingredients_Obj.usx").size())))
      << report.back();

  EXPECT_EQ(tk::read_file(system("Ingredients_Obj.usx.original")), obj);
  const auto hud = read_hud_backup(tk::read_file(system("HUD.original"))).value();
  ASSERT_EQ(hud.size(), 2u);
  EXPECT_EQ(hud[0].name, tk::kContentHudSheet);
  EXPECT_EQ(hud[0].data, entry_bytes(dir_.path() / "Loose" / "System" / "dynamic-pc.umd", tk::kContentHudSheet));
  EXPECT_EQ(list_container_leftovers(game_.system),
            (Lines{"scct-torvel.txt", "Ingredients_Obj.usx.original", "HUD.original", "Maps.original", "GenLoadings.original"}));

  // Over the rewritten container: the backups are put back first and written anew from it.
  const Bytes rewritten = tk::read_file(game_.container);
  const auto again = einbau_install(game_, options_);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->report[1], "Frueheren Containerneubau zuruecknehmen\u2026");
  EXPECT_EQ(tk::read_file(system("Ingredients_Obj.usx.original")), obj);
  EXPECT_EQ(tk::read_file(game_.container), rewritten);

  ASSERT_TRUE(undo_container_rebuild(game_, real_file_ops()));
  ASSERT_TRUE(restore_delivery_state(game_, {}, real_file_ops()));
  EXPECT_EQ(tk::read_file(game_.container), original_);
  EXPECT_EQ(list_container_leftovers(game_.system), Lines{});
}

// Every failure before the swap leaves the container as it was: while the game runs (or nobody
// can tell), when a backup cannot be written, when the swap is refused, and for a change that
// no backup could undo.
TEST_F(ContainerRoute, FailuresBeforeTheSwapLeaveTheContainerAsItWas) {
  using Op = tk::FailingFileOps::Op;
  struct Case {
    const char* what;
    std::function<void(BuildGame&, BuildOptions&, tk::FailingFileOps&)> arrange;
    std::string text;  // its beginning when it ends in "..."
  };
  const Case cases[] = {
      {"game running", [](BuildGame& g, BuildOptions&, tk::FailingFileOps&) { g.game_running = [] { return true; }; },
       std::string(kGameRunningMessage)},
      {"no probe", [](BuildGame& g, BuildOptions&, tk::FailingFileOps&) { g.game_running = nullptr; },
       std::string(kGameRunningMessage)},
      {"package backup",
       [](BuildGame&, BuildOptions&, tk::FailingFileOps& f) { f.fail_named(Op::write, "Ingredients_Obj.usx.original"); },
       "Sicherung: ..."},
      {"HUD backup", [](BuildGame&, BuildOptions&, tk::FailingFileOps& f) { f.fail_named(Op::write, "HUD.original"); },
       "HUD-Sicherung: ..."},
      {"mission picture backup",
       [](BuildGame&, BuildOptions&, tk::FailingFileOps& f) { f.fail_named(Op::write, "Maps.original"); },
       "Missionsbilder-Sicherung: ..."},
      {"swap", [](BuildGame&, BuildOptions&, tk::FailingFileOps& f) { f.fail_named(Op::rename, "dynamic-pc.umd"); },
       "Umbenennen: ..."},
      {"a package without a backup",
       [](BuildGame&, BuildOptions& o, tk::FailingFileOps&) {
         const PrebuiltStage stage{"sounds", {tk::make_prebuilt_entry("Town_Snd.uax", std::nullopt,
                                                                      tk::content_sound_package(),
                                                                      tk::content_sound_package(1))}};
         o.context.prebuilt_stages = std::make_shared<const std::vector<AssetItem>>(
             std::vector<AssetItem>{tk::raw_asset("sounds", tk::write_prebuilt_stage(stage))});
       },
       "Keine Sicherung fuer Town_Snd.uax -- der Container bleibt, wie er ist"},
  };
  for (const Case& c : cases) {
    tk::FailingFileOps files;
    BuildGame game = game_;
    game.files = &files;
    BuildOptions options = options_;
    c.arrange(game, options, files);
    const auto built = einbau_install(game, options);
    ASSERT_FALSE(built) << c.what;
    EXPECT_TRUE(tk::text_matches(built.error(), c.text)) << c.what << ": " << built.error();
    EXPECT_EQ(tk::read_file(game_.container), original_) << c.what;
    EXPECT_FALSE(fs::exists(system("scct-torvel.txt"))) << c.what;
    // Backups written before the failure stay for the next run; this one starts clean.
    for (const std::string& name : list_container_leftovers(game_.system)) fs::remove(system(name));
  }
}

// Sam in high detail is checked after the swap: a SamA that does not read as a skeletal mesh
// fails the build, and the rewritten container and Sam's backup stay for the undo.
TEST_F(ContainerRoute, ACheckAfterTheSwapFailsTheBuildAndKeepsTheBackups) {
  BuildOptions options;
  options.context.sam_high_detail = 1;
  const PrebuiltStage stage{"sam-hd", {tk::make_prebuilt_entry("ESam.ukx", std::nullopt, tk::content_sam_package(),
                                                               tk::content_sam_package(1))}};
  options.context.prebuilt_stages = std::make_shared<const std::vector<AssetItem>>(
      std::vector<AssetItem>{tk::raw_asset("sam-hd", tk::write_prebuilt_stage(stage))});
  const auto built = einbau_install(game_, options);
  ASSERT_FALSE(built);
  EXPECT_TRUE(built.error().starts_with("Kontrolle: Format(")) << built.error();
  EXPECT_EQ(entry_bytes(game_.container, "Data\\Animations\\ESam.ukx"), tk::content_sam_package(1));
  EXPECT_EQ(tk::read_file(system("ESam.ukx.original")), tk::content_sam_package());

  ASSERT_TRUE(undo_container_rebuild(game_, real_file_ops()));
  EXPECT_EQ(tk::read_file(game_.container), original_);
}

}  // namespace
}  // namespace bs
