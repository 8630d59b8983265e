/*
 * Checks the two sources of weapon sheets and the splitting of picture names, without any real
 * game data. Small one-coloured pictures stand in for the sheets, so a single pixel shows which
 * source a sheet came from. They reach the loaders as in-memory bundles, as PNG files in a
 * temporary folder or inside a small texture package. Entries holding junk bytes show what gets
 * decoded, since reading one would end the call with an error. The error tests also fix which of
 * several failures is reported first.
 */
#include "einbau/weapon_sheet_sources.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <memory>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "testkit/files.h"
#include "testkit/obj_text.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "testkit/weapon_textures.h"

namespace bs {
namespace {

using KitColour = testkit::Colour;

// The list is moved into a shared constant vector, so the contexts that hold the set read the same
// items and cannot change them.
AssetSet asset_set(std::vector<AssetItem> items) {
  return std::make_shared<const std::vector<AssetItem>>(std::move(items));
}

// PNG stores pixels without loss, so the colour given here can be compared exactly after decoding.
AssetItem flat_png(std::string name, KitColour colour) {
  return testkit::png_asset(std::move(name), testkit::flat_picture(4, 4, colour));
}

// One pixel speaks for the whole picture only where the picture is flat; callers that look at
// built atlases learn just about the top left corner.
KitColour first_pixel(const RgbaImage& image) { return testkit::colour_at(image, 0, 0); }

// Keeps the order of the sheets, so one comparison checks names, source pictures, order and the
// absence of extra sheets together.
std::vector<std::pair<std::string, KitColour>> named_colours(const std::vector<Sheet>& sheets) {
  std::vector<std::pair<std::string, KitColour>> out;
  for (const Sheet& s : sheets) out.emplace_back(s.name, first_pixel(s.image));
  return out;
}

// The word is looked for after the last dot alone: "A.old.arctic" splits although "old" is
// unknown, while "A.camo.old" does not, because its last word is "old". Case counts, an empty word
// is refused, and an empty name before the dot is accepted.
TEST(SplitExtension, OnlyAKnownWordAfterTheLastDot) {
  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<std::string_view, Split> cases[] = {
      {"FN2000_SAM_Frame_D.camo", std::pair{"FN2000_SAM_Frame_D", "camo"}},
      {"A.old.arctic", std::pair{"A.old", "arctic"}},
      {".standard", std::pair{"", "standard"}},
      {"B.white", std::pair{"B", "white"}},
      {"FN2000_SAM_Frame_D.old", std::nullopt},
      {"A.camo.old", std::nullopt},
      {"A.Camo", std::nullopt},
      {"plain", std::nullopt},
      {"A.", std::nullopt},
  };
  for (const auto& [stem, expected] : cases) EXPECT_EQ(split_extension(stem), expected) << stem;
}

// The bundle: sheet pictures of every kind, and entries that are no sheet pictures holding
// bytes that would not decode.
std::vector<AssetItem> bundle() {
  // Each picture has its own red value from 1 to 8, which is how the expected lists below tell
  // them apart. The junk entries miss the "blatt/" folder or the ".png" ending, so a loader that
  // matched names too loosely would fail with a decoding error.
  const testkit::Bytes junk = testkit::bytes_of("no picture");
  return {
      flat_png("blatt/FN2000_SAM_Frame_D.png", {1, 0, 0, 255}),
      flat_png("blatt/FN2000_SAM_Frame_D.arctic.png", {2, 0, 0, 255}),
      flat_png("blatt/FN2000_SAM_Frame_D.camo.png", {3, 0, 0, 255}),
      flat_png("blatt/FN2000_SAM_Grip_D.camo.png", {4, 0, 0, 255}),
      flat_png("blatt/Knife_D.standard.png", {5, 0, 0, 255}),
      flat_png("blatt/.png", {6, 0, 0, 255}),
      flat_png("blatt/FN57_SAM_D.png", {7, 0, 0, 255}),
      flat_png("blatt/Knife_SAM_D.png", {8, 0, 0, 255}),
      testkit::raw_asset("blatt/FN57_SAM_N.jpg", junk),
      testkit::raw_asset("teil/FN57_SAM_S.png", junk),
      testkit::raw_asset("blatt.png", junk),
  };
}

// A skin picture takes the place of the plain sheet with its name, so the frame stays first, while
// the camo grip has no plain sheet and lands at the end. Skin 3 has no pictures in this bundle and
// gives the plain list. Red value 5, the ".standard" picture, is expected under no skin.
TEST(BundleWeaponSheets, PlainSheetsThenTheSkinsPictures) {
  const KitColour frame{1, 0, 0, 255}, arctic{2, 0, 0, 255}, camo{3, 0, 0, 255}, grip_camo{4, 0, 0, 255},
      unnamed{6, 0, 0, 255}, pistol{7, 0, 0, 255}, knife{8, 0, 0, 255};
  using List = std::vector<std::pair<std::string, KitColour>>;
  const std::pair<std::uint8_t, List> cases[] = {
      {0, {{"FN2000_SAM_Frame_D", frame}, {"", unnamed}, {"FN57_SAM_D", pistol}, {"Knife_SAM_D", knife}}},
      {1,
       {{"FN2000_SAM_Frame_D", camo},
        {"", unnamed},
        {"FN57_SAM_D", pistol},
        {"Knife_SAM_D", knife},
        {"FN2000_SAM_Grip_D", grip_camo}}},
      {2, {{"FN2000_SAM_Frame_D", arctic}, {"", unnamed}, {"FN57_SAM_D", pistol}, {"Knife_SAM_D", knife}}},
      {3, {{"FN2000_SAM_Frame_D", frame}, {"", unnamed}, {"FN57_SAM_D", pistol}, {"Knife_SAM_D", knife}}},
  };
  // The items are kept in a local that outlives the calls, because the loader takes them as a
  // span.
  const std::vector<AssetItem> items = bundle();
  for (const auto& [skin, expected] : cases) {
    const auto sheets = load_bundle_weapon_sheets(items, true, true, true, skin);
    ASSERT_TRUE(sheets) << sheets.error();
    EXPECT_EQ(named_colours(*sheets), expected) << int(skin);
  }
}

// Junk added under valid rifle names makes decoding visible: a call succeeds exactly when it
// leaves those pictures alone.
TEST(BundleWeaponSheets, SkippedWeaponsAreNeverDecoded) {
  std::vector<AssetItem> items = bundle();
  const testkit::Bytes junk = testkit::bytes_of("broken");
  items.push_back(testkit::raw_asset("blatt/FN2000_SAM_Sniper_D.png", junk));
  items.push_back(testkit::raw_asset("blatt/FN2000_SAM_Sniper_D.camo.png", junk));

  // Skin 1 would ask for the broken camo picture as well, so this covers both the plain and the
  // skin pass. The nameless sheet stays in the result because its name begins with no weapon's
  // prefix.
  const auto without_rifle = load_bundle_weapon_sheets(items, false, true, false, 1);
  ASSERT_TRUE(without_rifle) << without_rifle.error();
  EXPECT_EQ(named_colours(*without_rifle),
            (std::vector<std::pair<std::string, KitColour>>{{"", {6, 0, 0, 255}}, {"FN57_SAM_D", {7, 0, 0, 255}}}));
  // Two sheets remain for the rifle alone: its plain frame and the nameless one.
  const auto without_pistol = load_bundle_weapon_sheets(bundle(), true, false, false, 0);
  ASSERT_TRUE(without_pistol);
  EXPECT_EQ(without_pistol->size(), 2u);

  // The decoder's own text is fetched first, so the test demands that it is passed on unchanged
  // without fixing its wording here.
  const auto broken = decode_png(junk);
  ASSERT_FALSE(broken);
  const std::string& decoder_text = broken.error();
  EXPECT_EQ(load_bundle_weapon_sheets(items, true, false, false, 0).error(), decoder_text);
  // The camo picture is broken too, and only the camo skin reads it.
  items[items.size() - 2] = flat_png("blatt/FN2000_SAM_Sniper_D.png", {});
  // The plain picture, second from the end, now decodes. Skin 2 therefore succeeds although the
  // broken camo picture is still in the list, and skin 1 fails on it.
  EXPECT_TRUE(load_bundle_weapon_sheets(items, true, false, false, 2));
  EXPECT_EQ(load_bundle_weapon_sheets(items, true, false, false, 1).error(), decoder_text);
}

// --- new-design pistol sheets ---

std::map<std::string, KitColour> fiveseven_picture_colours(std::uint8_t shade) {
  // Four materials with four kinds each give 16 pictures, all of one grey. The shade marks the
  // source: 150 for the embedded files, 90 for the folder.
  std::map<std::string, KitColour> colours;
  for (const char* material : {"FiveSeven", "beamshot", "bullets", "suppressor"}) {
    for (const char* kind : {"albedo", "normal", "metallic", "roughness"})
      colours[fmt::format("{}_{}.png", material, kind)] = {shade, shade, shade, 255};
  }
  return colours;
}

// Four models whose frame (all of model_1) covers the marking's box in game coordinates.
std::vector<AssetItem> fiveseven_models() {
  // One triangle in the plane x = -0.2, spanning y from 0.25 to 0.5 and z from -0.3 to 0.1. Each
  // corner pairs a position with a texture coordinate, counted from 1, so the marking has a place
  // on the sheet to be painted to.
  const std::string frame =
      "v -0.2 0.25 -0.3\nv -0.2 0.25 0.1\nv -0.2 0.5 -0.3\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
  const auto model = [](std::string name, const std::string& text) {
    return testkit::raw_asset(std::move(name), testkit::bytes_of(text));
  };
  return {
      model("model_0.obj", testkit::ObjText().box({-0.1f, -0.3f, -0.5f}, {0.1f, 0.3f, 0.5f}).text()),
      model("model_1.obj", frame),
      model("model_2.obj", testkit::ObjText().box({0, 0, 0}, {0.1f, 0.1f, 0.1f}).text()),
      model("model_3.obj", testkit::ObjText().box({-0.02f, -0.02f, -1.0f}, {0.02f, 0.02f, -0.2f}).text()),
  };
}

// Leaving the models out gives a set that is enough for the sheets but not for the marking, which
// needs the geometry.
AssetSet fiveseven_files(bool with_models) {
  std::vector<AssetItem> items;
  for (const auto& [name, colour] : fiveseven_picture_colours(150)) items.push_back(flat_png(name, colour));
  if (with_models) {
    for (AssetItem& model : fiveseven_models()) items.push_back(std::move(model));
  }
  return asset_set(std::move(items));
}

// Steps through the pixels four bytes at a time and adds 1 where all four channels match; a near
// match, such as a blended edge, does not count.
std::size_t count_colour(const RgbaImage& image, KitColour colour) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4)
    n += std::equal(colour.begin(), colour.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i));
  return n;
}

std::vector<std::string> names_of(const std::vector<Sheet>& sheets) {
  std::vector<std::string> names;
  for (const Sheet& s : sheets) names.push_back(s.name);
  return names;
}

// The order matters as much as the names: the tests reach the colour, normal and third sheet by
// index 0, 1 and 2.
const std::vector<std::string> kPistolSheetNames = {"FN57_SAM_D", "FN57_SAM_N", "FN57_SAM_S"};

// Both sources are on offer at first, with different greys, so a first pixel of 150 proves that
// the embedded files win. The package is empty throughout, which variant 4 must accept.
TEST(NewDesignSheets, FiveSevenTakesTheEmbeddedFilesAndPaintsTheMarking) {
  testkit::TempDir folder("fiveseven-folder");
  for (const auto& [name, colour] : fiveseven_picture_colours(90))
    ASSERT_TRUE(save_png(folder.path() / name, testkit::flat_picture(4, 4, colour)));

  BuildContext context;
  context.variant = 4;
  context.service_ordner = folder.path();
  context.fiveseven_files = fiveseven_files(true);
  // With these settings at 0 the picture's grey is expected to arrive unchanged in the first
  // pixel.
  context.fiveseven_grey_frame = 0;
  context.fiveseven_dark_suppressor = 0;
  context.fiveseven_marking = 0;
  const auto plain = build_new_design_sheets(context, {});
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(names_of(*plain), kPistolSheetNames);
  EXPECT_EQ((*plain)[0].image.width, 2048u);
  EXPECT_EQ(first_pixel((*plain)[0].image), (KitColour{150, 150, 150, 255}));
  EXPECT_EQ(count_colour((*plain)[0].image, {96, 14, 16, 255}), 0u);

  // Only the marking changes between the two builds, so differences come from it alone: its two
  // colours must appear in the first sheet, and the other two sheets must stay identical.
  context.fiveseven_marking = 1;
  const auto marked = build_new_design_sheets(context, {});
  ASSERT_TRUE(marked) << marked.error();
  EXPECT_GT(count_colour((*marked)[0].image, {96, 14, 16, 255}), 0u);
  EXPECT_GT(count_colour((*marked)[0].image, {52, 8, 10, 255}), 0u);
  EXPECT_EQ((*marked)[1].image, (*plain)[1].image);
  EXPECT_EQ((*marked)[2].image, (*plain)[2].image);

  // Without the embedded files the folder is used.
  context.fiveseven_files.reset();
  // The folder holds pictures but no models, so the marking has to be off for this build to
  // succeed.
  context.fiveseven_marking = 0;
  const auto from_folder = build_new_design_sheets(context, {});
  ASSERT_TRUE(from_folder) << from_folder.error();
  EXPECT_EQ(first_pixel((*from_folder)[0].image), (KitColour{90, 90, 90, 255}));
}

// The marking stays on and the models stay missing in the size cases too, yet the edge is what
// gets reported, so the size is checked before the models are needed.
TEST(NewDesignSheets, FiveSevenErrors) {
  BuildContext context;
  context.variant = 4;
  EXPECT_EQ(build_new_design_sheets(context, {}).error(), "FiveSeven braucht service_ordner oder eingebettete Daten");

  context.fiveseven_files = fiveseven_files(false);
  context.fiveseven_marking = 1;
  EXPECT_EQ(build_new_design_sheets(context, {}).error(), "model_0.obj nicht eingebettet");
  // Edges of 2048·(1 + size): 6144 is no power of two, and the largest setting asks for 524288.
  for (const auto& [size, edge] : {std::pair{2, 6144}, std::pair{255, 524288}}) {
    // Size 2 gives 2048·3 = 6144. Size 255 gives 2048·256 = 524288, which is a power of two and
    // must be refused all the same.
    context.fiveseven_sheet_size = static_cast<std::uint8_t>(size);
    EXPECT_EQ(build_new_design_sheets(context, {}).error(),
              fmt::format("Atlaskante {} ist keine brauchbare Zweierpotenz", edge));
  }
}

// Gives each test a folder of its own with the eight service pistol pictures and a context of
// variant 3 pointing to it. The folder is a member, so it lasts as long as the context that names
// it.
class ServicePistolSheets : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* part : {"Body", "Magazine"}) {
      for (const char* kind : {"BaseColor", "Normal", "Metallic", "Roughness"}) {
        ASSERT_TRUE(save_png(folder_.path() / fmt::format("ServicePistol_{}_{}.png", part, kind),
                             testkit::flat_picture(4, 4, {70, 70, 70, 255})));
      }
    }
    context_.variant = 3;
    context_.service_ordner = folder_.path();
  }

  testkit::TempDir folder_{"service-sheets"};
  BuildContext context_;
};

// The package must hold all three sheets, since the new atlas is built over them; uncompressed
// formats let the old pixels be compared exactly.
TEST_F(ServicePistolSheets, BuildsOverTheGamesCurrentSheets) {
  const testkit::Bytes package = testkit::weapon_texture_package({
      {.name = "FN57_SAM_D", .format = TextureFormat::of(TextureFormatTag::RGBA8)},
      {.name = "FN57_SAM_N", .format = TextureFormat::of(TextureFormatTag::RGBA8)},
      {.name = "FN57_SAM_S", .format = TextureFormat::of(TextureFormatTag::RGBA8)},
  });
  const auto sheets = build_new_design_sheets(context_, package);
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ(names_of(*sheets), kPistolSheetNames);
  // The top left quarter holds the game's current sheet, scaled up (the kit's RGBA8 texture
  // decodes to its picture exactly; a normal map is not deblocked).
  const RgbaImage game = resize_image(testkit::kit_texture_picture(16, 16), 1024, 1024);
  const RgbaImage& n = (*sheets)[1].image;
  ASSERT_EQ(n.width, 2048u);
  // Points on the diagonal, from the corner to 1023, the last pixel of the 1024 wide quarter. The
  // same point has different byte offsets because the rows differ in length: at 333 it is
  // (333·2048 + 333)·4 in the sheet and (333·1024 + 333)·4 in the scaled picture.
  for (const std::uint32_t at : {0u, 333u, 1023u}) {
    const std::size_t in_sheet = (std::size_t{at} * n.width + at) * 4;
    const std::size_t in_game = (std::size_t{at} * game.width + at) * 4;
    EXPECT_TRUE(
        std::equal(game.pixels.begin() + in_game, game.pixels.begin() + in_game + 4, n.pixels.begin() + in_sheet))
        << at;
  }
}

// Two bytes are too short for the first four-byte read of the package, so its error comes through
// in debug form.
TEST_F(ServicePistolSheets, Errors) {
  EXPECT_EQ(build_new_design_sheets(context_, testkit::bytes_of("xx")).error(),
            "Lese(Ende { offset: 0, brauche: 4, habe: 2 })");
  const testkit::Bytes no_normal = testkit::weapon_texture_package({{.name = "FN57_SAM_D"}, {.name = "FN57_SAM_S"}});
  EXPECT_EQ(build_new_design_sheets(context_, no_normal).error(), "FN57_SAM_N fehlt im Texturpaket");

  context_.service_ordner.reset();
  context_.fiveseven_files = fiveseven_files(false);  // the FiveSeven's files serve only variant 4
  // This package lacks the normal sheet as well, so the expected text shows that the missing
  // folder is reported before the package's contents.
  EXPECT_EQ(build_new_design_sheets(context_, no_normal).error(), "Neuentwurf braucht service_ordner (PBR-Bilder)");
}

}  // namespace
}  // namespace bs
