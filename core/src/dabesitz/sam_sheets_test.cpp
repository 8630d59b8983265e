/*
 * Checks build_sam_sheets and suit_specular_side against a small package that the test kit builds
 * in memory. A test hands over package bytes and jobs, each job holding three pictures, the
 * materials to retarget, a name prefix and a side length. It then parses the returned bytes afresh
 * to see where the materials point and what the new textures hold. The lookup helpers unwrap with
 * value(), so a missing export ends a test with an exception. The shared kit package stays
 * constant, which lets tests compare their input against it afterwards.
 */
#include "dabesitz/sam_sheets.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fmt/format.h>

#include "material/material.h"
#include "props/properties.h"
#include "selfcheck/package_check.h"
#include "testkit/esam_tex_kit.h"
#include "testkit/pictures.h"
#include "textur/jump_marks.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using testkit::Bytes;
using KitColour = testkit::Colour;
using testkit::KitSamMaterial;
using testkit::KitSamTexture;

const TextureFormat kDxt1 = TextureFormat::of(TextureFormatTag::DXT1);
const TextureFormat kRgba8 = TextureFormat::of(TextureFormatTag::RGBA8);

// The three colours differ from one another by more than 8 in at least one channel, so
// expect_top_colour would notice two sheets that were swapped.
const KitColour kDiffuse = {200, 40, 40, 255};
const KitColour kNormal = {128, 128, 255, 255};
const KitColour kSpecular = {90, 90, 90, 255};

// Sam's suit materials as the game has them: a suit texture that links a high-resolution
// texture, a sleeve sharing the suit's textures, a glove whose diffuse stands under "Diffuse",
// an eye material in RGBA8, a strap with a diffuse texture only and a visor without specular.
std::vector<KitSamTexture> kit_textures() {
  // Order counts here: the failure test changes the class of textures[0] and relies on that being
  // Suit_D. The mix of formats and sides lets a test tell which texture a new sheet took its
  // format from.
  return {{"Suit_D", kDxt1, 32, "Suit_HiRes"}, {"Suit_HiRes", kDxt1, 64}, {"Suit_N", kDxt1, 32},
          {"Suit_S", kRgba8, 16},             {"Eye_D", kRgba8, 16},     {"Eye_N", kRgba8, 8},
          {"Eye_S", kRgba8, 8},               {"Strap_D", kRgba8, 8}};
}

std::vector<KitSamMaterial> kit_materials() {
  // The property names decide how a material is treated: only Base, Normal and SpecularMask get
  // retargeted, while a diffuse under "Diffuse" can still serve as the Vorbild.
  return {{"SamSuit", {{"Base", "Suit_D"}, {"Normal", "Suit_N"}, {"SpecularMask", "Suit_S"}}},
          {"SamSleeve", {{"Base", "Suit_D"}, {"Normal", "Suit_N"}, {"SpecularMask", "Suit_S"}}},
          {"SamGlove", {{"Diffuse", "Strap_D"}, {"Normal", "Suit_N"}, {"SpecularMask", "Suit_S"}}},
          {"SamEye", {{"Base", "Eye_D"}, {"Normal", "Eye_N"}, {"SpecularMask", "Eye_S"}}},
          {"SamStrap", {{"Diffuse", "Strap_D"}}},
          {"SamVisor", {{"Base", "Eye_D"}, {"Normal", "Eye_N"}}}};
}

// Built on the first call and then handed out by const reference, so tests that want their own
// bytes to hand over take a copy.
const Bytes& kit_package() {
  static const Bytes package = testkit::esam_tex_package(kit_textures(), kit_materials());
  return package;
}

// Pictures must stand in the order diffuse, normal, specular. They are deliberately smaller than
// the default side of 64, so the sheets have to be scaled up: the 32x32 specular picture is
// expected to end as a 64x64 sheet.
SuitSheetJob job(std::vector<std::string> materials, std::string prefix, std::uint32_t side = 64,
                 std::uint32_t specular_picture = 32) {
  return {{testkit::flat_picture(8, 8, kDiffuse), testkit::flat_picture(8, 8, kNormal),
           testkit::flat_picture(specular_picture, specular_picture, kSpecular)},
          std::move(materials),
          std::move(prefix),
          side};
}

// Gives the zero-based index of the first export with this name; a later duplicate is never
// reached.
std::optional<std::size_t> export_named(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    if (package.exports[i].object_name == name) return i;
  }
  return std::nullopt;
}

// The export that the material's property points at.
std::string channel_target(const Package& package, std::span<const std::uint8_t> bytes, std::string_view material,
                           std::string_view property) {
  const auto body = export_data(package.exports[export_named(package, material).value()], bytes).value();
  const auto props = parse_properties(body, 0, package.names).value();
  const auto ref = object_property_value(props.tags, property);
  // "-" stands for a property that is absent, "?" for a reference that resolves to no name, so a
  // failed comparison shows which of the two happened.
  return ref ? referenced_name(package, *ref).value_or("?") : "-";
}

TextureRecord texture_named(const Package& package, std::span<const std::uint8_t> bytes, std::string_view name) {
  const auto body = export_data(package.exports[export_named(package, name).value()], bytes).value();
  return read_texture(body, package.names).value();
}

// Every colour channel of the top level's first pixel within DXT1's rounding of `colour`.
void expect_top_colour(const TextureRecord& texture, const KitColour& colour) {
  const auto top = decode_texture_level(texture, 0, nullptr);
  ASSERT_TRUE(top);
  const KitColour got = testkit::colour_at(*top, 0, 0);
  // DXT1 keeps red and blue of its block colours in five bits, which are steps of about 8 (255 /
  // 31), hence the tolerance. Alpha is left out of the comparison.
  for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(got[c] - colour[c]), 8) << "channel " << c;
}

// A failed ASSERT_TRUE leaves only this helper, not the calling test. It still has to stand before
// the use of marks->wrong, because there is no value to look into when the check itself failed.
void expect_sound_package(std::span<const std::uint8_t> bytes) {
  EXPECT_EQ(count_findings(check_package_structure(bytes, "ESam_TEX.utx")).errors, 0u);
  const auto marks = check_texture_jump_marks(bytes);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_TRUE(marks->wrong.empty());
}

// The package edited the plain way, for comparison: the new textures (taken from the result)
// appended to a copy of the first job's diffuse texture, then each material's channels set and
// its data replaced one material at a time, each on a fresh parse, then the marks refreshed.
Bytes edited_one_step_at_a_time(const Bytes& input, const Package& result_package, const Bytes& result,
                                std::span<const SuitSheetJob> jobs) {
  // Relies on new exports standing behind the old ones: everything from before.exports.size()
  // onwards in the result counts as new. Taking the texture data from there means the comparison
  // covers the package layout and the material edits, not the picture encoding.
  const Package before = parse_package(input).value();
  std::vector<NewObject> objects;
  for (std::size_t i = before.exports.size(); i < result_package.exports.size(); ++i) {
    const auto data = export_data(result_package.exports[i], result).value();
    objects.push_back({result_package.exports[i].object_name, Bytes(data.begin(), data.end())});
  }
  // Needs at least one job with at least one material, since the first material of the first job
  // supplies the export that the new ones are modelled on.
  const auto model = export_named(before, jobs[0].materials[0]).value();
  const auto template_index = material_texture_slots(before, input, model).diffuse.value();
  Bytes bytes = append_objects(before, input, template_index, objects).value();
  for (const SuitSheetJob& job : jobs) {
    for (const std::string& material : job.materials) {
      // Replacing an object's data can shift what lies behind it, so offsets from an earlier parse
      // must not be used for the next material.
      const Package package = parse_package(bytes).value();
      const std::size_t index = export_named(package, material).value();
      const auto old = export_data(package.exports[index], bytes).value();
      Bytes data(old.begin(), old.end());
      const char* suffixes[] = {"_D", "_N", "_S"};
      const char* properties[] = {"Base", "Normal", "SpecularMask"};
      for (int c = 0; c < 3; ++c) {
        const auto target = export_named(package, job.texture_prefix + suffixes[c]).value();
        // An object reference counts exports from one, as zero means no object: the export at
        // index 8 is written as 9. Each round works on the data the previous one returned, so all
        // three channels end up in the same body.
        data = set_object_property(data, 0, package.names, properties[c], static_cast<std::int64_t>(target) + 1)
                   .value();
      }
      bytes = replace_object_data(package, bytes, index, data).value();
    }
  }
  // Has to come last, because the marks depend on where the texture data lies and each replacement
  // above may have moved it.
  refresh_texture_jump_marks(bytes).value();
  return bytes;
}

TEST(BuildSamSheets, OneJobAppendsThreeSheetsAndPointsEveryMaterialAtThem) {
  const Bytes input = kit_package();
  // Shows that the input is in order beforehand, so a finding at the end must come from the build.
  expect_sound_package(input);
  const Package kit = parse_package(input).value();
  const auto suit_body = export_data(kit.exports[export_named(kit, "Suit_D").value()], input).value();
  // The suit texture must really carry the link here; otherwise its absence from the new sheet
  // further down would prove nothing.
  ASSERT_TRUE(object_property_value(parse_properties(suit_body, 0, kit.names)->tags, "LinkedHiResTexture"));

  const std::vector<SuitSheetJob> jobs = {job({"SamSuit", "SamSleeve"}, "SamSwatDA")};
  const auto result = build_sam_sheets(input, jobs);
  ASSERT_TRUE(result) << result.error();
  // The input bytes must come out of the call unchanged; the result is a separate buffer.
  EXPECT_EQ(input, kit_package());

  // The whole report is pinned including its order: sheets first, then one line for each material,
  // then the marks and the closing summary. The eight kit textures and three new sheets make the
  // 11 pictures.
  EXPECT_EQ(result->report, (std::vector<std::string>{
                                "SamSwatDA_D: 64x64 DXT1 nach Vorbild Suit_D",
                                "SamSwatDA_N: 64x64 DXT1 nach Vorbild Suit_N",
                                "SamSwatDA_S: 64x64 RGBA8 nach Vorbild Suit_S",
                                "SamSuit -> SamSwatDA_D (Base, Normal, SpecularMask)",
                                "SamSleeve -> SamSwatDA_D (Base, Normal, SpecularMask)",
                                // The new names push every object's data back: all marks move.
                                "11 Textur-Sprungmarken nachgezogen",
                                fmt::format("ESam_TEX.utx {} -> {} B, 11 Bilder lesbar, 11 Marken stimmen",
                                            input.size(), result->bytes.size()),
                            }));
  const Package package = parse_package(result->bytes).value();
  for (const char* material : {"SamSuit", "SamSleeve"}) {
    EXPECT_EQ(channel_target(package, result->bytes, material, "Base"), "SamSwatDA_D");
    EXPECT_EQ(channel_target(package, result->bytes, material, "Normal"), "SamSwatDA_N");
    EXPECT_EQ(channel_target(package, result->bytes, material, "SpecularMask"), "SamSwatDA_S");
  }
  // No job names SamEye, so its reference must still lead to the old texture although the package
  // was rebuilt around it.
  EXPECT_EQ(channel_target(package, result->bytes, "SamEye", "Base"), "Eye_D");

  // Each sheet carries its own picture, in the Vorbild's format, halved down to side 4; the
  // suit's link to its high-resolution texture is not copied, and the old textures stay.
  const TextureRecord diffuse = texture_named(package, result->bytes, "SamSwatDA_D");
  EXPECT_EQ(diffuse.format, kDxt1);
  // Five levels are the sides 64, 32, 16, 8 and 4; the chain stops there and does not go on to 2
  // and 1.
  EXPECT_EQ(diffuse.mips.size(), 5u);
  EXPECT_EQ(diffuse.mips.back().usize, 4u);
  expect_top_colour(diffuse, kDiffuse);
  expect_top_colour(texture_named(package, result->bytes, "SamSwatDA_N"), kNormal);
  const TextureRecord specular = texture_named(package, result->bytes, "SamSwatDA_S");
  EXPECT_EQ(specular.format, kRgba8);
  expect_top_colour(specular, kSpecular);
  const auto new_body = export_data(package.exports[export_named(package, "SamSwatDA_D").value()], result->bytes);
  EXPECT_FALSE(object_property_value(parse_properties(*new_body, 0, package.names)->tags, "LinkedHiResTexture"));
  // The old texture keeps its side of 32, which shows that the 64x64 sheet was added beside it and
  // did not replace it.
  EXPECT_EQ(texture_named(package, result->bytes, "Suit_D").usize, 32);
  expect_sound_package(result->bytes);
}

TEST(BuildSamSheets, TwoJobsAppendSixTexturesCopiedFromTheFirstDiffuseVorbild) {
  const std::vector<SuitSheetJob> jobs = {job({"SamSuit"}, "SamSpiderDA"), job({"SamEye", "SamSleeve"}, "SamSpy03DA")};
  const auto result = build_sam_sheets(kit_package(), jobs);
  ASSERT_TRUE(result) << result.error();

  const Package before = parse_package(kit_package()).value();
  const Package after = parse_package(result->bytes).value();
  ASSERT_EQ(after.exports.size(), before.exports.size() + 6);
  // Suit_D is the diffuse of the first job's first material. Class, outer and flags of all six new
  // exports are expected to match it, even for the second job, whose own Vorbild is Eye_D.
  const ExportEntry& model = before.exports[export_named(before, "Suit_D").value()];
  const std::vector<std::string> names = {"SamSpiderDA_D", "SamSpiderDA_N", "SamSpiderDA_S",
                                          "SamSpy03DA_D",  "SamSpy03DA_N",  "SamSpy03DA_S"};
  for (std::size_t k = 0; k < names.size(); ++k) {
    // New exports follow the old ones job by job, and within a job in the order D, N, S. Old
    // exports keep their indices that way, so references to them stay valid.
    const ExportEntry& e = after.exports[before.exports.size() + k];
    EXPECT_EQ(e.object_name, names[k]);
    EXPECT_EQ(e.class_name, model.class_name);
    EXPECT_EQ(e.outer, model.outer);
    EXPECT_EQ(e.object_flags, model.object_flags);
  }
  // The second job's sheets take the formats of its own Vorbilder.
  EXPECT_EQ(texture_named(after, result->bytes, "SamSpy03DA_D").format, kRgba8);
  // SamSuit and SamSleeve shared Suit_D before, yet they now part ways: each follows the job that
  // names it.
  EXPECT_EQ(channel_target(after, result->bytes, "SamSuit", "Base"), "SamSpiderDA_D");
  EXPECT_EQ(channel_target(after, result->bytes, "SamSleeve", "Base"), "SamSpy03DA_D");
  EXPECT_EQ(channel_target(after, result->bytes, "SamEye", "SpecularMask"), "SamSpy03DA_S");
  expect_sound_package(result->bytes);
}

TEST(BuildSamSheets, AMaterialNamedAgainEndsOnTheLaterSheets) {
  // Each naming starts from the data the one before left; the eye's Base grows from a one-byte
  // to a two-byte reference on the way, which moves every object behind it.
  std::vector<KitSamTexture> textures = kit_textures();
  // With the fillers at least 68 exports stand before the new sheets, so references to these start
  // at 69 or more. A one-byte compact index reaches only 63, which forces the longer form.
  for (int i = 0; i < 60; ++i) textures.push_back({"Filler" + std::to_string(i), kRgba8, 4});
  const Bytes input = testkit::esam_tex_package(textures, kit_materials());
  // Both materials occur in both jobs, and SamSuit even twice in the second, so one material's
  // data is rewritten up to three times in a single build.
  const std::vector<SuitSheetJob> jobs = {job({"SamEye", "SamSuit"}, "SamSwatDA"),
                                          job({"SamSuit", "SamEye", "SamSuit"}, "SamSpy03DA")};
  const auto result = build_sam_sheets(input, jobs);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->report[8], "SamSuit -> SamSpy03DA_D (Base, Normal, SpecularMask)");
  EXPECT_EQ(result->report[10], "SamSuit -> SamSpy03DA_D (Base, Normal, SpecularMask)");
  const Package package = parse_package(result->bytes).value();
  EXPECT_EQ(channel_target(package, result->bytes, "SamSuit", "Base"), "SamSpy03DA_D");
  EXPECT_EQ(channel_target(package, result->bytes, "SamEye", "SpecularMask"), "SamSpy03DA_S");
  expect_sound_package(result->bytes);
  // Byte equality is stricter than the checks above: sizes, offsets and marks must also match what
  // separate edits, one material at a time, would give.
  EXPECT_EQ(result->bytes, edited_one_step_at_a_time(input, package, result->bytes, jobs));
}

TEST(BuildSamSheets, OnlyTheThreeExactPropertiesAreRetargeted) {
  // The glove's diffuse stands under "Diffuse": it serves as the Vorbild but keeps pointing at
  // the old texture.
  const std::vector<SuitSheetJob> jobs = {job({"SamGlove"}, "SamShanghaiDA")};
  const auto result = build_sam_sheets(kit_package(), jobs);
  ASSERT_TRUE(result) << result.error();
  // Strap_D is RGBA8, so the diffuse sheet is too, unlike the DXT1 sheet that SamSuit gets.
  EXPECT_EQ(result->report[0], "SamShanghaiDA_D: 64x64 RGBA8 nach Vorbild Strap_D");
  // The brackets list just the properties that were changed. The line names the D sheet all the
  // same, although this material does not point at it.
  EXPECT_EQ(result->report[3], "SamGlove -> SamShanghaiDA_D (Normal, SpecularMask)");
  const Package package = parse_package(result->bytes).value();
  EXPECT_EQ(channel_target(package, result->bytes, "SamGlove", "Diffuse"), "Strap_D");
  EXPECT_EQ(channel_target(package, result->bytes, "SamGlove", "Normal"), "SamShanghaiDA_N");
  expect_sound_package(result->bytes);
}

TEST(SuitSpecularSide, OwnPowerOfTwoSizeElseAQuarterOfTheSide) {
  struct Case {
    std::uint32_t width, height, side, expected;
  };
  // A power-of-two size is kept if it is neither too small nor above the side: 64 stays at side
  // 1024, but 32 and 2048 both give 1024 / 4 = 256. The quarter itself is not rounded to a power
  // of two, as 260 / 4 = 65 shows. For 1024x512 the expected side is 512.
  const Case cases[] = {
      {512, 512, 1024, 512},   {2048, 2048, 1024, 256}, {48, 48, 1024, 256},    {1024, 512, 1024, 512},
      {600, 600, 1024, 256},   {32, 32, 1024, 256},     {64, 64, 1024, 64},     {4096, 4096, 4096, 4096},
      {300, 300, 4096, 1024},  {8192, 8192, 4096, 1024}, {100, 100, 256, 64},   {100, 100, 260, 65},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suit_specular_side(c.width, c.height, c.side), c.expected)
        << c.width << "x" << c.height << " at side " << c.side;
  }
}

TEST(BuildSamSheets, TheSpecularSheetFollowsItsOwnPictureAtSide1024) {
  // A 512x512 specular picture keeps its size at side 1024, whereas the 8x8 diffuse picture is
  // scaled up to the full side.
  const std::vector<SuitSheetJob> jobs = {job({"SamEye"}, "SamCozumelDA", 1024, 512)};
  const auto result = build_sam_sheets(kit_package(), jobs);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->report[0], "SamCozumelDA_D: 1024x1024 RGBA8 nach Vorbild Eye_D");
  EXPECT_EQ(result->report[2], "SamCozumelDA_S: 512x512 RGBA8 nach Vorbild Eye_S");
}

TEST(BuildSamSheets, Side4096GivesA1024SpecularSheet) {
  // 48 is no power of two, so the specular sheet falls back to 4096 / 4 = 1024 while the other two
  // take the full side.
  const std::vector<SuitSheetJob> jobs = {job({"SamSuit"}, "SamSpiderDA", 4096, 48)};
  const auto result = build_sam_sheets(kit_package(), jobs);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->report[0], "SamSpiderDA_D: 4096x4096 DXT1 nach Vorbild Suit_D");
  EXPECT_EQ(result->report[1], "SamSpiderDA_N: 4096x4096 DXT1 nach Vorbild Suit_N");
  EXPECT_EQ(result->report[2], "SamSpiderDA_S: 1024x1024 RGBA8 nach Vorbild Suit_S");
  expect_sound_package(result->bytes);
}

TEST(BuildSamSheets, FailuresNameTheirCauseAndChangeNothing) {
  SuitSheetJob two_pictures = job({"SamSuit"}, "X");
  two_pictures.pictures.pop_back();
  SuitSheetJob empty_normal = job({"SamSuit"}, "X");
  // Index 1 is the normal picture, which is why the error is expected to name X_N.
  empty_normal.pictures[1] = RgbaImage{};
  struct Case {
    const char* what;
    std::vector<SuitSheetJob> jobs;
    std::string expected;
  };
  // The first material of a job acts as the model and needs all three channels, so SamVisor fails
  // there. A later material fails only when it has none of the three, as SamStrap does. The
  // wording for an unknown material also depends on its place: only the first one's message names
  // the package.
  const std::vector<Case> cases = {
      {"no job", {}, "keine Gruppe"},
      {"two pictures", {two_pictures}, "brauche genau drei Blaetter (D, N, S)"},
      {"no material", {job({}, "X")}, "kein Material genannt"},
      {"unknown model", {job({"SamHat"}, "X")}, "SamHat fehlt in ESam_TEX.utx"},
      {"model without specular", {job({"SamVisor", "SamSuit"}, "X")}, "SamVisor: Kanal SpecularMask fehlt"},
      {"side not a power of two", {job({"SamSuit"}, "X", 48)}, "48x48 ist keine Zweierpotenz"},
      {"side 0", {job({"SamSuit"}, "X", 0)}, "0x0 ist keine Zweierpotenz"},
      {"picture without pixels", {empty_normal}, "X_N: Bild ohne Pixel"},
      {"later material unknown", {job({"SamSuit", "SamHat"}, "X")}, "SamHat fehlt"},
      {"later material without the three", {job({"SamSuit", "SamStrap"}, "X")},
       "SamStrap fuehrt keinen der drei Kanaele"},
      {"second job bad", {job({"SamSuit"}, "X"), job({"SamVisor"}, "Y")}, "SamVisor: Kanal SpecularMask fehlt"},
  };
  // One buffer goes through all the cases, so the comparison after the loop would show a change
  // made by any of them.
  const Bytes input = kit_package();
  for (const Case& c : cases) {
    const auto result = build_sam_sheets(input, c.jobs);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.expected) << c.what;
  }
  EXPECT_EQ(input, kit_package());

  const Bytes not_a_package(64, 0);
  const auto unreadable = build_sam_sheets(not_a_package, std::vector<SuitSheetJob>{job({"SamSuit"}, "X")});
  ASSERT_FALSE(unreadable);
  // Only the start of the text is pinned; the rest comes from the package reader and is printed
  // when the check fails.
  EXPECT_TRUE(unreadable.error().starts_with("ESam_TEX.utx: ")) << unreadable.error();

  // A model whose diffuse is a texture body under another class: its copies are of that class
  // too, so the material finds no new Texture to point at.
  std::vector<KitSamTexture> textures = kit_textures();
  // Index 0 is Suit_D, the diffuse of SamSuit and therefore the export whose class the new
  // textures inherit.
  textures[0].class_name = "TexModifier";
  const Bytes other_class = testkit::esam_tex_package(textures, kit_materials());
  const auto not_texture = build_sam_sheets(other_class, std::vector<SuitSheetJob>{job({"SamSuit"}, "X")});
  ASSERT_FALSE(not_texture);
  EXPECT_EQ(not_texture.error(), "X_D fehlt nach dem Anbau");

  const Bytes plain = testkit::esam_tex_package(kit_textures(), kit_materials(), testkit::PackageLayout::Plain);
  const auto refused = build_sam_sheets(plain, std::vector<SuitSheetJob>{job({"SamSuit"}, "X")});
  ASSERT_FALSE(refused);
  // The prefix "Anbau:" tells this refusal apart from an unreadable file: the plain layout gets
  // past the first read and is turned down only when objects are to be appended.
  EXPECT_TRUE(refused.error().starts_with("Anbau: KeinPaket(\"")) << refused.error();
}

}  // namespace
}  // namespace bs
