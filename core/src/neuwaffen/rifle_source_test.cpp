/*
 * Compares a rifle source with the free functions behind it. Kit data is written to bytes and
 * turned into a source, whose bakes, names and installed package must equal those made directly
 * from the decoded data. The remaining cases pin the error texts, the order of the checks and the
 * release of handles after an install.
 */
#include "neuwaffen/rifle_source.h"

#include <gtest/gtest.h>

#include "neuwaffen/hd_rifle_install.h"
#include "neuwaffen/rifle_sheet_bake.h"
#include "testkit/mesh_package.h"
#include "testkit/rifle_data_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitRifleData;

// Kit data whose sheet 0 carries the frame as a procedural quad of kind 0, which the finish
// tints, at 256 texels.
KitRifleData kit_tinted_frame(std::uint8_t finish) {
  KitRifleData kit = testkit::kit_rifle_data();
  kit.finish = finish;
  kit.sheets[0] = {256, 32.0f};
  // Skips all parts and then turns part 0 back on, so that the finish of the frame alone decides
  // what the bake shows.
  for (auto& part : kit.parts) part.skip_bake = 1;
  kit.parts[0].skip_bake = 0;
  for (auto& triangle : kit.parts[0].triangles) {
    triangle.kind = 0;
    triangle.image_set = 255;
    // All triangles of the part get the same three corners and therefore cover the same patch of
    // the sheet.
    triangle.corners[0].uv = {100, 100};
    triangle.corners[1].uv = {1900, 100};
    triangle.corners[2].uv = {100, 1900};
  }
  return kit;
}

// A refused source is recorded as a test failure and comes back as a null handle, so callers check
// the handle or use it in cases where the data is known to be good.
WeaponSourceHandle source_of(const KitRifleData& kit, std::uint8_t finish) {
  auto source = new_rifle_source(testkit::rifle_data_bytes(kit), finish);
  EXPECT_TRUE(source) << source.error();
  return source.value_or(nullptr);
}

TEST(RifleSource, FinishArgumentReplacesTheDatasFinish) {
  const WeaponSourceHandle source = source_of(kit_tinted_frame(4), 0);
  ASSERT_TRUE(source);
  const auto baked = source->bake_sheet(0);
  ASSERT_TRUE(baked) << baked.error();
  // Without covered texels the comparisons below could match on two blank sheets.
  EXPECT_GT(baked->covered, 0u);
  const RifleData standard = read_hd_rifle_data(testkit::rifle_data_bytes(kit_tinted_frame(0))).value();
  // Data carrying 4 but opened with 0 must bake exactly like data that carries 0 itself. The
  // reverse pairing after it, 0 in the data and 4 as the argument, must differ, which shows that
  // the finish reaches the texels at all.
  EXPECT_EQ(baked->D, build_rifle_sheet(standard, 0)->D);
  // The data's own woodland finish would have tinted the frame.
  EXPECT_NE(source_of(kit_tinted_frame(0), 4)->bake_sheet(0)->D, baked->D);
}

TEST(RifleSource, RefusesFinishesAndDataItCannotUse) {
  struct Case {
    Bytes data;
    std::uint8_t finish;
    std::string error;
  };
  const Bytes good = testkit::rifle_data_bytes(testkit::kit_rifle_data());
  const Bytes damaged(good.begin(), good.end() - 1);
  // Finish 5 is the first one refused. Pairing a bad finish with junk or empty data shows that the
  // finish is checked before the bytes are looked at; finish 4 is the highest accepted, so the
  // last case gets as far as the reader.
  for (const Case& c : std::vector<Case>{
           {good, 5, "rifle: there is no finish number 5"},
           {Bytes{'j', 'u', 'n', 'k'}, 5, "rifle: there is no finish number 5"},
           {Bytes{}, 255, "rifle: there is no finish number 255"},
           {damaged, 4, "The rifle in high detail could not be read: the high-detail rifle data is damaged"},
       }) {
    const auto source = new_rifle_source(c.data, c.finish);
    ASSERT_FALSE(source) << c.error;
    EXPECT_EQ(source.error(), c.error);
  }
}

TEST(RifleSource, NamesThreeTexturesPerSheetInSheetOrder) {
  const RifleData rifle = read_hd_rifle_data(testkit::rifle_data_bytes(testkit::kit_rifle_data())).value();
  const std::vector<std::string> names = rifle_sheet_names(rifle);
  // Six sheets with three channels each.
  ASSERT_EQ(names.size(), 18u);
  EXPECT_EQ(names[0], "FN2000_SAM_Frame_D");
  EXPECT_EQ(names[1], "FN2000_SAM_Frame_N");
  EXPECT_EQ(names[2], "FN2000_SAM_Frame_S");
  EXPECT_EQ(names[17], "FN2000_SAM_FCS_S");

  const std::vector<SheetNameTriple> triples = source_of(testkit::kit_rifle_data(), 0)->sheet_names();
  ASSERT_EQ(triples.size(), kRifleSheetCount);
  for (std::size_t s = 0; s < triples.size(); ++s)
    EXPECT_EQ(triples[s], (SheetNameTriple{names[3 * s], names[3 * s + 1], names[3 * s + 2]})) << s;

  // The sheet packing plans each bake's memory by its sheet's edge.
  KitRifleData sized = testkit::kit_rifle_data();
  // One sheet gets its own size, so an edge looked up under the wrong index would show.
  sized.sheets[4].size = 4096;
  const WeaponSourceHandle source = source_of(sized, 0);
  EXPECT_EQ(source->sheet_edge(4), 4096u);
  EXPECT_EQ(source->sheet_edge(0), sized.sheets[0].size);
  // The sheet count is the first index past the end, where the edge is 0 rather than an error.
  EXPECT_EQ(source->sheet_edge(kRifleSheetCount), 0u);
}

TEST(RifleSource, HandsOnReflexSheetsAndRefusesSheetsPastTheSix) {
  const WeaponSourceHandle source = source_of(testkit::kit_rifle_data(), 1);
  const std::vector<Sheet> reflex = source->reflex_sheets();
  ASSERT_EQ(reflex.size(), 2u);
  EXPECT_EQ(reflex[0].name, "FN2000_SAM_Reflex_D");
  EXPECT_EQ(reflex[1].name, "FN2000_SAM_Reflex_N");
  // The source passes the index on unchecked, so this text comes from build_rifle_sheet.
  const auto past = source->bake_sheet(6);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "rifle: there is no sheet number 6");
}

TEST(RifleSource, InstallKeepsTheSourceAliveOnlyWhileTheRebuildRuns) {
  std::vector<testkit::KitImport> imports = {{"Core", "Package", "Weapons"}};
  for (const std::string_view name : kRifleMaterials) imports.push_back({"Engine", "Shader", std::string(name)});
  std::vector<testkit::KitObject> objects;
  for (const std::string_view slot : kRifleSlots)
    objects.push_back(testkit::mesh_object(std::string(slot), testkit::kit_square_mesh()));
  const Bytes package = testkit::package_with_objects(objects, testkit::PackageLayout::Scx, imports);

  const Bytes data = testkit::rifle_data_bytes(testkit::kit_rifle_data());
  const WeaponSourceHandle source = new_rifle_source(data, 2).value();
  const auto installed = source->install(source, package);
  ASSERT_TRUE(installed) << installed.error();
  auto rifle = read_hd_rifle_data(data).value();
  rifle.finish = 2;
  const auto direct = install_rifle(std::make_shared<const RifleData>(std::move(rifle)), package);
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(installed->package, direct->package);
  // `installed` still exists here, yet the count is back to one: the handle passed by value and
  // the pointers derived from it are gone, and the result holds none of them.
  EXPECT_EQ(source.use_count(), 1);

  // The same objects without the material imports make the rebuild fail, and the source hands that
  // error on unchanged.
  const auto missing = source->install(source, testkit::package_with_objects(objects, testkit::PackageLayout::Scx));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "import FN2000_SAM_Frame is missing");
}

}  // namespace
}  // namespace bs
