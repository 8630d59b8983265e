#include "einbau/einbau.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "einbau/build_passes.h"
#include "einbau/game_running.h"
#include "einbau/weapon_build.h"
#include "neuwaffen/hd_rifle_data.h"
#include "neuwaffen/hd_rifle_install.h"
#include "neuwaffen/knife_data.h"
#include "neuwaffen/new_weapons_install.h"
#include "neuwaffen/rifle_source.h"
#include "textur/jump_marks.h"
#include "upkg/package.h"
#include "testkit/content_game.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/esam_kit.h"
#include "testkit/esam_tex_kit.h"
#include "testkit/da_texture_kit.h"
#include "testkit/goggles_sheets_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/mesh_edit.h"
#include "testkit/mesh_package.h"
#include "testkit/new_weapon_data.h"
#include "testkit/pictures.h"
#include "testkit/pistol_models.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/rifle_data_writer.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "testkit/text_match.h"
#include "testkit/weapon_textures.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;
namespace tk = testkit;
using tk::Bytes;
using Lines = std::vector<std::string>;

AssetHandle handle(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

AssetSet asset_set(std::vector<AssetItem> items) {
  return std::make_shared<const std::vector<AssetItem>>(std::move(items));
}

// A stage file of whole-file parts, each turning one version of a package into the next.
AssetItem stage_asset(std::string name, std::vector<PrebuiltEntry> entries) {
  return tk::raw_asset(name, tk::write_prebuilt_stage(PrebuiltStage{name, std::move(entries)}));
}

// The Double Agent bundle: every weapon part, the goggles' model and one rifle sheet picture.
AssetSet da_bundle(bool goggles) {
  std::vector<AssetItem> items = *tk::da_part_bundle(tk::da_weapon_parts());
  items.push_back(tk::png_asset("blatt/FN2000_SAM_Frame_D.png", tk::flat_picture(16, 16, {10, 120, 30, 255})));
  if (goggles) {
    items.push_back({"teil/google_SC4",
                     handle(tk::bundle_part_bytes(tk::da_box_part({0, 0, 0}, {1, 1, 1}, "goggles")))});
  }
  return asset_set(std::move(items));
}

Bytes read_bytes(const fs::path& path) { return tk::read_file(path); }

class ContentBuildDriver : public testing::Test {
 protected:
  ContentBuildDriver() {
    use_game("SCCT", tk::content_game_files());
    options_.context.rifle_sides = 36;
    options_.context.pistol_sides = 36;
    options_.context.bracket_segments = 64;
  }

  // Builds into a game folder of these files from now on.
  void use_game(std::string_view folder, const std::vector<tk::GameFile>& files) {
    game_.root = tk::make_game_folder(dir_.path() / folder, files);
    game_.system = game_.root / "System";
    game_.container = game_.system / "dynamic-pc.umd";
    game_.static_meshes = game_.root / "Data" / "StaticMeshes";
    game_.ingredients_obj = game_.static_meshes / "Ingredients_Obj.usx";
    game_ = with_staging_folder(game_, game_.system / "BriscaSpindle" / "content.bs-new");
    fs::create_directories(*game_.staging);
  }

  ContentBuildResult build() { return einbau_install(game_, options_); }

  fs::path staged(std::string_view entry) const { return tk::game_path(*game_.staging, entry); }

  // Writes the game's container with a texture package that holds the FiveSeven's three sheets;
  // gives its entries.
  std::vector<tk::GameFile> write_container_with_fiveseven_sheets() const {
    std::vector<tk::GameFile> entries = tk::content_game_entries();
    std::vector<tk::KitWeaponTexture> textures;
    for (const char* name : {"FN57_SAM_D", "FN57_SAM_N", "FN57_SAM_S"}) textures.push_back({.name = name, .min_side = 4});
    for (tk::GameFile& entry : entries) {
      if (entry.relative.ends_with("Ingredients_Tex.utx")) entry.bytes = tk::weapon_texture_package(textures);
    }
    tk::write_file(game_.container, tk::dynamic_pc_umd(entries));
    return entries;
  }

  // The two staged weapon packages are exactly what the installer of the new weapons makes of
  // the container's packages (the first two entries), and both pass the package self-check.
  void expect_new_weapons_staged(const std::vector<tk::GameFile>& entries, const NewWeaponInputs& inputs) const {
    const auto expected = install_new_weapons(entries[0].bytes, entries[1].bytes, inputs);
    ASSERT_TRUE(expected) << expected.error();
    EXPECT_EQ(tk::read_file(staged("Data\\StaticMeshes\\Ingredients_Obj.usx")), expected->object_package);
    EXPECT_EQ(tk::read_file(staged("Data\\Textures\\Ingredients_Tex.utx")), expected->texture_package);
    for (const char* package : {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}) {
      EXPECT_EQ(tk::package_check_problems(tk::read_file(staged(package))), "") << package;
    }
  }

  tk::TempDir dir_{"content-driver"};
  BuildGame game_;
  BuildOptions options_;
};

// Only the HUD: Ingredients_Obj.usx is read but stays unchanged, so the loose files are the
// sheet and the layout that names it, and the report ends with the HUD count and the writing.
TEST_F(ContentBuildDriver, OnlyTheHudGivesTheSheetAndItsLayout) {
  options_.context.hud_pictures = tk::content_hud_pictures();
  options_.context.hud_soft = 1;
  options_.context.hud_modern = 1;
  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files, (Lines{std::string(tk::kContentHudSheet), std::string(tk::kContentHudLayout)}));
  const Lines& report = built->report;
  ASSERT_GE(report.size(), 6u);
  EXPECT_EQ(report.front(), "Spiel: " + path_to_utf8(game_.root));
  const std::size_t n = report.size();
  EXPECT_EQ(report[n - 5], "HUD: 1 Blatt/Blaetter ersetzt");  // the layout is no sheet
  EXPECT_TRUE(report[n - 4].starts_with(fmt::format("Lose Datei: {} (", tk::kContentHudSheet))) << report[n - 4];
  EXPECT_TRUE(report[n - 3].starts_with(fmt::format("Lose Datei: {} (", tk::kContentHudLayout))) << report[n - 3];
  EXPECT_EQ(report[n - 2], "Lose Dateien nachgelesen: 2 Dateien bytegleich, 0 Pakete lesbar, 0 Sprungmarken stimmen, 1 DDS lesbar");
  EXPECT_EQ(report.back(), fmt::format("LOSE: {}|{}", tk::kContentHudSheet, tk::kContentHudLayout));
  EXPECT_TRUE(fs::exists(staged(tk::kContentHudSheet)));
  EXPECT_TRUE(fs::exists(staged(tk::kContentHudLayout)));
  EXPECT_FALSE(fs::exists(staged("Data\\StaticMeshes\\Ingredients_Obj.usx")));
}

TEST_F(ContentBuildDriver, EachRefusalAndMissingStepFailsWithItsText) {
  const AssetSet empty = asset_set({});
  Bytes broken_rifle = tk::rifle_data_bytes(tk::kit_rifle_data());
  broken_rifle.resize(broken_rifle.size() / 2);
  struct Case {
    const char* what;
    std::function<void(BuildOptions&, BuildGame&)> choose;
    std::string text;  // the whole text, or its beginning when it ends in "..."
  };
  const Case cases[] = {
      {"nothing", [](BuildOptions&, BuildGame&) {}, "Nichts ausgewaehlt"},
      {"a HUD set that replaces nothing", [&](BuildOptions& o, BuildGame&) { o.context.hud_pictures = empty; },
       "HUD gewuenscht, aber kein Blatt ersetzt -- Buendel oder Liste stimmt nicht"},
      {"mission pictures that replace nothing", [&](BuildOptions& o, BuildGame&) { o.context.map_pictures = empty; },
       "Missionsbilder gewuenscht, aber kein Blatt ersetzt"},
      {"loading pictures that replace nothing",
       [&](BuildOptions& o, BuildGame&) { o.context.loading_pictures = empty; },
       "Ladebilder gewuenscht, aber kein Blatt ersetzt"},
      // The set is present, so the route goes ahead; with no stage nothing changes.
      {"a stage set without stages", [&](BuildOptions& o, BuildGame&) { o.context.prebuilt_stages = empty; },
       "Nichts zu tauschen"},
      {"a stage that does not parse",
       [](BuildOptions& o, BuildGame&) { o.context.prebuilt_stages = asset_set({tk::raw_asset("sam", {1, 2})}); },
       "sam: ..."},
      {"outfits without the bundle", [](BuildOptions& o, BuildGame&) { o.context.outfits = {{0, 4}}; },
       "Der Taucheranzug braucht das eingebettete Buendel"},
      {"outfits with a bundle that lacks their skin",
       [](BuildOptions& o, BuildGame&) {
         o.context.outfits = {{1, 2}};
         o.context.da_buendel = da_bundle(false);
       },
       "haut/SamSwat nicht im Buendel"},
      {"goggles without any Double Agent source", [](BuildOptions& o, BuildGame&) { o.context.da_goggles = 1; },
       "Double Agent braucht da_ordner oder da_daten"},
      {"goggles without their model",
       [](BuildOptions& o, BuildGame&) {
         o.context.da_goggles = 1;
         o.context.da_buendel = da_bundle(false);
       },
       "teil/google_SC4 nicht im Buendel"},
      {"goggles whose model has no lenses",
       [](BuildOptions& o, BuildGame&) {
         o.context.da_goggles = 1;
         o.context.da_buendel = da_bundle(true);
       },
       "google_SC4: Haupt- oder Gluehteil fehlt"},
      {"goggles with Double Agent's objects but no sheets",
       [](BuildOptions& o, BuildGame&) {
         o.context.da_goggles = 1;
         o.context.da_daten = handle(tk::da_part_package({{"google_SC4", tk::goggles_model_part()}}));
       },
       "Die DA-Brillenblaetter brauchen Buendel oder CommonTex"},
      {"damaged knife data", [](BuildOptions& o, BuildGame&) { o.context.knife_asset = handle({1, 2, 3}); },
       std::string(kKnifeDataDamaged)},
      {"a pistol finish that does not exist",
       [](BuildOptions& o, BuildGame&) {
         o.context.pistol_asset = handle(tk::weapon_data_bytes(tk::kit_pistol_data()));
         o.context.pistol_finish = 5;
       },
       "pistol: there is no finish number 5"},
      {"a rifle finish that does not exist",
       [](BuildOptions& o, BuildGame&) {
         o.context.rifle_assets = handle(tk::rifle_data_bytes(tk::kit_rifle_data()));
         o.context.rifle_finish = 9;
       },
       "rifle: there is no finish number 9"},
      {"rifle data cut short", [&](BuildOptions& o, BuildGame&) { o.context.rifle_assets = handle(broken_rifle); },
       "The rifle in high detail could not be read: ..."},
      {"a Double Agent knife without a Double Agent source", [](BuildOptions& o, BuildGame&) { o.da_knife = 1; },
       "Double Agent braucht da_ordner oder da_daten"},
      {"a build that would change the container, without a probe that finds the game not running",
       [&](BuildOptions& o, BuildGame& g) {
         o.context.hud_pictures = tk::content_hud_pictures();
         g.staging.reset();
       },
       std::string(kGameRunningMessage)},
  };
  for (const Case& c : cases) {
    BuildOptions options = options_;
    BuildGame game = game_;
    c.choose(options, game);
    const auto built = einbau_install(game, options);
    ASSERT_FALSE(built) << c.what;
    EXPECT_TRUE(tk::text_matches(built.error(), c.text)) << c.what << ": " << built.error();
  }
  // No failed build left a file behind.
  EXPECT_TRUE(fs::is_empty(*game_.staging));
}

// The older tool's leftovers stop the build before any package is read: a container that is no
// container at all does not get to say so.
TEST_F(ContentBuildDriver, OlderToolLeftoversStopTheBuildFirst) {
  tk::write_file(game_.system / "scct-torvel.txt", tk::bytes_of("Lanthorn"));
  tk::write_file(game_.system / "HUD.original", tk::bytes_of("HUDB"));
  tk::write_file(game_.container, tk::bytes_of("no container"));
  options_.context.hud_pictures = tk::content_hud_pictures();
  EXPECT_EQ(build().error(),
            "An older SCCT Lanthorn install is still in this game (scct-torvel.txt, HUD.original). Restore the "
            "original first.");
  fs::remove(game_.system / "scct-torvel.txt");
  fs::remove(game_.system / "HUD.original");
  EXPECT_TRUE(build().error().starts_with("Kein Epic-Archiv: ")) << build().error();
}

// Sam stages go to ESam.ukx in stage order, whether their target is spelt in other letter case
// or as a path; every other package a stage changes is carried from stage to stage and moves to
// the end of the list with its last change.
TEST_F(ContentBuildDriver, StagesBuildOnEachOtherAndSamStagesGoToSam) {
  const Bytes sound = tk::content_sound_package();
  const Bytes bank = tk::content_sound_package(5);
  options_.context.prebuilt_stages = asset_set({
      stage_asset("sam-hd", {tk::make_prebuilt_entry("esam.ukx", std::nullopt, tk::content_sam_package(),
                                                     tk::content_sam_package(1)),
                             tk::make_prebuilt_entry("Town_Snd.uax", std::nullopt, sound,
                                                     tk::content_sound_package(1)),
                             tk::make_prebuilt_entry("Bank_Snd.uax", std::nullopt, bank,
                                                     tk::content_sound_package(6))}),
      stage_asset("sam-more", {tk::make_prebuilt_entry("Data\\Animations\\ESam.ukx", std::nullopt,
                                                       tk::content_sam_package(1), tk::content_sam_package(2)),
                               tk::make_prebuilt_entry("town_snd.uax", std::nullopt, tk::content_sound_package(1),
                                                       tk::content_sound_package(2))}),
  });
  // A second sound package, so that the order of the list shows.
  std::vector<tk::GameFile> entries = tk::content_game_entries();
  entries.push_back({"Data\\Sounds\\Bank_Snd.uax", bank});
  tk::write_file(game_.container, tk::dynamic_pc_umd(entries));

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files, (Lines{"Data\\Sounds\\Bank_Snd.uax", std::string(tk::kContentSoundPackage),
                                       "Data\\Animations\\ESam.ukx"}));
  EXPECT_EQ(read_bytes(staged("Data\\Animations\\ESam.ukx")), tk::content_sam_package(2));
  EXPECT_EQ(read_bytes(staged(tk::kContentSoundPackage)), tk::content_sound_package(2));
  EXPECT_EQ(read_bytes(staged("Data\\Sounds\\Bank_Snd.uax")), tk::content_sound_package(6));
  EXPECT_EQ(std::ranges::count_if(built->report, [](const std::string& l) { return l.starts_with("Fertigteil "); }),
            5);
}

// A stage that builds on an earlier one is checked against what the earlier one made, for Sam's
// package as for any other, and a refused stage leaves nothing in the staging folder.
TEST_F(ContentBuildDriver, ALaterStageIsCheckedAgainstWhatTheEarlierMade) {
  const Bytes sound = tk::content_sound_package();
  struct Case {
    const char* what;
    PrebuiltEntry later;
    std::string text;
  };
  PrebuiltEntry wrong_result = tk::make_prebuilt_entry("town_snd.uax", std::nullopt, tk::content_sound_package(1),
                                                       tk::content_sound_package(2));
  wrong_result.result_digest[0] ^= 1;
  const Case cases[] = {
      {"Sam's package",
       tk::make_prebuilt_entry("ESam.ukx", std::nullopt, tk::content_sam_package(), tk::content_sam_package(2)),
       "zwei: ESam.ukx is not the game's original any more, the prebuilt data does not fit it."},
      {"another package",
       tk::make_prebuilt_entry("town_snd.uax", std::nullopt, sound, tk::content_sound_package(2)),
       "zwei: town_snd.uax is not the game's original any more, the prebuilt data does not fit it."},
      {"another package's result", wrong_result,
       "zwei: town_snd.uax did not come out as it was built. Nothing was installed."},
  };
  for (const Case& c : cases) {
    options_.context.prebuilt_stages = asset_set({
        stage_asset("eins", {tk::make_prebuilt_entry("esam.ukx", std::nullopt, tk::content_sam_package(),
                                                     tk::content_sam_package(1)),
                             tk::make_prebuilt_entry("Town_Snd.uax", std::nullopt, sound,
                                                     tk::content_sound_package(1))}),
        stage_asset("zwei", {c.later}),
    });
    const auto built = build();
    ASSERT_FALSE(built) << c.what;
    EXPECT_EQ(built.error(), c.text) << c.what;
    EXPECT_TRUE(fs::is_empty(*game_.staging)) << c.what;
  }
}

// A chosen outfit is fitted into Sam's package and its sheets go into Sam's sheet package: both
// become loose files that read back, with the insertion's lines in the report.
TEST_F(ContentBuildDriver, OutfitsAreFittedIntoSamWithTheirSheets) {
  const std::vector<tk::EsamModel> models = tk::esam_models();
  const Bytes sam = tk::esam_package(models);
  const Bytes sheets = tk::esam_tex_for_materials(tk::esam_material_names(models));
  std::vector<tk::GameFile> entries = tk::content_game_entries();
  for (tk::GameFile& entry : entries) {
    if (entry.relative.ends_with("\\ESam.ukx")) entry.bytes = sam;
    if (entry.relative.ends_with("\\ESam_TEX.utx")) entry.bytes = sheets;
  }
  tk::write_file(game_.container, tk::dynamic_pc_umd(entries));
  options_.context.outfits = {{1, 2}};
  options_.context.da_buendel = asset_set(tk::esam_bundle());

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files, (Lines{"Data\\Animations\\ESam.ukx", "Data\\Textures\\ESam_TEX.utx"}));
  const Lines& report = built->report;
  const auto at = [&](std::string_view start) {
    return std::ranges::find_if(report, [&](const std::string& line) { return line.starts_with(start); });
  };
  ASSERT_NE(at("SamB: Taucheranzug SWAT eingesetzt -- "), report.end());
  ASSERT_NE(at("SamSwatDA_D: 1024x1024 DXT1 nach Vorbild SamBBody_D"), report.end());
  ASSERT_NE(at("ESam.ukx: 6 Modelle weiterhin lesbar"), report.end());
  EXPECT_LT(at("SamB: "), at("ESam.ukx: 6 Modelle"));
  EXPECT_NE(at("Lose Dateien nachgelesen: 2 Dateien bytegleich, 2 Pakete lesbar, "), report.end());
  EXPECT_NE(read_bytes(staged("Data\\Animations\\ESam.ukx")), sam);
  EXPECT_NE(read_bytes(staged("Data\\Textures\\ESam_TEX.utx")), sheets);
}

// A Double Agent rifle and a rebuilt pistol are two passes, the second on the first's package;
// the bundle's rifle sheet goes into the texture package; then the pictures. Every kind of loose
// file comes out in its place in the list and reads back.
TEST_F(ContentBuildDriver, WeaponPassesSheetsAndPicturesBecomeLooseFilesInOrder) {
  options_.rifle_variant = 5;
  options_.pistol_variant = 2;
  options_.context.da_buendel = da_bundle(false);
  options_.context.hud_pictures = tk::content_hud_pictures();
  options_.context.hud_soft = 1;
  options_.context.map_pictures = tk::content_map_pictures();
  options_.context.loading_pictures = tk::content_map_pictures();
  options_.context.prebuilt_stages = asset_set({stage_asset(
      "sounds", {tk::make_prebuilt_entry("Town_Snd.uax", std::nullopt, tk::content_sound_package(),
                                         tk::content_sound_package(1))})});

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files,
            (Lines{std::string(tk::kContentSoundPackage), "Data\\StaticMeshes\\Ingredients_Obj.usx",
                   "Data\\Textures\\Ingredients_Tex.utx", std::string(tk::kContentHudSheet),
                   std::string(tk::kContentHudLayout), std::string(tk::kContentMapPicture),
                   std::string(tk::kContentLoadingPicture)}));
  const Lines& report = built->report;
  const auto at = [&](std::string_view line) { return std::ranges::find(report, line) - report.begin(); };
  EXPECT_LT(at("Double Agent: 1 Blaetter aus dem Buendel"), at("HUD: 1 Blatt/Blaetter ersetzt"));
  EXPECT_LT(at("HUD: 1 Blatt/Blaetter ersetzt"), at("Missionsbilder: 1 Blatt/Blaetter ersetzt"));
  EXPECT_LT(at("Missionsbilder: 1 Blatt/Blaetter ersetzt"), at("Ladebilder: 1 Blatt/Blaetter ersetzt"));
  EXPECT_LT(at("Ladebilder: 1 Blatt/Blaetter ersetzt"), static_cast<std::ptrdiff_t>(report.size()));
  EXPECT_EQ(report[report.size() - 2],
            "Lose Dateien nachgelesen: 7 Dateien bytegleich, 2 Pakete lesbar, 19 Sprungmarken stimmen, 3 DDS lesbar");

  // The pistol pass built on the rifle pass's package.
  const tk::GameFile original = tk::content_game_entries().front();
  BuildPasses plan = plan_build_passes(options_);
  ASSERT_EQ(plan.passes.size(), 2u);
  const auto rifle = build_weapons(original.bytes, plan.passes[0]);
  ASSERT_TRUE(rifle) << rifle.error();
  const auto pistol = build_weapons(rifle->package, plan.passes[1]);
  ASSERT_TRUE(pistol) << pistol.error();
  EXPECT_EQ(read_bytes(staged("Data\\StaticMeshes\\Ingredients_Obj.usx")), pistol->package);
  // Both changed packages pass the package self-check.
  for (const char* package : {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}) {
    EXPECT_EQ(tk::package_check_problems(read_bytes(staged(package))), "") << package;
  }
}

// The high-detail pistol and knife go into both weapon packages through the new-weapons step,
// after the weapon sheets, and leave two loose packages that pass the package self-check; the
// staged packages are exactly what the installer of the new weapons makes of the originals.
TEST_F(ContentBuildDriver, TheHighDetailPistolAndKnifeBecomeLoosePackages) {
  std::vector<tk::GameFile> entries = tk::content_game_entries();
  std::vector<tk::KitWeaponTexture> textures;
  for (const char* name : {"FN57_SAM_D", "FN57_SAM_N", "FN57_SAM_S", "Knife_SAM_D", "Knife_SAM_N", "Knife_SAM_S"}) {
    textures.push_back({.name = name, .min_side = 4});
  }
  for (tk::GameFile& entry : entries) {
    if (entry.relative.ends_with("Ingredients_Tex.utx")) entry.bytes = tk::weapon_texture_package(textures);
  }
  tk::write_file(game_.container, tk::dynamic_pc_umd(entries));
  options_.context.pistol_asset = handle(tk::weapon_data_bytes(tk::kit_pistol_data()));
  options_.context.knife_asset = handle(tk::weapon_data_bytes(tk::kit_knife_data()));
  options_.context.knife_finish = 1;

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files,
            (Lines{"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}));
  const auto knife_line = std::ranges::find_if(
      built->report, [](const std::string& line) { return line.starts_with("Neues Messer eingesetzt"); });
  EXPECT_NE(knife_line, built->report.end());
  EXPECT_NE(knife_line->find("stonewash"), std::string::npos) << *knife_line;

  NewWeaponInputs inputs;
  inputs.pistol_data = options_.context.pistol_asset;
  inputs.knife_data = options_.context.knife_asset;
  inputs.knife_finish = 1;
  expect_new_weapons_staged(entries, inputs);
}

// The high-detail rifle end to end: its source made from the data in the chosen finish, its
// slots and sheets installed into the container's packages exactly as the installer of the new
// weapons makes them, and two loose packages that pass the package self-check.
TEST_F(ContentBuildDriver, TheHighDetailRifleBecomesLoosePackages) {
  tk::KitRifleData kit = tk::kit_rifle_data();
  for (auto& sheet : kit.sheets) sheet.size = 256;
  kit.reflex_normal = tk::kit_picture(2, 2, 4, 9);  // the texture atlas takes only powers of two
  const Bytes data = tk::rifle_data_bytes(kit);
  const WeaponSourceHandle rifle = new_rifle_source(data, 1).value();

  std::vector<tk::KitObject> objects;
  for (const std::string_view slot : kRifleSlots) {
    objects.push_back(tk::mesh_object(std::string(slot), tk::kit_square_mesh()));
  }
  std::vector<tk::KitImport> imports;
  for (const std::string_view material : kRifleMaterials) {
    imports.push_back({"Engine", "Shader", std::string(material)});
  }
  std::vector<tk::KitWeaponTexture> textures;
  for (const SheetNameTriple& triple : rifle->sheet_names()) {
    for (const std::string& name : triple) textures.push_back({.name = name, .min_side = 4});
  }
  textures.push_back({.name = "FN2000_SAM_Reflex_D", .min_side = 4});
  textures.push_back({.name = "FN2000_SAM_Reflex_N", .min_side = 4});
  std::vector<tk::GameFile> entries = tk::content_game_entries();
  for (tk::GameFile& entry : entries) {
    if (entry.relative.ends_with("Ingredients_Obj.usx")) {
      entry.bytes = tk::package_with_objects(objects, tk::PackageLayout::Plain, imports);
    }
    if (entry.relative.ends_with("Ingredients_Tex.utx")) entry.bytes = tk::weapon_texture_package(textures);
  }
  tk::write_file(game_.container, tk::dynamic_pc_umd(entries));
  options_.context.rifle_assets = handle(data);
  options_.context.rifle_finish = 1;

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files,
            (Lines{"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}));
  EXPECT_NE(std::ranges::find(built->report, "Gewehr in hohem Detail eingesetzt (20 Blaetter)"), built->report.end());

  NewWeaponInputs inputs;
  inputs.rifle = rifle;
  expect_new_weapons_staged(entries, inputs);
}

// A FiveSeven pass (variant 4) end to end: its parts from the built-in files rebuilt into the
// object package as the weapon pass makes them, its sheets built before the new weapons and
// written through the texture atlas.
TEST_F(ContentBuildDriver, AFiveSevenPassRebuildsThePistolAndWritesItsSheets) {
  std::vector<AssetItem> files = *tk::obj_asset_set(tk::fiveseven_models());
  const char* materials[] = {"FiveSeven", "beamshot", "bullets", "suppressor"};
  for (const char* material : materials) {
    for (const char* map : {"albedo", "normal", "metallic", "roughness"}) {
      files.push_back(
          tk::png_asset(fmt::format("{}_{}.png", material, map), tk::flat_picture(8, 8, {90, 80, 70, 255})));
    }
  }
  files.push_back(tk::png_asset("beamshot_AO.png", tk::flat_picture(8, 8, {200, 0, 0, 255})));
  const std::vector<tk::GameFile> entries = write_container_with_fiveseven_sheets();
  options_.pistol_variant = 4;
  options_.context.fiveseven_files = asset_set(std::move(files));

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files,
            (Lines{"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}));
  const Lines& report = built->report;
  const auto at = [&](std::string_view line) { return std::ranges::find(report, line) - report.begin(); };
  const auto atlas = at("Neuentwurfs-Atlas gebaut: FN57_SAM_D/N/S je 2048x2048");
  EXPECT_LT(atlas, static_cast<std::ptrdiff_t>(report.size()));
  EXPECT_TRUE(std::ranges::any_of(report, [](const std::string& l) { return l.starts_with("FN Five-seveN: "); }));

  // The staged object package is the FiveSeven pass on the container's.
  BuildPasses plan = plan_build_passes(options_);
  ASSERT_EQ(plan.passes.size(), 1u);
  EXPECT_EQ(plan.passes[0].variant, 4);
  const auto pistol = build_weapons(tk::content_game_entries().front().bytes, plan.passes[0]);
  ASSERT_TRUE(pistol) << pistol.error();
  EXPECT_EQ(read_bytes(staged("Data\\StaticMeshes\\Ingredients_Obj.usx")), pistol->package);
  for (const char* package : {"Data\\StaticMeshes\\Ingredients_Obj.usx", "Data\\Textures\\Ingredients_Tex.utx"}) {
    EXPECT_EQ(tk::package_check_problems(read_bytes(staged(package))), "") << package;
  }
}

// The new weapons go in before the weapon texture atlas: with a sheet mode the atlas then
// rewrites the pistol's sheet that the new pistol brought, from the sheet folder's picture.
TEST_F(ContentBuildDriver, TheNewWeaponsGoInBeforeTheWeaponTextureAtlas) {
  const std::vector<tk::GameFile> entries = write_container_with_fiveseven_sheets();
  const fs::path folder = dir_.path() / "sheets";
  tk::write_file(folder / "FN57_SAM_D.png", *tk::png_asset("x", tk::flat_picture(64, 64, {9, 9, 9, 255})).payload);
  options_.context.pistol_asset = handle(tk::weapon_data_bytes(tk::kit_pistol_data()));
  options_.context.weapon_sheet_mode = 1;
  options_.context.sheet_folder = folder;

  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  const Lines& report = built->report;
  const auto last = [&](std::string_view start) {
    const auto found = std::ranges::find_if(report.rbegin(), report.rend(),
                                            [&](const std::string& l) { return l.starts_with(start); });
    return found == report.rend() ? static_cast<std::ptrdiff_t>(report.size()) : report.rend() - found - 1;
  };
  // The pistol's own sheet lines come before its line; the atlas's line for the sheet comes last.
  const auto pistol = last("Neue Standardpistole eingesetzt");
  const auto atlas = last("FN57_SAM_D: ");
  ASSERT_LT(pistol, static_cast<std::ptrdiff_t>(report.size()));
  ASSERT_LT(atlas, static_cast<std::ptrdiff_t>(report.size()));
  EXPECT_LT(pistol, atlas);
  // The atlas rewrites the sheet the new pistol wrote (256 texels a side) from the folder's picture.
  EXPECT_TRUE(report[static_cast<std::size_t>(atlas)].starts_with("FN57_SAM_D: 256x256 -> 64x64 (DXT1, Atlas)"))
      << report[static_cast<std::size_t>(atlas)];

  // The staged texture package is the atlas's work on what the new pistol left.
  NewWeaponInputs inputs;
  inputs.pistol_data = options_.context.pistol_asset;
  const auto installed = install_new_weapons(entries[0].bytes, entries[1].bytes, inputs);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_NE(read_bytes(staged("Data\\Textures\\Ingredients_Tex.utx")), installed->texture_package);
}

// With a sheet mode every weapon sheet of the fixed list that the texture package has is
// written again: from the sheet folder where it holds the picture, else from the texture itself.
TEST_F(ContentBuildDriver, ASheetModeRewritesTheFixedSheetsFromTheFolderOrThePackage) {
  const fs::path folder = dir_.path() / "sheets";
  tk::write_file(folder / "FN57_SAM_D.png", *tk::png_asset("x", tk::flat_picture(64, 64, {9, 9, 9, 255})).payload);
  options_.context.weapon_sheet_mode = 1;
  options_.context.sheet_folder = folder;
  const auto built = build();
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->loose_files, Lines{"Data\\Textures\\Ingredients_Tex.utx"});
  const auto line = [&](std::string_view start) {
    return std::ranges::count_if(built->report, [&](const std::string& l) { return l.starts_with(start); });
  };
  EXPECT_EQ(line("FN57_SAM_D: 32x32 -> 64x64"), 1);
  EXPECT_EQ(line("FN2000_SAM_Frame_D: 16x16 -> 16x16"), 1);
}

// The Double Agent goggles from the bundle and from a Double Agent folder, whose CommonTex.lin
// holds the goggles' packages beside Ingredients_Tex.utx: both Sam models keep their goggles
// and share one set of copies, and the loose ESam_TEX.utx carries them with right jump marks.
TEST_F(ContentBuildDriver, TheDoubleAgentGogglesGoOntoSamsHousingSheet) {
  const auto pictures = tk::kit_goggle_pictures();
  const tk::KitBundlePart model = tk::goggles_model_part();
  std::vector<AssetItem> bundle = tk::goggle_bundle_entries(pictures);
  bundle.push_back({"teil/google_SC4", handle(tk::bundle_part_bytes(model))});

  const fs::path da_folder = dir_.path() / "SCDA";
  tk::LinWriter common;
  common.file(tk::whole_file("..\\Common\\Ingredients_obj.usx",
                             tk::da_part_package({{"google_SC4", model}})));
  tk::write_file(da_folder / "Common.lin", common.build());
  tk::write_file(da_folder / "CommonTex.lin",
                 tk::goggle_common_tex_lin(pictures, tk::da_texture_package({{"Ignored_D", tk::solid_picture(4, 4, 1, 1, 1)}})));

  struct Route {
    const char* what;
    std::function<void(BuildContext&)> choose;
  };
  const Route routes[] = {
      {"bundle", [&](BuildContext& c) { c.da_buendel = asset_set(bundle); }},
      {"folder", [&](BuildContext& c) { c.da_ordner = da_folder; }},
  };
  int round = 0;
  for (const Route& route : routes) {
    use_game(fmt::format("goggles-{}", round++), tk::goggles_content_game_files());
    BuildOptions options = options_;
    options.context.da_goggles = 1;
    route.choose(options.context);
    const auto built = einbau_install(game_, options);
    ASSERT_TRUE(built) << route.what << ": " << built.error();
    const Lines& report = built->report;
    const auto line = [&](std::string_view text) { return std::ranges::count(report, std::string(text)); };
    EXPECT_EQ(line("ESam_Plastic -> ESam_Plastic_D_DAI, ESam_Plastic_N_DAI, ESam_Plastic_S_DAI"), 2) << route.what;

    const Bytes textures = read_bytes(staged("Data\\Textures\\ESam_TEX.utx"));
    const auto package = parse_package(textures);
    ASSERT_TRUE(package) << route.what;
    EXPECT_EQ(std::ranges::count_if(package->exports,
                                    [](const ExportEntry& e) { return e.object_name.ends_with("_DAI"); }),
              3)
        << route.what;
    const auto marks = check_texture_jump_marks(textures);
    ASSERT_TRUE(marks) << route.what;
    EXPECT_TRUE(marks->wrong.empty()) << route.what;
    EXPECT_EQ(marks->right, 6u) << route.what;
  }
}

}  // namespace
}  // namespace bs
