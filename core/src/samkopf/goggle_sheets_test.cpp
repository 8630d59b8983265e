/*
 * Checks both loading routes against one set of kit pictures: each route must give them back
 * unchanged and in order, and each broken input must give its own error. The inputs are built in
 * memory by the test kit, as bundle entries, packages or .lin files, and then damaged in one place
 * per case. The failure tests run as tables whose first field names the case in the output.
 */
#include "samkopf/goggle_sheets.h"

#include <gtest/gtest.h>

#include "bild/png.h"
#include "testkit/da_texture_kit.h"
#include "testkit/goggles_sheets_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/package_builder.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;

// Shared by all tests as both input and expected result, so a comparison also catches swapped
// sheets.
const std::array<RgbaImage, 3> kPictures = testkit::kit_goggle_pictures();

TEST(GoggleSheets, BundleGivesTheThreePicturesInOrder) {
  const auto sheets = load_bundle_goggle_sheets(testkit::goggle_bundle_entries(kPictures));
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ(*sheets, kPictures);
}

TEST(GoggleSheets, BundleFailures) {
  const auto full = testkit::goggle_bundle_entries(kPictures);
  // Each variant starts from the full bundle and changes one thing, so the error can only come
  // from that change.
  auto without_s = full;
  without_s.pop_back();
  auto wrong_case = full;
  wrong_case[0].name = "Brille/gogo_d.png";
  auto damaged = full;
  const Bytes junk = {1, 2, 3, 4, 5};
  damaged[1].payload = std::make_shared<const Bytes>(junk);
  // The expected text is taken from the PNG reader itself, so a change of its wording does not
  // break this test.
  const auto decoded = decode_png(junk);
  ASSERT_FALSE(decoded);
  const std::string png_error = decoded.error();

  struct Case {
    const char* what;
    std::vector<AssetItem> bundle;
    std::string error;
  };
  const Case cases[] = {
      {"the specular sheet missing, after the first two decoded", without_s, "brille/gogo_s.png fehlt im Buendel"},
      {"names compared exactly", wrong_case, "brille/gogo_d.png fehlt im Buendel"},
      {"a picture that is no PNG: the reader's text", damaged, png_error},
  };
  for (const Case& c : cases) {
    const auto sheets = load_bundle_goggle_sheets(c.bundle);
    ASSERT_FALSE(sheets) << c.what;
    EXPECT_EQ(sheets.error(), c.error) << c.what;
  }
}

TEST(GoggleSheets, DoubleAgentLinGivesTheThreePictures) {
  // Both packages inside one CommonTex.lin, behind a path list naming them.
  const auto sheets = load_da_goggle_sheets(testkit::goggle_common_tex_lin(kPictures));
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ(*sheets, kPictures);
}

TEST(GoggleSheets, DoubleAgentFailures) {
  const TextureFormat p8 = TextureFormat::of(TextureFormatTag::P8);
  const Bytes out_of_file =
      testkit::with_last_export_size(testkit::da_texture_package({{"gogo_d", kPictures[0]}}), 100000);
  // The texture's body cut short by 20 bytes, so that its last level does not read.
  const Bytes one = testkit::da_texture_package({{"gogo_d", kPictures[0]}});
  // Parsed only to learn the export's real size, from which the 20 bytes are then taken off.
  const auto parsed = parse_package(one);
  ASSERT_TRUE(parsed);
  const Bytes damaged_body = testkit::with_last_export_size(one, parsed->exports[0].serial_size - 20);

  // The file is found under its path but its content is no package, so the error must come from
  // parsing and not from the search in the .lin.
  testkit::LinWriter bad_lin;
  bad_lin.file(testkit::whole_file("..\\Textures\\sc4_Sam.utx", testkit::bytes_of("not a package at all")));

  struct Case {
    const char* what;
    Bytes source;
    std::string error;  // the whole text, or its start when `prefix`
    bool prefix = false;
  };
  // The order of loading decides which error shows: the palette case passes gogo_d and fails at
  // the second sheet, while a package without gogo_d fails at the first.
  const Case cases[] = {
      // The source is sc4_Sam.utx itself, so go_s_pc is looked for there.
      {"a package without the specular sheet", testkit::goggle_sam_package(kPictures),
       "go_s_pc fehlt in sc4_Sam_PC.utx"},
      {"a package without gogo_d", testkit::goggle_sam_pc_package(kPictures), "gogo_d fehlt in sc4_Sam.utx"},
      {"gogo_d not of class Texture",
       testkit::da_texture_package({{"gogo_d", kPictures[0], TextureFormat::of(TextureFormatTag::RGBA8), false, "Shader"}}),
       "gogo_d fehlt in sc4_Sam.utx"},
      {"a palette texture without palette",
       testkit::da_texture_package({{"gogo_d", kPictures[0]}, {"gogo_n", kPictures[1], p8}}), "gogo_n: nicht auspackbar"},
      {"data outside the package", out_of_file, "gogo_d: ausserhalb"},
      {"a body that does not read", damaged_body, "gogo_d: ", true},
      {"three bytes are taken as a .lin", Bytes{0xC1, 0x83, 0x2A}, "sc4_Sam.utx is not in the .lin file"},
      {"a .lin whose package does not parse", bad_lin.build(), "sc4_Sam.utx: ", true},
  };
  for (const Case& c : cases) {
    const auto sheets = load_da_goggle_sheets(c.source);
    ASSERT_FALSE(sheets) << c.what;
    // Cases with `prefix` end in another reader's text, so only the part put in front of it is
    // pinned.
    if (c.prefix) {
      EXPECT_TRUE(sheets.error().starts_with(c.error)) << c.what << ": " << sheets.error();
    } else {
      EXPECT_EQ(sheets.error(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace bs
