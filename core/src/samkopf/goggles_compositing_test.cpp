/*
 * Runs the goggles builder over small packages made in memory and reads the returned bytes back
 * with the package, material and texture readers, so names, slots and pixels are judged from the
 * result itself and not just from its report. The plan entries are written by hand instead of
 * coming from the island search, which lets each test choose the exact bounds. A few helpers
 * supply the sheets and entries and look up textures and materials by name. Report lines are
 * compared as exact German text, so a changed wording, order or rounding also fails here.
 */
#include "samkopf/goggles_compositing.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "material/material.h"
#include "testkit/goggles_sheets_kit.h"
#include "testkit/pictures.h"
#include "textur/jump_marks.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using KitColour = testkit::Colour;
using testkit::flat_picture;

// The whole sheet as two texture triangles.
const std::vector<UvTriangle> kWholeSheet = {
    UvTriangle{{{{0, 0}, {1, 0}, {0, 1}}}},
    UvTriangle{{{{1, 0}, {1, 1}, {0, 1}}}},
};

// Position decides which channel a sheet serves, so the order diffuse, normal, specular has to
// stay. A test that needs another diffuse picture replaces element 0 and keeps the other two.
std::vector<Sheet> kit_sheets(const std::array<RgbaImage, 3>& pictures = testkit::kit_goggle_pictures()) {
  return {{"gogo_d", pictures[0]}, {"gogo_n", pictures[1]}, {"gogo_s", pictures[2]}};
}

// On a 64x64 texture the default bounds give columns 32 to 47 and rows 16 to 31, a 16x16 island at
// (32,16). On a 16x16 texture the same fractions give 4x4 texels at (8,4).
GogglesIsland plan_entry(std::string model, std::string material, float u0 = 0.5f, float u1 = 0.75f, float v0 = 0.25f,
                         float v1 = 0.5f) {
  // The values follow the member order of GogglesIsland, with both column bounds before both row
  // bounds. All four are floats, so a swapped pair would still compile and just move the island.
  // The footprint covers the whole sheet, so the old brightness is the mean of the entire texture.
  return {std::move(model), std::move(material), kWholeSheet, true, u0, u1, v0, v1};
}

GogglesIsland without_island(std::string model, std::string material) {
  // The members left out keep their defaults, has_island false and zero bounds, which selects the
  // whole-picture replacement with the "_DA" names.
  GogglesIsland entry{std::move(model), std::move(material), kWholeSheet};
  return entry;
}

// The texture of that name in the package, decoded at its top level.
RgbaImage texture_picture(const Bytes& bytes, std::string_view name) {
  const auto package = parse_package(bytes);
  EXPECT_TRUE(package);
  for (const ExportEntry& e : package->exports) {
    // The class is compared as well as the name, so an object of another kind with the same name
    // is passed over.
    if (e.object_name != name || e.class_name != "Texture") continue;
    const auto texture = read_texture(*export_data(e, bytes), package->names);
    EXPECT_TRUE(texture);
    return decode_texture_level(*texture, 0).value_or(RgbaImage{});
  }
  // ADD_FAILURE records the failure without leaving the function, so a value still has to be
  // returned.
  ADD_FAILURE() << name << " not in the package";
  return {};
}

// The names of the textures a material's three slots point at.
std::array<std::string, 3> material_textures(const Bytes& bytes, std::string_view material) {
  const auto package = parse_package(bytes);
  EXPECT_TRUE(package);
  for (std::size_t i = 0; i < package->exports.size(); ++i) {
    if (package->exports[i].object_name != material) continue;
    const MaterialTextureSlots slots = material_texture_slots(*package, bytes, i);
    // An empty slot reads as "-", which keeps a missing channel visible in the comparison instead
    // of dereferencing an unset index.
    const auto name = [&](std::optional<std::size_t> slot) {
      return slot ? package->exports[*slot].object_name : std::string("-");
    };
    return {name(slots.diffuse), name(slots.normal), name(slots.specular)};
  }
  // An unknown material gives three empty strings and records no failure of its own; the caller's
  // comparison with real names then fails.
  return {};
}

// Copies are appended and the old textures stay in the package, so the count is the old textures
// plus the new ones.
std::size_t texture_count(const Bytes& bytes) {
  const auto package = parse_package(bytes);
  return static_cast<std::size_t>(std::ranges::count_if(
      package->exports, [](const ExportEntry& e) { return e.class_name == "Texture"; }));
}

// The expected numbers follow from the kit. The footprint covers all 64 x 64 = 4096 texels of a
// grey 100 texture, the housing averages 187.5, and 100.0 / 187.5 gives the factor 0.533. The
// island starts at 0.5 * 64 = 32 and 0.25 * 64 = 16.
TEST(GogglesCompositing, PastesTheMatchedSheetsOntoTheIslandAndRetargetsTheMaterial) {
  const Bytes input = testkit::goggles_sam_sheet_package();
  const std::vector<GogglesIsland> plan = {plan_entry("SamA", "ESam_Gear")};
  const auto result = build_da_goggles(input, kit_sheets(), plan, kWholeSheet);
  ASSERT_TRUE(result) << result.error();

  // The D sheet's housing: mean of R 150..220, G 160..195, B 200 = 187.5 over 8 x 8 texels.
  const std::vector<std::string> want = {
      "ESam_Gear: CTs Brille bedeckt 4096 Texel auf ESam_Gear_D (100.0), DAs Gehaeuse 64 Texel (187.5)",
      "ESam_Gear: Helligkeit 187.5 -> 100.0 (Faktor 0.533)",
      "ESam_Gear: ESam_Gear_D als Kopie 64x64, Brille auf 16x16 bei (32,16)",
      "ESam_Gear_D_DAI: 64x64 RGBA8 nach Vorbild ESam_Gear_D",
      "ESam_Gear: ESam_Gear_N als Kopie 64x64, Brille auf 16x16 bei (32,16)",
      "ESam_Gear_N_DAI: 64x64 DXT1 nach Vorbild ESam_Gear_N",
      "ESam_Gear: ESam_Gear_S als Kopie 64x64, Brille auf 16x16 bei (32,16)",
      "ESam_Gear_S_DAI: 64x64 DXT1 nach Vorbild ESam_Gear_S",
      "ESam_Gear -> ESam_Gear_D_DAI, ESam_Gear_N_DAI, ESam_Gear_S_DAI",
      // The new names push every object's data back: the old textures' marks go stale too.
      "6 Textur-Sprungmarken nachgezogen",
      fmt::format("ESam_TEX.utx {} -> {} B, 6 Bilder lesbar, 6 Marken stimmen", input.size(), result->bytes.size()),
  };
  // The order is part of the check: brightness comes before the first copy, each channel reports
  // its paste and then its new texture, the material follows its three copies, and the package
  // totals come last. The six pictures and marks are three old textures and three copies.
  EXPECT_EQ(result->report, want);
  EXPECT_EQ(material_textures(result->bytes, "ESam_Gear"),
            (std::array<std::string, 3>{"ESam_Gear_D_DAI", "ESam_Gear_N_DAI", "ESam_Gear_S_DAI"}));
  // The other material still shows the old textures.
  EXPECT_EQ(material_textures(result->bytes, "ESam_GearDiffuse"),
            (std::array<std::string, 3>{"ESam_Gear_D", "ESam_Gear_N", "ESam_Gear_S"}));

  const RgbaImage d = texture_picture(result->bytes, "ESam_Gear_D_DAI");
  ASSERT_EQ(d.width, 64u);
  const KitColour grey = {100, 100, 100, 255};
  // One probe lies directly outside each edge of the island: left, right, above and below. A bound
  // that is off by one would change one of them from the old grey.
  for (const auto& [x, y] : {std::pair{31u, 16u}, {48u, 16u}, {32u, 15u}, {32u, 32u}}) {
    EXPECT_EQ(testkit::colour_at(d, x, y), grey) << x << "," << y;
  }
  // The sheet's first pixel is transparent: pasted, it is opaque, and darkened like the rest.
  const KitColour corner = testkit::colour_at(d, 32, 16);
  EXPECT_EQ(corner[3], 255);
  EXPECT_EQ(corner[2], 107);  // 200 * 0.5333 rounded
  // This is the last texel inside the island, in the corner opposite the first check; it has to be
  // opaque as well.
  EXPECT_EQ(testkit::colour_at(d, 47, 31)[3], 255);

  // The marks are checked again on the returned bytes, independently of what the report says about
  // them.
  const auto marks = check_texture_jump_marks(result->bytes);
  ASSERT_TRUE(marks);
  EXPECT_TRUE(marks->wrong.empty());
}

// The factor is the old mean divided by the new one, held between 0.05 and 1. For 20 and 200 it is
// 0.1, so 200 becomes 20; for 2 and 200 the quotient 0.01 is raised to 0.05, so 200 becomes 10.
TEST(GogglesCompositing, BrightnessFactor) {
  struct Case {
    std::uint8_t ct;
    std::uint8_t da;
    const char* line;  // empty when the match is skipped
    std::uint8_t pasted;
  };
  const Case cases[] = {
      {100, 50, "M: Helligkeit 50.0 -> 50.0 (Faktor 1.000)", 50},  // never brightened
      {20, 200, "M: Helligkeit 200.0 -> 20.0 (Faktor 0.100)", 20},
      {2, 200, "M: Helligkeit 200.0 -> 10.0 (Faktor 0.050)", 10},  // 0.01 raised to 0.05
      {100, 1, "", 1},                                             // a mean of 1.0 is left alone
  };
  for (const Case& c : cases) {
    // Flat pictures make each mean equal to the chosen value, and RGBA8 stores the pasted colour
    // without block compression, so the result can be compared exactly.
    const TextureFormat rgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
    const Bytes input = testkit::sam_sheet_package(
        {{"T_D", flat_picture(16, 16, {c.ct, c.ct, c.ct, 255}), rgba8},
         {"T_N", flat_picture(16, 16, {128, 128, 255, 255}), rgba8},
         {"T_S", flat_picture(16, 16, {9, 9, 9, 255}), rgba8}},
        {{"M", {"T_D", "T_N", "T_S"}}});
    auto pictures = testkit::kit_goggle_pictures();
    // Only the diffuse sheet varies, because it is the one channel whose brightness is matched.
    pictures[0] = flat_picture(4, 4, {c.da, c.da, c.da, 255});
    const auto result = build_da_goggles(input, kit_sheets(pictures), std::vector{plan_entry("SamA", "M")}, kWholeSheet);
    ASSERT_TRUE(result) << result.error();
    const bool has_line = std::ranges::find(result->report, std::string(c.line)) != result->report.end();
    if (*c.line) {
      EXPECT_TRUE(has_line) << c.line;
    } else {
      // A skipped match must leave no brightness line at all, so the search is for the word and
      // not for one particular line.
      EXPECT_TRUE(std::ranges::none_of(result->report, [](const std::string& l) { return l.find("Helligkeit") != l.npos; }));
    }
    // The island covers columns 8 to 11 and rows 4 to 7 of this 16x16 texture, so (9,5) lies
    // inside the pasted area.
    EXPECT_EQ(testkit::colour_at(texture_picture(result->bytes, "T_D_DAI"), 9, 5),
              (KitColour{c.pasted, c.pasted, c.pasted, 255}));
  }
}

// The bounds 0.875 and 1.125 of 64 are 56 and 72. The sheet is laid out for columns and rows 56 to
// 71, but just 56 to 63 exist, so a quarter of it lands on the texture.
TEST(GogglesCompositing, IslandOverTheBorderPastesOnlyWhatIsInside) {
  const Bytes input = testkit::goggles_sam_sheet_package();
  const auto result = build_da_goggles(input, kit_sheets(),
                                       std::vector{plan_entry("SamA", "ESam_Gear", 0.875f, 1.125f, 0.875f, 1.125f)},
                                       kWholeSheet);
  ASSERT_TRUE(result) << result.error();
  // The reported size is that of the full island and not of the clipped part.
  EXPECT_NE(std::ranges::find(result->report, "ESam_Gear: ESam_Gear_D als Kopie 64x64, Brille auf 16x16 bei (56,56)"),
            result->report.end());
  const RgbaImage d = texture_picture(result->bytes, "ESam_Gear_D_DAI");
  // The texture's last texel is inside the island and must have changed, while column 55, directly
  // left of it, keeps the old grey.
  EXPECT_NE(testkit::colour_at(d, 63, 63), (KitColour{100, 100, 100, 255}));
  EXPECT_EQ(testkit::colour_at(d, 55, 63), (KitColour{100, 100, 100, 255}));
}

TEST(GogglesCompositing, WithoutIslandTheSheetReplacesTheWholeTexture) {
  const auto result = build_da_goggles(testkit::goggles_sam_sheet_package(), kit_sheets(),
                                       std::vector{without_island("SamA", "ESam_Gear")}, kWholeSheet);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(material_textures(result->bytes, "ESam_Gear"),
            (std::array<std::string, 3>{"ESam_Gear_D_DA", "ESam_Gear_N_DA", "ESam_Gear_S_DA"}));
  const RgbaImage d = texture_picture(result->bytes, "ESam_Gear_D_DA");
  // Without an island the copy takes the size of the sheet, so the 64 wide texture is replaced by
  // one 8 wide.
  EXPECT_EQ(d.width, 8u);
  EXPECT_EQ(testkit::colour_at(d, 0, 0)[3], 255);
  // Each channel follows its own sheet: the normal copy is 4 wide beside a diffuse copy of 8.
  EXPECT_EQ(texture_picture(result->bytes, "ESam_Gear_N_DA").width, 4u);
  // These lines belong to pasting onto a copy of the old picture, which does not happen here.
  EXPECT_TRUE(std::ranges::none_of(result->report, [](const std::string& l) { return l.find("als Kopie") != l.npos; }));
}

TEST(GogglesCompositing, SharedTexturesAndIslandMakeOneSet) {
  const TextureFormat rgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
  const Bytes input = testkit::sam_sheet_package(
      {{"T_D", flat_picture(16, 16, {90, 90, 90, 255}), rgba8},
       {"T_N", flat_picture(16, 16, {128, 128, 255, 255}), rgba8},
       {"T_S", flat_picture(16, 16, {9, 9, 9, 255}), rgba8}},
      {{"M", {"T_D", "T_N", "T_S"}}, {"M2", {"T_D", "T_N", "T_S"}}});
  // The first two entries name the same material for two models, and the third reaches the same
  // textures through another material.
  const std::vector<GogglesIsland> plan = {plan_entry("SamA", "M"), plan_entry("SamB", "M"), plan_entry("SamC", "M2")};
  const auto result = build_da_goggles(input, kit_sheets(), plan, kWholeSheet);
  ASSERT_TRUE(result) << result.error();
  // Three old textures and one shared set of three; separate sets per entry would give twelve.
  EXPECT_EQ(texture_count(result->bytes), 6u);
  const std::string line = "M -> T_D_DAI, T_N_DAI, T_S_DAI";
  // The retargeting is reported per plan entry, so M appears twice although its copies were made
  // once.
  EXPECT_EQ(std::ranges::count(result->report, line), 2);
  EXPECT_EQ(std::ranges::count(result->report, std::string("M2 -> T_D_DAI, T_N_DAI, T_S_DAI")), 1);
  EXPECT_EQ(material_textures(result->bytes, "M2"), (std::array<std::string, 3>{"T_D_DAI", "T_N_DAI", "T_S_DAI"}));
}

TEST(GogglesCompositing, ClashingNamesGetANumberNewToThePackage) {
  // Two models put their goggles on different islands of one material: each island gets its own
  // copies. The package already has a texture named like the second diffuse copy would be.
  const TextureFormat rgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
  const Bytes input = testkit::sam_sheet_package(
      {{"T_D", flat_picture(16, 16, {90, 90, 90, 255}), rgba8},
       {"T_N", flat_picture(16, 16, {128, 128, 255, 255}), rgba8},
       {"T_S", flat_picture(16, 16, {9, 9, 9, 255}), rgba8},
       {"t_d_dai2", flat_picture(4, 4, {1, 2, 3, 255}), rgba8}},
      {{"M", {"T_D", "T_N", "T_S"}}, {"M2", {"T_D", "T_N", "T_S"}}});
  // On 16x16 textures the two islands are columns and rows 0 to 7 and columns and rows 8 to 15.
  // They do not overlap, so one texel of each is enough to tell the copies apart.
  const std::vector<GogglesIsland> plan = {plan_entry("SamA", "M", 0, 0.5f, 0, 0.5f),
                                           plan_entry("SamB", "M2", 0.5f, 1, 0.5f, 1)};
  const auto result = build_da_goggles(input, kit_sheets(), plan, kWholeSheet);
  ASSERT_TRUE(result) << result.error();
  // Four textures to begin with, then two sets of three copies.
  EXPECT_EQ(texture_count(result->bytes), 10u);
  EXPECT_EQ(material_textures(result->bytes, "M"), (std::array<std::string, 3>{"T_D_DAI", "T_N_DAI", "T_S_DAI"}));
  // Numbers are chosen per name, not per set: the diffuse copy moves on to 3, while normal and
  // specular find 2 free. The name in the way is written in lower case, so the test for a free
  // name has to ignore case.
  EXPECT_EQ(material_textures(result->bytes, "M2"), (std::array<std::string, 3>{"T_D_DAI3", "T_N_DAI2", "T_S_DAI2"}));
  // Each copy keeps its own island: the first is pasted top left only, the second bottom right.
  const KitColour grey = {90, 90, 90, 255};
  EXPECT_NE(testkit::colour_at(texture_picture(result->bytes, "T_D_DAI"), 2, 2), grey);
  EXPECT_EQ(testkit::colour_at(texture_picture(result->bytes, "T_D_DAI"), 12, 12), grey);
  EXPECT_EQ(testkit::colour_at(texture_picture(result->bytes, "T_D_DAI3"), 2, 2), grey);
  EXPECT_NE(testkit::colour_at(texture_picture(result->bytes, "T_D_DAI3"), 12, 12), grey);
  // The line names the original texture as the model for the numbered copy, not the first copy.
  EXPECT_NE(std::ranges::find(result->report, "T_D_DAI3: 16x16 RGBA8 nach Vorbild T_D"), result->report.end());
}

TEST(GogglesCompositing, Failures) {
  const Bytes kit = testkit::goggles_sam_sheet_package();
  const TextureFormat rgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
  const Bytes no_normal = testkit::sam_sheet_package(
      {{"T_D", flat_picture(16, 16, {90, 90, 90, 255}), rgba8}}, {{"M", {"T_D", "", ""}}});
  // One texture fills all three slots, so the material is complete and the sheet's size is the
  // sole thing wrong.
  const Bytes odd_side = testkit::sam_sheet_package(
      {{"T_D", flat_picture(16, 16, {90, 90, 90, 255}), rgba8}}, {{"M", {"T_D", "T_D", "T_D"}}});
  // A height of 8 would pass and the width of 6 does not. The case uses an entry without an island
  // because there the sheet's own size becomes the texture's size.
  auto odd_pictures = testkit::kit_goggle_pictures();
  odd_pictures[0] = flat_picture(6, 8, {50, 50, 50, 255});

  struct Case {
    const char* what;
    Bytes package;
    std::vector<Sheet> sheets;
    std::vector<GogglesIsland> plan;
    std::string error;
    // Set where just the start of the text is fixed here and the rest comes from reading the
    // package.
    bool prefix = false;
  };
  // Each case breaks one condition and keeps the rest valid, so the expected text can be traced to
  // that condition.
  const std::vector<Case> cases = {
      {"no package", testkit::bytes_of("nope"), kit_sheets(), {plan_entry("SamA", "ESam_Gear")}, "ESam_TEX.utx: ", true},
      {"two sheets", kit, {kit_sheets()[0], kit_sheets()[1]}, {plan_entry("SamA", "ESam_Gear")},
       "brauche genau drei Brillenblaetter (D, N, S)"},
      {"an empty plan", kit, kit_sheets(), {}, "kein Brillenmaterial im Plan"},
      {"an unknown material", kit, kit_sheets(), {plan_entry("SamA", "Head")}, "Head fehlt in ESam_TEX.utx"},
      {"a material without normal", no_normal, kit_sheets(), {plan_entry("SamA", "M")}, "M: Kanal Normal fehlt"},
      {"a sheet of a side that is no power of two", odd_side, kit_sheets(odd_pictures), {without_island("SamA", "M")},
       "6x8 ist keine Zweierpotenz"},
      // Composited through "Diffuse", but the retargeting writes "Base".
      {"a material with a Diffuse property", kit, kit_sheets(), {plan_entry("SamA", "ESam_GearDiffuse")},
       "ESam_GearDiffuse.Base: Eigenschaft Base fehlt"},
  };
  for (const Case& c : cases) {
    const auto result = build_da_goggles(c.package, c.sheets, c.plan, kWholeSheet);
    // The assertion has to come before error() is read, since calling it on a result that holds a
    // value is undefined. It also ends the test, so later cases do not run after a failure here.
    ASSERT_FALSE(result) << c.what;
    if (c.prefix) {
      EXPECT_TRUE(result.error().starts_with(c.error)) << c.what << ": " << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace bs
