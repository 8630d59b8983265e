/*
 * Runs the picture build against small containers written to a temporary folder and checks its
 * report lines, new files, kept originals and error texts. The fixture tests use a five-row table
 * with sides of at most 16 pixels; the last two tests look at the built-in table, first its rows
 * and then a run with pictures of full size. File sizes in the expected lines are the 128-byte DDS
 * header plus the encoded levels, so they also show that a new file holds a single level.
 */
#include "hud/mission_images.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dds/dds.h"
#include "testkit/dds_builder.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "textur/mip_encode.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::DdsForm;
using testkit::make_dds;
using testkit::png_asset;

// Spells the path as the build does, but lets a test vary the letter case of folder and name.
std::string entry_of(std::string_view folder, std::string_view name) {
  return fmt::format("Data\\Magma\\DataPC\\Textures\\{}\\{}.dds", folder, name);
}

RgbaImage flat(std::uint32_t width, std::uint32_t height) {
  return testkit::flat_picture(width, height, {0, 255, 0, 255});
}

// map_odd is the one row whose size is no power of two, so its picture can pass the size check and
// still be refused later.
const MissionImage kTable[] = {
    {"07_UNhq_loading_1", "GenLoadings", 16, 16},
    {"07_UNhq_loading_2", "GenLoadings", 4, 16},
    {"load_map_bank", "Maps", 8, 8},
    {"map_bank", "Maps", 8, 4},
    {"map_odd", "Maps", 6, 3},
};

class MissionImages : public ::testing::Test {
 protected:
  UmdArchive container(const testkit::UmdBuilder& builder) {
    return testkit::write_container(dir_.path() / "dynamic-pc.umd", builder);
  }

  std::expected<SheetInstallResult, std::string> run(const UmdArchive& archive, const std::vector<AssetItem>& pictures,
                                                     std::vector<std::string_view> folders) {
    return build_mission_images_from(archive, pictures, folders, kTable);
  }

  // A member of the fixture, so it outlives the archive that a test body opens inside it.
  testkit::TempDir dir_{"mission-images"};
};

TEST_F(MissionImages, EachPassReplacesOnlyItsFoldersPicturesInTheOldFormat) {
  testkit::UmdBuilder b;
  // Four levels: 32 + 8 + 8 + 8 bytes of DXT1 blocks and the header make the 184 B expected below.
  // The new 16x16 file has one level, 128 + 128 = 256 B.
  b.add_entry(entry_of("GenLoadings", "07_UNhq_loading_1"), make_dds(DdsForm::DXT1, 8, 8, 4));
  // The container spells this entry in lower case. It must still be found, and the replacement
  // must carry this spelling, while the report line keeps the row's name.
  b.add_entry(entry_of("genloadings", "07_unhq_loading_2"), make_dds(DdsForm::RGBA8, 2, 8));
  b.add_entry(entry_of("Maps", "load_map_bank"), make_dds(DdsForm::DXT5, 16, 16));
  b.add_entry(entry_of("Maps", "map_bank"), make_dds(DdsForm::DXT3, 16, 8));
  const UmdArchive archive = container(b);
  // A set with pictures of both folders, and none for map_odd (skipped silently).
  const std::vector<AssetItem> pictures = {
      png_asset("maps/map_bank.png", flat(8, 4)),
      png_asset("maps/07_UNhq_loading_1.png", flat(16, 16)),
      png_asset("maps/07_UNhq_loading_2.png", flat(4, 16)),
      png_asset("maps/load_map_bank.png", flat(8, 8)),
  };

  const SheetInstallResult maps = run(archive, pictures, {"Maps"}).value();
  // Table order, not picture order: map_bank comes first in the set but second here. DXT5 takes 16
  // bytes for a 4x4 block, so 8x8 is 4 blocks and 64 + 128 = 192 B.
  EXPECT_EQ(maps.lines, (std::vector<std::string>{"  load_map_bank: 16x16 DXT5 -> 8x8 DXT5, 384 -> 192 B",
                                                  "  map_bank: 16x8 DXT3 -> 8x4 DXT3, 256 -> 160 B"}));
  ASSERT_EQ(maps.replacements.size(), 2u);
  EXPECT_EQ(maps.replacements[0].name, entry_of("Maps", "load_map_bank"));
  EXPECT_EQ(maps.originals[0].name, entry_of("Maps", "load_map_bank"));
  EXPECT_EQ(maps.originals[0].data, make_dds(DdsForm::DXT5, 16, 16));

  const SheetInstallResult loadings = run(archive, pictures, {"GenLoadings"}).value();
  EXPECT_EQ(loadings.lines, (std::vector<std::string>{"  07_UNhq_loading_1: 8x8 DXT1 -> 16x16 DXT1, 184 -> 256 B",
                                                      "  07_UNhq_loading_2: 2x8 RGBA8 -> 4x16 RGBA8, 192 -> 384 B"}));
  ASSERT_EQ(loadings.replacements.size(), 2u);
  EXPECT_EQ(loadings.replacements[1].name, entry_of("genloadings", "07_unhq_loading_2"));
  // A larger picture than the original, still one level, in the original's format.
  const TextureRecord dds = read_dds(loadings.replacements[0].bytes).value();
  ASSERT_EQ(dds.mips.size(), 1u);
  EXPECT_EQ(dds.mips[0].data, encode_texture_level(flat(16, 16), dds.format).value());

  // Without folders no row is selected; with both, the four rows that have a picture are built and
  // map_odd is passed over.
  EXPECT_TRUE(run(archive, pictures, {}).value().replacements.empty());
  EXPECT_EQ(run(archive, pictures, {"Maps", "GenLoadings"}).value().replacements.size(), 4u);
}

TEST_F(MissionImages, NamesProportionsSizesAndPowersOfTwoAreChecked) {
  testkit::UmdBuilder b;
  // The picture for this entry has the 4x16 its row asks for, so only the ratio to the old 8x8 is
  // wrong.
  b.add_entry(entry_of("GenLoadings", "07_UNhq_loading_2"), make_dds(DdsForm::DXT1, 8, 8));
  b.add_entry(entry_of("Maps", "map_bank"), make_dds(DdsForm::DXT1, 16, 8));
  // 12x6 has the ratio of the row's 6x3 (6 * 6 = 3 * 12), so that case gets past the proportion
  // check to the power-of-two check.
  b.add_entry(entry_of("Maps", "map_odd"), make_dds(DdsForm::DXT1, 12, 6));
  const UmdArchive archive = container(b);
  struct Case {
    const char* what;
    std::vector<AssetItem> pictures;
    std::vector<std::string_view> folders;
    std::string error;
  };
  // The first four cases carry no picture data, since their names are refused before anything is
  // decoded. load_map_bank is left out of the container, so the last case fails when the old file
  // is looked up.
  const Case cases[] = {
      {"upper-case suffix", {testkit::raw_asset("maps/map_bank.PNG", {})}, {"Maps"},
       "maps/map_bank.PNG: so heisst kein Missionsbild (maps/<name>.png)"},
      {"too short", {testkit::raw_asset("maps.png", {})}, {"Maps"},
       "maps.png: so heisst kein Missionsbild (maps/<name>.png)"},
      {"empty row name", {testkit::raw_asset("maps/.png", {})}, {"Maps"},
       " liegt im Buendel, steht aber nicht in maps::ERSETZT -- es wuerde nie eingebaut"},
      // Checked in a pass of the other folder too.
      {"unknown row", {testkit::raw_asset("maps/map_nowhere.png", {})}, {"GenLoadings"},
       "map_nowhere liegt im Buendel, steht aber nicht in maps::ERSETZT -- es wuerde nie eingebaut"},
      {"size", {png_asset("maps/map_bank.png", flat(8, 8))}, {"Maps"}, "map_bank: Bild ist 8x8, erwartet 8x4"},
      {"proportion", {png_asset("maps/07_UNhq_loading_2.png", flat(4, 16))}, {"GenLoadings"},
       "07_UNhq_loading_2: 4x16 hat ein anderes Verhaeltnis als das Original 8x8"},
      {"power of two", {png_asset("maps/map_odd.png", flat(6, 3))}, {"Maps"}, "map_odd: 6x3 ist keine Zweierpotenz"},
      {"missing entry", {png_asset("maps/load_map_bank.png", flat(8, 8))}, {"Maps"},
       entry_of("Maps", "load_map_bank") + " steht nicht im Container"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(archive, c.pictures, c.folders).error(), c.error) << c.what;
}

TEST(MissionImageTable, HoldsTheLoadingAndMapPicturesInOrder) {
  const std::vector<MissionImage>& table = maps::ERSETZT();
  ASSERT_EQ(table.size(), 69u);
  struct Row {
    std::size_t number;
    std::string_view name, folder;
    std::uint32_t width, height;
  };
  // Mostly rows at the edges of the groups: 36 is the last loading picture, and 37, 48 and 59
  // start the three map groups of 11. Row 13 is the first picture of the seventh mission, 2 * 6 +
  // 1.
  const Row rows[] = {
      {1, "00_training_COOP_loading_1", "GenLoadings", 1024, 1024},
      {2, "00_training_COOP_loading_2", "GenLoadings", 256, 1024},
      {13, "03_bank_loading_1", "GenLoadings", 1024, 1024},
      {36, "11_KokuboSosho_loading_2", "GenLoadings", 256, 1024},
      {37, "load_map_bank", "Maps", 512, 512},
      {47, "load_map_seoul2", "Maps", 512, 512},
      {48, "loadings_map_bank", "Maps", 512, 512},
      {59, "map_bank", "Maps", 512, 256},
      {69, "map_seoul2", "Maps", 512, 256},
  };
  for (const Row& r : rows) {
    const MissionImage& row = table[r.number - 1];
    EXPECT_EQ(row.name, r.name) << r.number;
    EXPECT_EQ(row.folder, r.folder) << r.number;
    EXPECT_EQ(std::pair(row.width, row.height), std::pair(r.width, r.height)) << r.number;
  }
}

TEST(MissionImageTable, TheBuiltInTableFindsItsEntriesInTheContainer) {
  // One picture per group of the table, in a container that spells the folders its own way.
  testkit::UmdBuilder b;
  b.add_entry(entry_of("GENLOADINGS", "06_hokkaido_loading_2"), make_dds(DdsForm::DXT1, 64, 256));
  b.add_entry(entry_of("maps", "loadings_map_cargo"), make_dds(DdsForm::DXT1, 32, 32));
  b.add_entry(entry_of("Maps", "map_seoul1"), make_dds(DdsForm::DXT5, 32, 16));
  testkit::TempDir dir("mission-table");
  // dir is declared before archive and is therefore destroyed after it.
  const UmdArchive archive = testkit::write_container(dir.path() / "dynamic-pc.umd", b);
  const std::vector<AssetItem> pictures = {
      png_asset("maps/map_seoul1.png", flat(512, 256)),
      png_asset("maps/06_hokkaido_loading_2.png", flat(256, 1024)),
      png_asset("maps/loadings_map_cargo.png", flat(512, 512)),
  };
  const std::string_view both[] = {"GenLoadings", "Maps"};
  const SheetInstallResult result = build_mission_images(archive, pictures, both).value();
  // The new sizes agree by arithmetic: 256x1024 and 512x512 are 16384 DXT1 blocks of 8 bytes,
  // 512x256 is 8192 DXT5 blocks of 16, and both products are 131072 bytes before the header.
  EXPECT_EQ(result.lines, (std::vector<std::string>{
                              "  06_hokkaido_loading_2: 64x256 DXT1 -> 256x1024 DXT1, 8320 -> 131200 B",
                              "  loadings_map_cargo: 32x32 DXT1 -> 512x512 DXT1, 640 -> 131200 B",
                              "  map_seoul1: 32x16 DXT5 -> 512x256 DXT5, 640 -> 131200 B",
                          }));
}

}  // namespace
}  // namespace bs
