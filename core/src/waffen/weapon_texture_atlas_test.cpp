#include "waffen/weapon_texture_atlas.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "bild/image_filters.h"
#include "reader/byte_writer.h"
#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/weapon_textures.h"
#include "textur/jump_marks.h"
#include "textur/mip_decode.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitWeaponTexture;

const TextureFormat kDxt1 = TextureFormat::of(TextureFormatTag::DXT1);
const TextureFormat kDxt5 = TextureFormat::of(TextureFormatTag::DXT5);
const TextureFormat kRgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
const TextureFormat kP8 = TextureFormat::of(TextureFormatTag::P8);

Sheet sheet(std::string name, std::uint32_t width, std::uint32_t height, testkit::Colour colour = {90, 60, 30, 255}) {
  return {std::move(name), testkit::flat_picture(width, height, colour)};
}

// The record of the first Texture export named `name`.
TextureRecord texture_of(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  for (const ExportEntry& e : parsed.exports) {
    if (e.object_name != name || e.class_name != "Texture") continue;
    return read_texture(export_data(e, package).value(), parsed.names).value();
  }
  ADD_FAILURE() << name << " not in the package";
  return {};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> level_sizes(const TextureRecord& texture) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  for (const TextureMip& mip : texture.mips) sizes.emplace_back(mip.usize, mip.vsize);
  return sizes;
}

TEST(WeaponTextureAtlas, NoSheetsGiveTheBytesAsTheyAre) {
  const Bytes package = testkit::weapon_texture_package({{.name = "FN57_SAM_D"}});
  const auto result = build_weapon_texture_atlas(package, {});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->package, package);
  EXPECT_TRUE(result->report.empty());
}

TEST(WeaponTextureAtlas, WritesAWiderSheetAndReportsEveryStep) {
  const Bytes package = testkit::weapon_texture_package(
      {{.name = "FN57_SAM_D", .width = 512, .height = 512}, {.name = "FN57_SAM_N", .format = kDxt5}});
  // Of two sheets of one name the first counts.
  const std::vector<Sheet> sheets = {sheet("FN57_SAM_D", 1024, 512), sheet("FN57_SAM_D", 64, 64)};
  const auto result = build_weapon_texture_atlas(package, sheets);
  ASSERT_TRUE(result) << result.error();

  EXPECT_EQ(result->report, (std::vector<std::string>{
                                "FN57_SAM_D: 512x512 -> 1024x512 (DXT1, Atlas), 10 -> 10 Mipstufen",
                                "1 Textur-Sprungmarken nachgezogen",
                                fmt::format("Texturpaket {} -> {} B, 2 Bilder lesbar, 2 Sprungmarken stimmen",
                                            package.size(), result->package.size()),
                            }));
  const TextureRecord written = texture_of(result->package, "FN57_SAM_D");
  EXPECT_EQ(written.usize, 1024);
  EXPECT_EQ(written.vsize, 512);
  EXPECT_EQ(written.format, kDxt1);
  // The chain of the picture as it is, down to 2 x 1.
  std::vector<TextureMip> chain = build_mip_chain(sheets[0].image, kDxt1, 1).value();
  for (std::size_t i = 0; i < chain.size() && i < written.mips.size(); ++i)
    chain[i].jump_mark = written.mips[i].jump_mark;
  EXPECT_EQ(written.mips, chain);
  EXPECT_EQ(level_sizes(written).back(), std::pair(2u, 1u));
  // The texture without a sheet is moved, not changed.
  EXPECT_EQ(texture_of(result->package, "FN57_SAM_N").mips[0].data, texture_of(package, "FN57_SAM_N").mips[0].data);
}

TEST(WeaponTextureAtlas, FixedNamesComeFirstThenTheOthersInSheetOrder) {
  const Bytes package = testkit::weapon_texture_package(
      {{.name = "Extra_D"}, {.name = "FN2000_SAM_Grip_S"}, {.name = "FN57_SAM_D"}, {.name = "Another_N"}});
  const std::vector<Sheet> sheets = {sheet("Extra_D", 16, 16), sheet("Another_N", 16, 16),
                                     sheet("FN2000_SAM_Grip_S", 16, 16), sheet("FN57_SAM_D", 16, 16)};
  const auto result = build_weapon_texture_atlas(package, sheets);
  ASSERT_TRUE(result) << result.error();
  std::vector<std::string> names;
  for (const std::string& line : result->report) names.push_back(line.substr(0, line.find(':')));
  EXPECT_EQ(names, (std::vector<std::string>{"FN57_SAM_D", "FN2000_SAM_Grip_S", "Extra_D", "Another_N",
                                             fmt::format("Texturpaket {} -> {} B, 4 Bilder lesbar, 4 Sprungmarken "
                                                         "stimmen",
                                                         package.size(), result->package.size())}));
}

TEST(WeaponTextureAtlas, SizeChangesMoveLaterTexturesAndTheirMarksAreMadeRight) {
  // FN57_SAM_D is written first, for where it stands then; FN2000_SAM_Frame_D before it in the
  // file grows afterwards and moves it, as it moves the P8 texture and the one without levels.
  const Bytes package = testkit::weapon_texture_package({
      {.name = "FN2000_SAM_Frame_D"},
      {.name = "FN57_SAM_D", .format = kDxt5},
      {.name = "Pal", .format = kP8, .width = 8, .height = 8},
      {.name = "Bare", .no_mips = true},
  });
  const auto result = build_weapon_texture_atlas(
      package, std::vector<Sheet>{sheet("FN2000_SAM_Frame_D", 64, 64), sheet("FN57_SAM_D", 32, 32)});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->report.size(), 4u);
  EXPECT_EQ(result->report[2], "2 Textur-Sprungmarken nachgezogen");
  EXPECT_EQ(result->report[3], fmt::format("Texturpaket {} -> {} B, 4 Bilder lesbar, 4 Sprungmarken stimmen",
                                           package.size(), result->package.size()));
  EXPECT_GT(result->package.size(), package.size());
  EXPECT_EQ(check_texture_jump_marks(result->package), (TextureMarkCheck{4, {}}));
}

TEST(WeaponTextureAtlas, NormalMapsAreRenormalisedOtherSheetsNot) {
  const Bytes package = testkit::weapon_texture_package(
      {{.name = "FN57_SAM_D", .format = kRgba8}, {.name = "FN57_SAM_N", .format = kRgba8}});
  const testkit::Colour short_vector = {170, 128, 128, 255};
  const std::vector<Sheet> sheets = {sheet("FN57_SAM_D", 8, 8, short_vector), sheet("FN57_SAM_N", 8, 8, short_vector)};
  const auto result = build_weapon_texture_atlas(package, sheets);
  ASSERT_TRUE(result) << result.error();

  RgbaImage renormalised = sheets[1].image;
  renormalise_normal_map(renormalised);
  ASSERT_NE(renormalised, sheets[1].image);
  EXPECT_EQ(decode_texture_level(texture_of(result->package, "FN57_SAM_N"), 0), renormalised);
  EXPECT_EQ(decode_texture_level(texture_of(result->package, "FN57_SAM_D"), 0), sheets[0].image);
}

TEST(WeaponTextureAtlas, TheChainEndsAtTheSideOfTheTexturesLastLevel) {
  const Bytes package = testkit::weapon_texture_package({
      {.name = "FN57_SAM_D", .width = 32, .height = 32, .min_side = 4},
      {.name = "FN57_SAM_S", .no_mips = true},
  });
  ASSERT_EQ(level_sizes(texture_of(package, "FN57_SAM_D")).back(), std::pair(4u, 4u));
  const auto result =
      build_weapon_texture_atlas(package, std::vector<Sheet>{sheet("FN57_SAM_D", 64, 64), sheet("FN57_SAM_S", 16, 16)});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->report[0], "FN57_SAM_D: 32x32 -> 64x64 (DXT1, Atlas), 4 -> 5 Mipstufen");
  EXPECT_EQ(result->report[1], "FN57_SAM_S: 16x16 -> 16x16 (DXT1, Atlas), 0 -> 3 Mipstufen");
  EXPECT_EQ(level_sizes(texture_of(result->package, "FN57_SAM_D")).back(), std::pair(4u, 4u));
  EXPECT_EQ(level_sizes(texture_of(result->package, "FN57_SAM_S")).back(), std::pair(4u, 4u));
}

TEST(WeaponTextureAtlas, SheetsWrittenTogetherGiveTheBytesOfOneAtATime) {
  // One call writes every body for the place it will have and copies the package once; three
  // calls of one sheet each rebuild it in between. Growing, shrinking and untouched textures
  // in front of and behind each other must come out the same.
  const Bytes package = testkit::weapon_texture_package({
      {.name = "FN2000_SAM_Frame_D"},
      {.name = "Filler", .class_name = "StaticMesh", .raw_body = Bytes(300, 0x3C)},
      {.name = "FN57_SAM_D", .format = kDxt5},
      {.name = "FN57_SAM_N", .width = 32, .height = 32},
      {.name = "Pal", .format = kP8, .width = 8, .height = 8},
  });
  const std::vector<Sheet> sheets = {sheet("FN2000_SAM_Frame_D", 64, 64), sheet("FN57_SAM_N", 8, 8),
                                     sheet("FN57_SAM_D", 32, 16)};
  const auto together = build_weapon_texture_atlas(package, sheets);
  ASSERT_TRUE(together) << together.error();

  Bytes in_turn = package;
  for (const std::size_t k : {2, 1, 0}) {  // the order the names are worked on
    auto step = build_weapon_texture_atlas(in_turn, std::span(&sheets[k], 1));
    ASSERT_TRUE(step) << step.error();
    in_turn = std::move(step->package);
  }
  EXPECT_EQ(together->package, in_turn);
}

TEST(WeaponTextureAtlas, EachBodyIsWrittenForThePlaceItEndsUpAt) {
  // FN57_SAM_N stands behind FN57_SAM_D, which grows first: N's marks are made for its new
  // place, so nothing is left for the refresh.
  const Bytes package = testkit::weapon_texture_package({{.name = "FN57_SAM_D"}, {.name = "FN57_SAM_N"}});
  const auto result =
      build_weapon_texture_atlas(package, std::vector<Sheet>{sheet("FN57_SAM_N", 32, 32), sheet("FN57_SAM_D", 64, 64)});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->report.size(), 3u);
  EXPECT_TRUE(result->report[2].starts_with("Texturpaket ")) << result->report[2];
}

// The package with its last export's data moved to `offset` (the entry ends with the compact
// size and offset).
Bytes with_last_export_offset(Bytes package, std::int64_t offset) {
  const ExportEntry last = parse_package(package).value().exports.back();
  Bytes tail;
  write_compact_index(last.serial_size, tail);
  write_compact_index(last.serial_offset, tail);
  package.resize(package.size() - tail.size());
  write_compact_index(last.serial_size, package);
  write_compact_index(offset, package);
  return package;
}

TEST(WeaponTextureAtlas, PackagesWithSharedObjectDataAreRebuiltSheetBySheet) {
  // "Alias" shares the data of FN57_SAM_D: replacing one object's data then says nothing about
  // where the other's goes, so the sheets are written one at a time.
  const Bytes plain = testkit::weapon_texture_package({{.name = "FN57_SAM_D"}, {.name = "FN57_SAM_S"}});
  const ExportEntry d = parse_package(plain).value().exports[0];
  const Bytes package = with_last_export_offset(
      testkit::weapon_texture_package(
          {{.name = "FN57_SAM_D"},
           {.name = "FN57_SAM_S"},
           {.name = "Alias", .class_name = "Material", .raw_body = Bytes(static_cast<std::size_t>(d.serial_size), 0)}}),
      d.serial_offset);
  const auto result =
      build_weapon_texture_atlas(package, std::vector<Sheet>{sheet("FN57_SAM_S", 32, 32), sheet("FN57_SAM_D", 32, 32)});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(texture_of(result->package, "FN57_SAM_D").usize, 32);
  EXPECT_EQ(texture_of(result->package, "FN57_SAM_S").usize, 32);
  EXPECT_EQ(result->report.back(), fmt::format("Texturpaket {} -> {} B, 2 Bilder lesbar, 2 Sprungmarken stimmen",
                                               package.size(), result->package.size()));
}

// A sheet by name and size; its picture is painted when the case runs, not when the cases are
// registered at the start of every run of the test program.
struct SheetSize {
  std::string name;
  std::uint32_t width;
  std::uint32_t height;
};

struct AtlasFailure {
  std::string label;
  std::vector<KitWeaponTexture> textures;
  std::vector<SheetSize> sheets;
  std::string error;
};

class WeaponTextureAtlasFailure : public ::testing::TestWithParam<AtlasFailure> {};

TEST_P(WeaponTextureAtlasFailure, EndsTheCallWithOneText) {
  const Bytes package = testkit::weapon_texture_package(GetParam().textures);
  std::vector<Sheet> sheets;
  for (const SheetSize& size : GetParam().sheets) sheets.push_back(sheet(size.name, size.width, size.height));
  const auto result = build_weapon_texture_atlas(package, sheets);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WeaponTextureAtlasFailure,
    ::testing::Values(
        // FN57_SAM_D is written first; the other class bearing Extra_D's name is no place for it.
        AtlasFailure{"NoTextureOfTheName",
                     {{.name = "FN57_SAM_D"}, {.name = "Extra_D", .class_name = "Material"}},
                     {{"Extra_D", 16, 16}, {"FN57_SAM_D", 16, 16}},
                     "Extra_D: Ersatzblatt gebaut, aber das Paket hat keinen Platz dafuer"},
        AtlasFailure{"NotAPowerOfTwo",
                     {{.name = "FN57_SAM_D"}},
                     {{"FN57_SAM_D", 600, 600}},
                     "600x600 ist keine Zweierpotenz"},
        AtlasFailure{
            "EmptyPicture", {{.name = "FN57_SAM_D"}}, {{"FN57_SAM_D", 0, 0}}, "0x0 ist keine Zweierpotenz"},
        AtlasFailure{"PaletteTexture",
                     {{.name = "FN57_SAM_D", .format = kP8}},
                     {{"FN57_SAM_D", 16, 16}},
                     "P8 kann ich noch nicht packen"},
        AtlasFailure{"UnreadableBody",
                     {{.name = "FN57_SAM_D", .raw_body = Bytes{0x01}}},
                     {{"FN57_SAM_D", 16, 16}},
                     "FN57_SAM_D: Daten enden vorzeitig bei Offset 1 (brauche 1, habe 0)"},
        // A body with bytes after its last level cannot be rewritten in its own length when
        // the package moves it.
        AtlasFailure{"RefreshChangesALength",
                     {{.name = "FN57_SAM_D"}, {.name = "Tail", .trailing = 3}},
                     {{"FN57_SAM_D", 32, 32}},
                     "Tail: 295 statt 298 B"}),
    [](const auto& info) { return info.param.label; });

TEST(WeaponTextureAtlas, RefusesBrokenPackages) {
  const Bytes junk = testkit::bytes_of("no package at all");
  const std::vector<Sheet> sheets = {sheet("FN57_SAM_D", 16, 16)};
  EXPECT_EQ(build_weapon_texture_atlas(junk, sheets).error(),
            "KeinPaket(\"Signatur 0x70206F6E, erwartet 0x9E2A83C1\")");

  const Bytes outside =
      testkit::with_last_export_size(testkit::weapon_texture_package({{.name = "FN57_SAM_D"}}), 1 << 20);
  EXPECT_EQ(build_weapon_texture_atlas(outside, sheets).error(), "FN57_SAM_D liegt ausserhalb");
}

}  // namespace
}  // namespace bs
