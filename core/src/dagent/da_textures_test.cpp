/*
 * Runs the texture conversion on small packages built in memory and checks the report lines, the
 * sheet names with their order, and the pixels. The first two tests cover the rifle: how each
 * channel finds its source texture, and which textures the skin variant changes. The third
 * separates a texture that is absent from one that is present without its data. The last one feeds
 * the same entry point a .lin and then damaged input, where the whole conversion has to fail with
 * a given text.
 */
#include "dagent/da_textures.h"

#include <gtest/gtest.h>

#include "testkit/da_texture_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/package_builder.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitDaTexture;
using testkit::solid_picture;

const TextureFormat kRgba8 = TextureFormat::of(TextureFormatTag::RGBA8);
const TextureFormat kDxt1 = TextureFormat::of(TextureFormatTag::DXT1);
const TextureFormat kP8 = TextureFormat::of(TextureFormatTag::P8);

// Gives a pointer into `result`, so the result must outlive it, and null when no sheet has that
// name. The tests follow the pointer without a check, so a missing sheet ends the run there
// instead of giving a readable failure.
const Sheet* find_sheet(const DaSheets& result, std::string_view name) {
  for (const auto& sheet : result.sheets) {
    if (sheet.name == name) return &sheet;
  }
  return nullptr;
}

// Keeps the order of the sheets, so the comparisons below pin the output order as well as the set
// of names.
std::vector<std::string> sheet_names(const DaSheets& result) {
  std::vector<std::string> names;
  for (const auto& sheet : result.sheets) names.push_back(sheet.name);
  return names;
}

TEST(ConvertDaTextures, RifleSheetsOfTheArcticVariant) {
  // A frame diffuse with one transparent pixel, its normal named in lower case and no specular;
  // the launcher's arctic diffuse in DXT1; the standard diffuses as decoys; the sniper with a
  // normal but no diffuse (its normal comes, its missing specular gets no sheet and no line);
  // the reflex glass with all three channels.
  RgbaImage frame = solid_picture(4, 2, 200, 100, 50);
  // Pixel 7 is the last of the 4x2 picture and byte 3 of a pixel is its alpha. Red is cleared too,
  // so the check further down fails if the colour is not spread: it expects 200 again, with alpha
  // still 0.
  frame.pixels[4 * 7 + 3] = 0;
  frame.pixels[4 * 7 + 0] = 0;
  const Bytes package = testkit::da_texture_package({
      {"FN2000new_D", solid_picture(8, 8, 1, 1, 1)},
      {"FN2000newWhite_D", frame},
      {"fn2000new_n", solid_picture(2, 2, 128, 128, 255)},
      {"FN2000new2_D", solid_picture(8, 8, 1, 1, 1)},
      {"FN2000new2Camo_Dw", solid_picture(4, 4, 0, 255, 0), kDxt1},
      {"FN2000new3_N", solid_picture(4, 4, 9, 9, 9)},
      {"FN2000Glass_D", solid_picture(2, 2, 10, 20, 30)},
      {"FN2000Glass_N", solid_picture(2, 2, 10, 20, 30)},
      {"FN2000Glass_S", solid_picture(2, 2, 10, 20, 30)},
      {"FN57_SAM_D", solid_picture(2, 2, 10, 20, 30)},
      {"FN2000new_S", solid_picture(2, 2, 10, 20, 30), kRgba8, false, "Material"},  // not a Texture
  });
  const auto result = convert_da_textures(package, true, false, false, 2);
  ASSERT_TRUE(result) << result.error();
  // The lines come material by material, each in the order diffuse, normal, specular. Only a
  // channel missing beside a found diffuse is reported as neutral. FN2000a_D, the source of the
  // FCS sheet, is absent here, and that material leaves no line at all.
  EXPECT_EQ(result->lines, (std::vector<std::string>{
                               "FN2000_SAM_Frame_D <- FN2000newWhite_D (4x2)",
                               "FN2000_SAM_Frame_N <- FN2000new_N (2x2)",  // the name looked for
                               "FN2000_SAM_Frame_S: DA hat kein FN2000new_S, neutrales Blatt",
                               "FN2000_SAM_Launcher_D <- FN2000new2Camo_Dw (4x4)",
                               "FN2000_SAM_Launcher_N: DA hat kein FN2000new2_N, neutrales Blatt",
                               "FN2000_SAM_Launcher_S: DA hat kein FN2000new2_S, neutrales Blatt",
                               "FN2000_SAM_Sniper_N <- FN2000new3_N (4x4)",
                               "FN2000_SAM_Reflex_D <- FN2000Glass_D (2x2)",
                               "FN2000_SAM_Reflex_N <- FN2000Glass_N (2x2)",
                           }));
  EXPECT_EQ(sheet_names(*result),
            (std::vector<std::string>{"FN2000_SAM_Frame_D", "FN2000_SAM_Frame_N", "FN2000_SAM_Frame_S",
                                      "FN2000_SAM_Launcher_D", "FN2000_SAM_Launcher_N", "FN2000_SAM_Launcher_S",
                                      "FN2000_SAM_Sniper_N", "FN2000_SAM_Reflex_D", "FN2000_SAM_Reflex_N"}));

  // The transparent pixel took its neighbours' colour and kept its alpha.
  const Sheet* diffuse = find_sheet(*result, "FN2000_SAM_Frame_D");
  // Byte 28 is 4 * 7, the start of the last pixel, so the range to the end holds just the four
  // bytes of the pixel made transparent above.
  EXPECT_EQ(std::vector<std::uint8_t>(diffuse->image.pixels.begin() + 28, diffuse->image.pixels.end()),
            (std::vector<std::uint8_t>{200, 100, 50, 0}));
  // The neutral sheets take the diffuse texture's size.
  EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Frame_S")->image, solid_picture(4, 2, 70, 70, 70));
  // A neutral normal is 128, 128, 255 and a neutral specular is 70 in all three colours. The
  // launcher sheet is 4x4 because its diffuse is, although the frame's sheets are 4x2.
  EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Launcher_N")->image, solid_picture(4, 4, 128, 128, 255));
  EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Launcher_D")->image, solid_picture(4, 4, 0, 255, 0));
}

// Puts the textures of all variants into one package and converts it once per variant, so a wrong
// choice shows up as a wrong colour and not as a missing sheet.
TEST(ConvertDaTextures, VariantPicksOnlyTheFrameAndLauncherDiffuse) {
  const struct {
    std::uint8_t variant;
    std::string_view frame;
    std::string_view launcher;
  } table[] = {
      {0, "FN2000new_D", "FN2000new2_D"},
      {1, "FN2000newCamo_D", "FN2000new2Camo_D"},
      {2, "FN2000newWhite_D", "FN2000new2Camo_Dw"},
      {3, "FN2000newLight_D", "FN2000new2Light_D"},
      {9, "FN2000new_D", "FN2000new2_D"},  // any other choice counts as standard
  };
  std::vector<KitDaTexture> textures;
  for (const auto& row : table) {
    // Row 9 repeats the texture names of row 0; adding it would put each of the two names into the
    // package twice with different colours.
    if (row.variant == 9) continue;
    // Red carries the variant, and green tells the frame (0) from the launcher (1). Variant 2 must
    // therefore give 2, 0, 0 on the frame and 2, 1, 0 on the launcher.
    textures.push_back({std::string(row.frame), solid_picture(1, 1, row.variant, 0, 0)});
    textures.push_back({std::string(row.launcher), solid_picture(1, 1, row.variant, 1, 0)});
  }
  // These have a single version each, so their colour 7, 7, 7 has to come back under every
  // variant.
  for (const char* name : {"FN2000new_N", "FN2000new_S", "FN2000a_D"}) textures.push_back({name, solid_picture(1, 1, 7, 7, 7)});
  const Bytes package = testkit::da_texture_package(textures);
  for (const auto& row : table) {
    SCOPED_TRACE(row.variant);
    const auto result = convert_da_textures(package, true, false, false, row.variant);
    ASSERT_TRUE(result) << result.error();
    const std::uint8_t red = row.variant == 9 ? 0 : row.variant;
    EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Frame_D")->image, solid_picture(1, 1, red, 0, 0));
    EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Launcher_D")->image, solid_picture(1, 1, red, 1, 0));
    EXPECT_EQ(find_sheet(*result, "FN2000_SAM_Frame_N")->image, solid_picture(1, 1, 7, 7, 7));
    EXPECT_EQ(find_sheet(*result, "FN2000_SAM_FCS_D")->image, solid_picture(1, 1, 7, 7, 7));
  }
}

// The flag after the format marks a texture that is listed in the package but whose data did not
// arrive. Such a channel gets its own report line and, unlike an absent one, no neutral sheet in
// its place.
TEST(ConvertDaTextures, WeaponFlagsAndUndeliveredTextures) {
  const Bytes package = testkit::da_texture_package({
      {"FN57_SAM_D", solid_picture(2, 2, 1, 2, 3)},
      {"FN57_SAM_N", {}, kRgba8, true},
      {"KnifeNew_SC4_D", {}, kRgba8, true},
      {"KnifeNew_SC4_N", solid_picture(2, 2, 1, 2, 3)},
  });
  const auto pistol = convert_da_textures(package, false, true, false, 0);
  ASSERT_TRUE(pistol) << pistol.error();
  EXPECT_EQ(pistol->lines, (std::vector<std::string>{
                               "FN57_SAM_D <- FN57_SAM_D (2x2)",
                               "FN57_SAM_N: FN57_SAM_N steckt nicht in CommonTex.lin",
                               "FN57_SAM_S: DA hat kein FN57_SAM_S, neutrales Blatt",
                           }));
  // FN57_SAM_N is left out because it exists undelivered, while the absent FN57_SAM_S is replaced
  // by a neutral sheet of the diffuse's 2x2 size.
  EXPECT_EQ(sheet_names(*pistol), (std::vector<std::string>{"FN57_SAM_D", "FN57_SAM_S"}));

  // The knife's diffuse was not delivered, so no size is known: its normal still comes, its
  // missing specular gets no sheet and no line.
  const auto knife = convert_da_textures(package, false, false, true, 0);
  ASSERT_TRUE(knife) << knife.error();
  EXPECT_EQ(knife->lines, (std::vector<std::string>{"Knife_SAM_D: KnifeNew_SC4_D steckt nicht in CommonTex.lin",
                                                    "Knife_SAM_N <- KnifeNew_SC4_N (2x2)"}));
  // Two ways to end with no sheet: no weapon is asked for, or the rifle is asked for and the
  // package holds none of its textures. Both give the same error instead of an empty success.
  EXPECT_EQ(convert_da_textures(package, false, false, false, 0),
            std::unexpected(std::string("kein einziges DA-Blatt gefunden")));
  EXPECT_EQ(convert_da_textures(package, true, false, false, 0),
            std::unexpected(std::string("kein einziges DA-Blatt gefunden")));
}

TEST(ConvertDaTextures, PackageFromALinAndErrors) {
  const Bytes package = testkit::da_texture_package({{"FN57_SAM_D", solid_picture(2, 2, 1, 2, 3)}});
  const Bytes lin = testkit::LinWriter()
                        .path_list({"..\\Textures\\Ingredients_Tex.utx"})
                        .file(testkit::whole_file("..\\Textures\\Ingredients_Tex.utx", package, 33))
                        .build();
  // The same call takes a bare package or a .lin. Here the package lies in the .lin in chunks of
  // 33 bytes, behind a path list that names it first as a decoy.
  const auto from_lin = convert_da_textures(lin, false, true, false, 0);
  ASSERT_TRUE(from_lin) << from_lin.error();
  // One delivered diffuse gives three sheets: itself and the neutral normal and specular.
  EXPECT_EQ(from_lin->sheets.size(), 3u);

  const Bytes truncated(package.begin(), package.begin() + 30);
  const Bytes p8 = testkit::da_texture_package({{"FN57_SAM_D", solid_picture(2, 2, 1, 2, 3), kP8}});
  // The export has the right class and name but a body of three bytes, so the failure comes from
  // reading the texture and not from finding it.
  testkit::PackageBuilder bad_body(testkit::PackageLayout::Scx);
  bad_body.add_export("Texture", "FN57_SAM_D", Bytes{5, 1, 2});
  struct Case {
    std::string_view label;
    Bytes bytes;
    std::string want;
  };
  // Bytes that are not a package are searched as a .lin, so the first case shows that search's
  // error unchanged. An empty `want` marks the case whose exact text is left open.
  const std::vector<Case> cases = {
      {"no package and no lin", testkit::bytes_of("nothing"), "Ingredients_Tex.utx is not in the .lin file"},
      {"a broken package", truncated,
       "DA-Texturpaket: " + debug_package_error(parse_package(truncated).error())},
      {"data outside", testkit::with_last_export_size(package, 1'000'000), "FN57_SAM_D: ausserhalb"},
      {"a body the reader refuses", bad_body.build(), ""},
      {"a palette texture without palette", p8, "FN57_SAM_D: P8 nicht auspackbar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // All weapons are asked for, yet the errors name FN57_SAM_D: absent textures of the rifle and
    // knife do not fail the conversion, a damaged one that is present does.
    const auto got = convert_da_textures(c.bytes, true, true, true, 0);
    ASSERT_FALSE(got);
    if (c.want.empty()) {
      // The reader may refuse the short body in either of two ways, so just the start of the
      // message is compared.
      EXPECT_TRUE(got.error().starts_with("FN57_SAM_D: Ende {") || got.error().starts_with("FN57_SAM_D: Unplausibel("))
          << got.error();
    } else {
      EXPECT_EQ(got.error(), c.want);
    }
  }
}

}  // namespace
}  // namespace bs
