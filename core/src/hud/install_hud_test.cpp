/*
 * Runs the HUD sheet installer against containers written to a temporary directory and checks the
 * files, originals, report lines and error texts it returns. The fixture pairs a five-row table
 * and four layout names with a small container whose entries cover spelling, format and lookup
 * cases; its tests vary the entries, pictures and flags. The last test leaves the fixture aside
 * and sends the built-in tables through install_hud. Entries are read from disk during the call,
 * so the directory has to outlive every use of an archive.
 */
#include "hud/install_hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "bausatz/container_entries.h"
#include "bild/png_format.h"
#include "dds/dds.h"
#include "hud/magma_layout.h"
#include "testkit/dds_builder.h"
#include "testkit/magma_writer.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "textur/mip_decode.h"
#include "textur/mip_encode.h"

namespace bs {
namespace {

using testkit::Bytes;
using KitColour = testkit::Colour;
using testkit::DdsForm;
using testkit::make_dds;
using testkit::png_asset;

constexpr std::string_view kHud = "Data\\Magma\\DataPC\\Textures\\HUD\\";

// Spells an entry as the installer asks for it; tests that need another spelling write the name
// out.
std::string hud_entry(std::string_view name) { return std::string(kHud) + std::string(name) + ".dds"; }

// An old sheet with a mark in the header's reserved words, so that a kept header shows.
Bytes marked_dds(DdsForm form, std::uint32_t width, std::uint32_t height) {
  Bytes dds = make_dds(form, width, height);
  // Bytes 32 to 75 are the DDS header's reserved words. Each holds its own offset, so byte 40
  // reads 40 and byte 75 reads 75 if the header was carried over.
  for (std::size_t i = 32; i < 76; ++i) dds[i] = static_cast<std::uint8_t>(i);
  return dds;
}

// One colour over the whole picture makes any pixel enough to tell which picture a sheet was built
// from.
RgbaImage flat(std::uint32_t width, std::uint32_t height, KitColour colour = {200, 40, 40, 255}) {
  return testkit::flat_picture(width, height, colour);
}

// A few rows of every kind: a DXT1, a DXT5 and an RGBA8 sheet, a soft row and a row with a chain.
const HudSheet kTable[] = {
    {"alarm", 8, 8, false, false},
    {"LW_mire", 8, 4, false, false},
    {"icon_flare", 8, 4, true, false},
    {"radar_dead", 16, 16, false, true},
    {"odd", 6, 6, false, false},
};
// missing_PC.mgb is in no container of these tests, so every run that gets past the first two
// layouts also shows that an absent one is passed over.
const std::string_view kLayouts[] = {"Data\\Magma\\DataPC\\hud_PC.mgb", "Data\\Magma\\DataPC\\main_PC.mgb",
                                     "Data\\Magma\\DataPC\\missing_PC.mgb", "Data\\Magma\\DataPC\\pause_PC.mgb"};

class InstallHud : public ::testing::Test {
 protected:
  // The container of the small table: one sheet spelt in lower case, a hostile name that merely
  // ends like a sheet before the real one, a layout naming three sheets, one naming none, one that
  // is no layout at all (it is never read unless a sheet changed).
  testkit::UmdBuilder small_container() {
    testkit::UmdBuilder b;
    // At 4x4 this entry differs from the 16x16 sheet that follows, so picking it would show in the
    // name and in the old size of the report line.
    b.add_entry("..\\Data\\Magma\\DataPC\\Textures\\HUD\\alarm.dds", make_dds(DdsForm::DXT1, 4, 4));
    b.add_entry("data\\magma\\datapc\\textures\\hud\\alarm.dds", marked_dds(DdsForm::DXT1, 16, 16));
    b.add_entry(hud_entry("LW_mire"), marked_dds(DdsForm::DXT5, 16, 8));
    b.add_entry(hud_entry("icon_flare"), marked_dds(DdsForm::RGBA8, 16, 8));
    b.add_entry(hud_entry("radar_dead"), make_dds(DdsForm::DXT1, 16, 16));
    b.add_entry(hud_entry("odd"), make_dds(DdsForm::DXT1, 4, 4));
    b.add_entry("Data\\Magma\\DataPC\\HUD_pc.MGB", hud_layout());
    b.add_entry("Data\\Magma\\DataPC\\main_PC.mgb", testkit::make_magma_layout({{"Textures\\HUD\\other.dds", 8, 8}}));
    // The name lacks the Textures\HUD folder. The expected results hold no entry for this layout,
    // so a bare file name does not count as the replaced sheet.
    b.add_entry("Data\\Magma\\DataPC\\pause_PC.mgb", testkit::make_magma_layout({{"alarm.dds", 8, 8}}));
    return b;
  }

  // "lw_mire" differs in case from the table and must still be patched. "radar" is only the
  // beginning of radar_dead, so it must keep its 32x32.
  static Bytes hud_layout() {
    return testkit::make_magma_layout({{"Textures\\HUD\\alarm.dds", 16, 16},
                                       {"Textures\\HUD\\lw_mire.dds", 16, 8},
                                       {"Textures\\HUD\\icon_flare.dds", 16, 8},
                                       {"Textures\\HUD\\radar.dds", 32, 32}});
  }

  // Writes to the same path each time, so an archive from an earlier call in a test no longer
  // matches the file on disk.
  UmdArchive container(const testkit::UmdBuilder& builder) {
    return testkit::write_container(dir_.path() / "dynamic-pc.umd", builder);
  }

  std::expected<SheetInstallResult, std::string> run(const UmdArchive& archive, const std::vector<AssetItem>& pictures,
                                                     bool soft, bool modern) {
    return install_hud_sheets(archive, pictures, soft, modern, kTable, kLayouts);
  }

  testkit::TempDir dir_{"install-hud"};
};

std::vector<std::string> names_of(const SheetInstallResult& result) {
  std::vector<std::string> names;
  for (const LooseFile& file : result.replacements) names.push_back(file.name);
  return names;
}

TEST_F(InstallHud, RebuildsSheetsInTheirOwnFormatAndPatchesTheLayoutsThatNameThem) {
  const UmdArchive archive = container(small_container());
  const std::vector<AssetItem> pictures = {
      png_asset("hud/alarm.png", flat(8, 8)),
      png_asset("hud/LW_mire.png", flat(8, 4)),
      png_asset("hud/icon_flare.weich.png", flat(8, 4)),
      png_asset("hud/radar_dead.png", flat(16, 16)),
  };
  // Both flags are on, but the set has no modern pictures: alarm, LW_mire and radar_dead take the
  // plain ones, and icon_flare goes on to its soft one without a fallback line.
  const SheetInstallResult result = run(archive, pictures, true, true).value();

  const std::string alarm = "data\\magma\\datapc\\textures\\hud\\alarm.dds";
  EXPECT_EQ(names_of(result), (std::vector<std::string>{alarm, hud_entry("LW_mire"), hud_entry("icon_flare"),
                                                        hud_entry("radar_dead"), "Data\\Magma\\DataPC\\HUD_pc.MGB"}));
  // The byte counts include the 128-byte DDS header. DXT1 takes 8 bytes per 4x4 block, so alarm at
  // 8x8 is 128 + 4 * 8 = 160, and radar_dead with levels of 16, 8 and 4 is 128 + 128 + 32 + 8 =
  // 296.
  EXPECT_EQ(result.lines, (std::vector<std::string>{
                              "  alarm: 16x16 DXT1 -> 8x8 DXT1, 1 Stufen, 256 -> 160 B",
                              "  LW_mire: 16x8 DXT5 -> 8x4 DXT5, 1 Stufen, 256 -> 160 B",
                              "  icon_flare: 16x8 RGBA8 -> 8x4 RGBA8, 1 Stufen, 640 -> 256 B",
                              "  radar_dead: 16x16 DXT1 -> 16x16 DXT1, 3 Stufen, 256 -> 296 B",
                              "    Layout: Textures\\HUD\\alarm.dds 16x16 -> 8x8",
                              "    Layout: Textures\\HUD\\lw_mire.dds 16x8 -> 8x4",
                              "    Layout: Textures\\HUD\\icon_flare.dds 16x8 -> 8x4",
                          }));

  // The originals are the container's bytes under the same names.
  const testkit::UmdBuilder builder = small_container();
  ASSERT_EQ(result.originals.size(), result.replacements.size());
  for (std::size_t i = 0; i < result.originals.size(); ++i) {
    EXPECT_EQ(result.originals[i].name, result.replacements[i].name);
    const UmdEntry* entry = nullptr;
    for (const UmdEntry& e : archive.entries) {
      // Compared exactly, so a result that used the table's spelling instead of the container's
      // would find no entry.
      if (e.name == result.originals[i].name) entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(result.originals[i].data, read_umd_entry(archive, *entry).value());
  }

  // Each sheet keeps its format, holds the picture and, when it is a DXT sheet, the old header.
  const DdsForm forms[] = {DdsForm::DXT1, DdsForm::DXT5, DdsForm::RGBA8};
  // The first three replacements line up with the first three table rows, and all have one level.
  // radar_dead has a chain and is checked after the loop.
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes& sheet = result.replacements[i].bytes;
    const TextureRecord dds = read_dds(sheet).value();
    EXPECT_EQ(dds.usize, static_cast<std::int32_t>(kTable[i].width));
    EXPECT_EQ(dds.vsize, static_cast<std::int32_t>(kTable[i].height));
    ASSERT_EQ(dds.mips.size(), 1u);
    EXPECT_EQ(dds.mips[0].data, encode_texture_level(flat(kTable[i].width, kTable[i].height), dds.format).value());
    const bool kept = forms[i] != DdsForm::RGBA8;
    // Both marked bytes must be there for the DXT sheets; for the RGBA8 sheet they are expected to
    // be gone.
    EXPECT_EQ(sheet[40] == 40 && sheet[75] == 75, kept) << kTable[i].name;
  }
  EXPECT_EQ(read_dds(result.replacements[3].bytes).value().mips.size(), 3u);

  Bytes patched = hud_layout();
  // radar_dead is left out because the layout does not name it. The layout is replacement 4, after
  // the four sheets.
  const std::vector<SheetSize> sizes = {{alarm, 8, 8}, {hud_entry("LW_mire"), 8, 4}, {hud_entry("icon_flare"), 8, 4}};
  ASSERT_TRUE(patch_layout_sheet_sizes(patched, sizes));
  EXPECT_EQ(result.replacements[4].bytes, patched);
  EXPECT_EQ(count_dds_names(result.replacements), 4u);
}

TEST_F(InstallHud, ChoosesEachRowsPictureByTheFlags) {
  const UmdArchive archive = container(small_container());
  // Full and empty channels survive DXT1's 5:6:5 endpoints without rounding, so the decoded pixel
  // can be compared for equality.
  const KitColour plain = {255, 0, 0, 255}, modern = {0, 255, 0, 255}, soft = {0, 0, 255, 255};
  const std::vector<AssetItem> pictures = {
      png_asset("hud/alarm.png", flat(8, 8, plain)),
      png_asset("hud/alarm.modern.png", flat(8, 8, modern)),
      png_asset("hud/alarm.modern.weich.png", flat(8, 8, soft)),  // a valid name that no choice takes
      png_asset("hud/LW_mire.png", flat(8, 4, plain)),
      png_asset("hud/icon_flare.png", flat(8, 4, plain)),
  };
  const auto first_pixel = [](const LooseFile& file) {
    const RgbaImage image = decode_texture_level(read_dds(file.bytes).value(), 0).value();
    return KitColour{image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]};
  };
  const std::string fallback = "  icon_flare: hud/icon_flare.weich.png fehlt, nehme hud/icon_flare.png";
  struct Case {
    bool soft, modern;
    KitColour alarm;
    bool falls_back;
  };
  // Only a soft row asks for a picture that may be missing; it falls back to the plain one.
  const Case cases[] = {
      {false, false, plain, false},
      {false, true, modern, false},
      {true, false, plain, true},
      {true, true, modern, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "soft " << c.soft << ", modern " << c.modern);
    const SheetInstallResult result = run(archive, pictures, c.soft, c.modern).value();
    ASSERT_EQ(result.replacements.size(), 4u);  // three sheets and the HUD layout
    EXPECT_EQ(first_pixel(result.replacements[0]), c.alarm);
    // Three sheet lines and three layout lines, plus one line when the soft picture of icon_flare
    // is wanted but missing.
    EXPECT_EQ(result.lines.size(), c.falls_back ? 7u : 6u);
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), fallback), c.falls_back ? 1 : 0);
  }
}

TEST_F(InstallHud, AnEmptySetReplacesNothingAndReadsNoLayout) {
  testkit::UmdBuilder b = small_container();
  b.add_entry("Data\\Magma\\DataPC\\main_PC.mgb", testkit::bytes_of("broken"));  // would fail if it were read
  // With no sheet replaced the call returns before the layouts, and rows without a picture write
  // no line.
  const SheetInstallResult result = run(container(b), {}, true, true).value();
  EXPECT_TRUE(result.replacements.empty());
  EXPECT_TRUE(result.originals.empty());
  EXPECT_TRUE(result.lines.empty());
}

TEST_F(InstallHud, EveryPictureNameIsCheckedBeforeAnythingIsRead) {
  testkit::UmdBuilder empty;
  const UmdArchive archive = container(empty);
  const AssetItem good = png_asset("hud/alarm.png", flat(8, 8));
  struct Case {
    std::string name, error;
  };
  // The first three names do not have the form of a HUD picture name at all. The other three do
  // but name no row: "hud/.png" yields an empty name, so its message begins with a space, and from
  // "alarm.weich.modern" only ".modern" is cut off.
  const Case cases[] = {
      {"hud/alarm.PNG", "hud/alarm.PNG: so heisst kein HUD-Blatt (hud/<name>.png)"},
      {"HUD/alarm.png", "HUD/alarm.png: so heisst kein HUD-Blatt (hud/<name>.png)"},
      {"hud.png", "hud.png: so heisst kein HUD-Blatt (hud/<name>.png)"},
      {"hud/.png", " liegt im Buendel, steht aber nicht in hud::VERBESSERT -- es wuerde nie eingebaut"},
      {"hud/Alarm.png", "Alarm liegt im Buendel, steht aber nicht in hud::VERBESSERT -- es wuerde nie eingebaut"},
      {"hud/alarm.weich.modern.png",
       "alarm.weich liegt im Buendel, steht aber nicht in hud::VERBESSERT -- es wuerde nie eingebaut"},
  };
  for (const Case& c : cases) {
    // The good picture comes first: its sheet is missing from the container, yet the name error wins.
    EXPECT_EQ(run(archive, {good, testkit::raw_asset(c.name, {})}, true, true).error(), c.error);
  }
  // Without the bad name the same picture gets as far as the container lookup and fails there.
  EXPECT_EQ(run(archive, {good}, false, false).error(), hud_entry("alarm") + " steht nicht im Container");
}

TEST_F(InstallHud, SheetErrorsNameTheRow) {
  testkit::UmdBuilder b;
  b.add_entry(hud_entry("alarm"), make_dds(DdsForm::DXT1, 16, 16));
  b.add_entry(hud_entry("LW_mire"), testkit::bytes_of("no dds"));
  b.add_entry(hud_entry("odd"), make_dds(DdsForm::DXT1, 4, 4));
  const UmdArchive archive = container(b);

  // A sound header that declares 16384 x 16384 pixels, with the image data cut off: refused by
  // its size before the decoder looks at the data or takes memory for the pixels.
  Bytes huge = *png_asset("x", flat(1, 1)).payload;
  // In a PNG the header chunk's type starts at byte 12, width and height at 16 and 20, and its CRC
  // at 29. The CRC covers the 17 bytes of type and data, so it has to be recomputed for the new
  // size. Cutting at 33 keeps the signature and this one chunk.
  png::store_be32(huge.data() + 16, 16384);
  png::store_be32(huge.data() + 20, 16384);
  png::store_be32(huge.data() + 29, png::chunk_crc(std::span(huge).subspan(12, 17)));
  huge.resize(33);
  struct Case {
    const char* what;
    std::vector<AssetItem> pictures;
    std::string error;
  };
  // Each case is built to reach one check. The 8x4 picture for LW_mire has the right size, so the
  // old sheet is what fails; the 6x6 picture matches its row, so the size check lets it through to
  // the power-of-two check.
  const Case cases[] = {
      {"size", {png_asset("hud/alarm.png", flat(8, 4))}, "alarm: Rekonstruktion ist 8x4, erwartet 8x8"},
      {"declared size", {testkit::raw_asset("hud/alarm.png", huge)},
       "alarm: Rekonstruktion ist 16384x16384, erwartet 8x8"},
      {"not a png", {testkit::raw_asset("hud/alarm.png", testkit::bytes_of("no png"))},
       "alarm: PNG: keine PNG-Daten (Signatur fehlt)"},
      {"not a dds", {png_asset("hud/LW_mire.png", flat(8, 4))}, "LW_mire: keine DDS-Datei"},
      {"power of two", {png_asset("hud/odd.png", flat(6, 6))}, "odd: 6x6 ist keine Zweierpotenz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(archive, c.pictures, false, false).error(), c.error) << c.what;
  }
}

TEST_F(InstallHud, ReadAndLayoutErrorsNameTheRowOrTheListedLayout) {
  testkit::UmdBuilder b;
  b.add_entry(hud_entry("alarm"), make_dds(DdsForm::DXT1, 16, 16));
  b.add_entry("data\\magma\\datapc\\hud_pc.mgb", testkit::bytes_of("no layout"));
  const std::vector<AssetItem> pictures = {png_asset("hud/alarm.png", flat(8, 8))};
  // The entry is spelt in lower case, but the message shows the name from the layout list.
  EXPECT_EQ(run(container(b), pictures, false, false).error(), "Data\\Magma\\DataPC\\hud_PC.mgb: kein MAGMA-Layout");

  b.add_entry("Data\\Magma\\DataPC\\main_PC.mgb", testkit::make_magma_layout({{"alarm.dds", 16, 16}}));
  const UmdArchive archive = container(b);
  // The directory was read; the file is cut short before the sheet's data.
  std::filesystem::resize_file(archive.path, 8);
  // Sheets are read before layouts, so the broken hud_pc.mgb still in the container does not come
  // up, and the error carries the row name.
  const auto cut = run(archive, pictures, false, false);
  EXPECT_TRUE(cut.error().starts_with("alarm: Io(\"Datei endet vor dem Ende des Eintrags")) << cut.error();
}

TEST(InstallHudTable, EveryRowOfTheBuiltInTableIsReplacedAndEveryLayoutPatched) {
  ASSERT_EQ(hud::VERBESSERT.size(), 66u);
  for (std::size_t i = 0; i < hud::VERBESSERT.size(); ++i) {
    // The 45 plain sheets come first and the 21 icons follow, so the soft rows start at index 45.
    EXPECT_EQ(hud::VERBESSERT[i].soft_variant, i >= 45) << i;
    EXPECT_FALSE(hud::VERBESSERT[i].mip_chain) << i;
  }
  const auto row = [](std::size_t number) { return hud::VERBESSERT[number - 1]; };
  EXPECT_EQ(row(1).name, "QI_share_icon");
  EXPECT_EQ(row(20).name, "SC_whiteborder");
  EXPECT_EQ(std::pair(row(20).width, row(20).height), std::pair(128u, 512u));
  EXPECT_EQ(std::pair(row(21).width, row(21).height), std::pair(256u, 128u));
  EXPECT_EQ(std::pair(row(32).width, row(32).height), std::pair(64u, 128u));
  EXPECT_EQ(row(66).name, "icon_wallmine");

  // The store's set: plain and modern pictures for rows 1 to 45, plain and soft ones for the
  // rest, each kind in its own colour; one PNG per size and kind, shared as the store shares.
  const KitColour plain = {255, 0, 0, 255}, modern = {0, 255, 0, 255}, soft = {0, 0, 255, 255};
  std::map<std::tuple<std::uint32_t, std::uint32_t, int>, AssetItem> made;
  const auto picture = [&](std::string name, const HudSheet& sheet, int kind, KitColour colour) {
    // try_emplace adds an empty item only for a new key, so each size and kind is encoded once;
    // later rows take the same payload under their own name.
    auto [it, fresh] = made.try_emplace({sheet.width, sheet.height, kind});
    if (fresh) it->second = png_asset("", flat(sheet.width, sheet.height, colour));
    return AssetItem{std::move(name), it->second.payload};
  };
  std::vector<AssetItem> pictures;
  testkit::UmdBuilder b;
  const DdsForm forms[] = {DdsForm::DXT1, DdsForm::DXT5, DdsForm::RGBA8};
  for (std::size_t i = 0; i < hud::VERBESSERT.size(); ++i) {
    const HudSheet& sheet = hud::VERBESSERT[i];
    const std::string name(sheet.name);
    pictures.push_back(picture("hud/" + name + ".png", sheet, 0, plain));
    pictures.push_back(sheet.soft_variant ? picture("hud/" + name + ".weich.png", sheet, 2, soft)
                                          : picture("hud/" + name + ".modern.png", sheet, 1, modern));
    // The old sheets are all 4x4, smaller than any new picture, and go through the three formats
    // in turn.
    b.add_entry(hud_entry(sheet.name), make_dds(forms[i % 3], 4, 4));
  }
  for (std::size_t k = 0; k < hud::LAYOUTS.size(); ++k) {
    // Layout k names just sheet k, so every layout must be patched and gives exactly one line.
    b.add_entry(hud::LAYOUTS[k], testkit::make_magma_layout({{"Textures\\HUD\\" + std::string(hud::VERBESSERT[k].name) + ".dds", 4, 4}}));
  }
  testkit::TempDir dir("hud-table");
  const UmdArchive archive = testkit::write_container(dir.path() / "dynamic-pc.umd", b);

  // With both flags on, rows 1 to 45 take their modern pictures; the icons have none and take the
  // soft ones. No row falls back, so the lines are 66 for sheets and 12 for layouts.
  const SheetInstallResult result = install_hud(archive, pictures, true, true).value();
  ASSERT_EQ(result.replacements.size(), 66u + 12u);
  EXPECT_EQ(count_dds_names(result.replacements), 66u);
  ASSERT_EQ(result.lines.size(), 66u + 12u);
  for (std::size_t i = 0; i < hud::VERBESSERT.size(); ++i) {
    const HudSheet& sheet = hud::VERBESSERT[i];
    EXPECT_EQ(result.replacements[i].name, hud_entry(sheet.name));
    const TextureRecord dds = read_dds(result.replacements[i].bytes).value();
    EXPECT_EQ(dds.mips.size(), 1u) << sheet.name;
    const RgbaImage image = decode_texture_level(dds, 0).value();
    EXPECT_EQ((KitColour{image.pixels[0], image.pixels[1], image.pixels[2], image.pixels[3]}),
              sheet.soft_variant ? soft : modern)
        << sheet.name;
    EXPECT_TRUE(result.lines[i].starts_with(fmt::format("  {}: 4x4 ", sheet.name))) << result.lines[i];
  }
  for (std::size_t k = 0; k < hud::LAYOUTS.size(); ++k) {
    EXPECT_EQ(result.replacements[66 + k].name, hud::LAYOUTS[k]);
    const HudSheet& sheet = hud::VERBESSERT[k];
    EXPECT_EQ(result.lines[66 + k], fmt::format("    Layout: Textures\\HUD\\{}.dds 4x4 -> {}x{}", sheet.name,
                                                sheet.width, sheet.height));
  }
}

}  // namespace
}  // namespace bs
