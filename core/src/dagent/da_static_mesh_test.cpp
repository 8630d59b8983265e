/*
 * Feeds hand-built packages with a single mesh through the conversion and checks the part or the
 * exact error text. GunPackage supplies the names and imports, da_section_table encodes the
 * sections under test, da_static_mesh_body joins them to a triangle mesh, and with_body closes the
 * package. A section is written as first index, triangle count, optional second count and material
 * reference. Further tests cover the material fallback list, opening a package directly or out of
 * a .lin, and the weapon material name table.
 */
#include "dagent/da_static_mesh.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "testkit/da_mesh_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/package_builder.h"
#include "testkit/properties.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitDaSection;
using testkit::PackageBuilder;

// A package with one StaticMesh "Gun" whose body the test gives, and the imports "FN2000new"
// (-1 after the class imports are made) and "FN2000a" that sections refer to.
struct GunPackage {
  PackageBuilder b{testkit::PackageLayout::Scx};
  std::int64_t frame = 0;
  std::int64_t fcs = 0;

  GunPackage() {
    b.add_name("None");  // the mesh reader ends a property list at name index 0
    b.class_import("StaticMesh");
    frame = b.add_import("Engine", "Shader", "FN2000new");
    fcs = b.add_import("Engine", "Shader", "FN2000a");
  }
  // Meant for one call per object: a further call would add another export named Gun, and the
  // conversion takes the first match.
  Bytes with_body(const Bytes& body) {
    b.add_export("StaticMesh", "Gun", body);
    return b.build();
  }
};

TEST(ConvertDaStaticMesh, TakesVerticesIndicesAndSectionMaterials) {
  GunPackage p;
  const testkit::KitStaticMesh mesh = testkit::da_triangle_mesh(3);
  // The first section covers indices 0 to 5 with two triangles, the second starts at 6 and takes
  // the last three, which adds up to the nine indices of three triangles.
  const Bytes package = p.with_body(testkit::da_static_mesh_body(
      mesh, testkit::da_section_table({{0, 2, std::nullopt, p.frame}, {6, 1, std::nullopt, p.fcs}})));

  const auto part = convert_da_static_mesh(package, "Gun");
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(part->sections, (std::vector<DaSection>{{2, "FN2000new"}, {1, "FN2000a"}}));
  EXPECT_EQ(part->indices, mesh.indices);
  ASSERT_EQ(part->vertices.size(), mesh.vertices.size());
  EXPECT_EQ(part->vertices[3].x, 3.0f);
  // 768 / 2048 = 0.375, exact in a float, so plain equality is fine.
  EXPECT_EQ(part->vertices[3].u, 3 * 256 / 2048.0f);
  EXPECT_EQ(part->vertices[3].normal.bits, 3u);
}

TEST(ConvertDaStaticMesh, SectionCountsFromOneToSixtyFour) {
  // The limits and their neighbours. 64 also no longer fits the six value bits of a compact
  // index's first byte, so the count takes two bytes and the first record moves from offset 5 to
  // 6.
  for (const std::int64_t count : {0, 1, 64, 65}) {
    SCOPED_TRACE(count);
    GunPackage p;
    std::vector<KitDaSection> sections;
    // For count 0 one record is still written, and for 65 all records and triangles are there. The
    // stated count is thus the only thing left to refuse.
    for (std::int64_t k = 0; k < std::max<std::int64_t>(count, 1); ++k) {
      sections.push_back({static_cast<std::uint16_t>(3 * k), 1, std::nullopt, p.frame});
    }
    const Bytes package = p.with_body(testkit::da_static_mesh_body(
        testkit::da_triangle_mesh(sections.size()), testkit::da_section_table(sections, count)));
    const auto part = convert_da_static_mesh(package, "Gun");
    if (count == 1 || count == 64) {
      ASSERT_TRUE(part) << part.error();
      EXPECT_EQ(part->sections.size(), static_cast<std::size_t>(count));
    } else {
      EXPECT_EQ(part, std::unexpected(fmt::format("Gun: {} Sections sind nicht plausibel", count)));
    }
  }
}

TEST(ConvertDaStaticMesh, EveryMessage) {
  const auto mesh = [](std::size_t triangles, const Bytes& tail) {
    return testkit::da_static_mesh_body(testkit::da_triangle_mesh(triangles), tail);
  };
  const auto package_with = [](const Bytes& body) { return GunPackage().with_body(body); };
  // An absent second count repeats the first; the counts-differ case sets it to 2. Reference -1
  // only has to resolve to some named object, as the cases using it fail for other reasons.
  Bytes one_record = testkit::da_section_table({{0, 1, std::nullopt, -1}});
  // Five bytes up to and including the count, then the 18 fixed bytes of the record: the data ends
  // exactly where the material reference should begin.
  Bytes no_material(one_record.begin(), one_record.begin() + 5 + 18);
  Bytes cut_material = no_material;
  cut_material.push_back(0x40);  // a continuation bit with nothing after it
  // This body and the next fix the boundary of the not-delivered check: 64 leading zeros count as
  // absent whatever follows, while a nonzero 64th byte lets the body through to the mesh reader.
  Bytes first_64_zero(64, 0);
  first_64_zero.push_back(1);
  Bytes first_63_zero(63, 0);
  first_63_zero.push_back(1);
  // The 2 sits at offset 25, inside the first 64 bytes, so the body counts as delivered and the
  // mesh reader gets to reject the flag.
  Bytes box_flag(25, 0);
  box_flag.push_back(2);
  const Bytes not_a_package = testkit::bytes_of("no package");

  struct Case {
    std::string_view label;
    Bytes package;
    std::string want;
    std::string_view name = "Gun";
  };
  // The inputs get further into the conversion as the table goes on: package, export, data range,
  // delivery, mesh body, section table, then index coverage. An input has to pass the checks
  // before the one it targets.
  const std::vector<Case> cases = {
      {"not a package", not_a_package, debug_package_error(parse_package(not_a_package).error())},
      {"no such export", package_with(mesh(1, one_record)), "Pistol fehlt im DA-Paket", "Pistol"},
      {"data outside the package", testkit::with_last_export_size(package_with(mesh(1, one_record)), 100'000),
       "Gun: Daten ausserhalb"},
      {"no data", package_with({}), "Gun steckt nicht in Common.lin"},
      {"the first 64 bytes zero", package_with(first_64_zero), "Gun steckt nicht in Common.lin"},
      {"all of a short body zero", package_with(Bytes(10, 0)), "Gun steckt nicht in Common.lin"},
      // Read as a mesh with nothing in it; the tail block's count byte is one of the zeros.
      {"only 63 bytes zero", package_with(first_63_zero), "Gun: 0 Sections sind nicht plausibel"},
      {"the mesh reader refuses", package_with(box_flag), "Gun: Format(\"Box-IsValid = 2\")"},
      {"tail of four bytes", package_with(mesh(1, Bytes(4, 0))), "Gun: Sectionzahl fehlt"},
      {"count cut off", package_with(mesh(1, Bytes{0, 0, 0, 0, 0x40})), "Gun: Sectionzahl fehlt"},
      {"a record short", package_with(mesh(1, testkit::da_section_table({{0, 1, std::nullopt, -1}}, 2))),
       "Gun: Section 1: Satz zu kurz"},
      {"counts differ", package_with(mesh(1, testkit::da_section_table({{0, 1, 2, -1}}))), "Gun: Section 0: nt 1 != 2"},
      {"material missing", package_with(mesh(1, no_material)), "Gun: Material fehlt"},
      {"material cut off", package_with(mesh(1, cut_material)), "Gun: Material fehlt"},
      {"a gap", package_with(mesh(2, testkit::da_section_table({{0, 1, std::nullopt, -1}, {6, 1, std::nullopt, -1}}))),
       "Gun: Section 1 beginnt bei 6, erwartet 3"},
      {"an overlap", package_with(mesh(2, testkit::da_section_table({{0, 1, std::nullopt, -1}, {2, 1, std::nullopt, -1}}))),
       "Gun: Section 1 beginnt bei 2, erwartet 3"},
      {"not from the start", package_with(mesh(1, testkit::da_section_table({{3, 1, std::nullopt, -1}}))),
       "Gun: Section 0 beginnt bei 3, erwartet 0"},
      {"no material name", package_with(mesh(1, testkit::da_section_table({{0, 1, std::nullopt, 0}}))),
       "Gun: Section 0 ohne Material"},
      {"short of the indices", package_with(mesh(3, testkit::da_section_table({{0, 2, std::nullopt, -1}}))),
       "Gun: Sections decken 6 von 9 Indizes"},
      {"past the indices", package_with(mesh(1, testkit::da_section_table({{0, 2, std::nullopt, -1}}))),
       "Gun: Sections decken 6 von 3 Indizes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = convert_da_static_mesh(c.package, c.name);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want);
  }
}

TEST(ConvertDaStaticMesh, FallbackNamesFromTheMaterialsList) {
  // Materials = [ {Material: FN2000a}, {no Material}, {Material: FN2000new} ]
  GunPackage p;
  const std::int64_t none = p.b.add_name("None");
  const std::int64_t material = p.b.add_name("Material");
  auto element = [&](std::optional<std::int64_t> ref) {
    std::vector<testkit::PropertySpec> tags;
    if (ref) {
      testkit::PropertySpec tag;
      tag.name_index = material;
      tag.value = PropertyObject{*ref};
      tags.push_back(tag);
    }
    return testkit::encode_property_list(tags, none);
  };
  // The list is a count byte followed by the elements; the one without a material encodes as a
  // bare end marker.
  Bytes list{3};
  for (const auto& e : {element(p.fcs), element(std::nullopt), element(p.frame)}) list.insert(list.end(), e.begin(), e.end());
  testkit::KitStaticMesh mesh = testkit::da_triangle_mesh(3);
  mesh.props = testkit::encode_property_list({{p.b.add_name("Materials"), PropertyRaw{9, list}}}, none);

  // The table's references win where they name an object; reference 0 takes the list's entry.
  const auto make = [&](std::vector<KitDaSection> sections) {
    // The copy keeps p free of a Gun export, so make can be called again. The name indices in
    // mesh.props stay valid because the names were added to p before.
    GunPackage copy = p;
    return copy.with_body(testkit::da_static_mesh_body(mesh, testkit::da_section_table(sections)));
  };
  const auto all_fallback = convert_da_static_mesh(make({{0, 1, std::nullopt, 0}, {3, 1, std::nullopt, p.frame}, {6, 1, std::nullopt, 0}}), "Gun");
  ASSERT_TRUE(all_fallback) << all_fallback.error();
  // Sections 0 and 2 take the list entries at their own positions. The nameless entry 1 is not
  // squeezed out, otherwise section 2 would find nothing.
  EXPECT_EQ(all_fallback->sections, (std::vector<DaSection>{{1, "FN2000a"}, {1, "FN2000new"}, {1, "FN2000new"}}));

  // The list's second entry has no Material: a section at that position has no name.
  EXPECT_EQ(convert_da_static_mesh(make({{0, 1, std::nullopt, p.frame}, {3, 1, std::nullopt, 0}, {6, 1, std::nullopt, 0}}), "Gun"),
            std::unexpected(std::string("Gun: Section 1 ohne Material")));
}

TEST(ConvertDaStaticMesh, FallbackListEndsAtAnElementThatDoesNotParse) {
  GunPackage p;
  const std::int64_t none = p.b.add_name("None");
  Bytes list{2};
  const Bytes first = testkit::encode_property_list({{p.b.add_name("Material"), PropertyObject{p.fcs}}}, none);
  list.insert(list.end(), first.begin(), first.end());
  list.push_back(0x7F);  // a name index past the table with nothing after it
  testkit::KitStaticMesh mesh = testkit::da_triangle_mesh(2);
  mesh.props = testkit::encode_property_list({{p.b.add_name("Materials"), PropertyRaw{9, list}}}, none);
  const Bytes package = p.with_body(testkit::da_static_mesh_body(
      mesh, testkit::da_section_table({{0, 1, std::nullopt, 0}, {3, 1, std::nullopt, 0}})));
  // Section 0 found its name, so entries before the break are kept; section 1 lies past the
  // shortened list.
  EXPECT_EQ(convert_da_static_mesh(package, "Gun"), std::unexpected(std::string("Gun: Section 1 ohne Material")));
}

TEST(OpenDaPackage, PackageItselfOrALinHoldingIt) {
  GunPackage p;
  const Bytes package = p.with_body(testkit::da_static_mesh_body(testkit::da_triangle_mesh(1),
                                                                 testkit::da_section_table({{0, 1, std::nullopt, -1}})));
  EXPECT_EQ(open_da_package(package), package);
  const Bytes lin = testkit::LinWriter()
                        .text("Ingredients_obj.usx")
                        .file(testkit::whole_file("..\\Common\\Ingredients_obj.usx", package, 100))
                        .build();
  EXPECT_EQ(open_da_package(lin), package);

  EXPECT_EQ(open_da_package(testkit::bytes_of("no lin")),
            std::unexpected(std::string("Ingredients_obj.usx is not in the .lin file")));
  // Twenty bytes keep the package tag, so the data is not tried as a .lin and the failure comes
  // from parsing.
  const Bytes broken(package.begin(), package.begin() + 20);
  const auto got = open_da_package(broken);
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("DA-Paket unlesbar: Lese(Ende {")) << got.error();
}

TEST(DaToCtName, ExactNamesOnly) {
  EXPECT_EQ(da_to_ct_name("FN2000new"), "FN2000_SAM_Frame");
  EXPECT_EQ(da_to_ct_name("GlowWhite4_SC4"), "FN57_SAM_Glow_ON");
  // Different case, a trailing space, a mere prefix, nothing, and a name from the game side: the
  // lookup goes one way and does not trim or fold.
  for (const std::string_view other : {"fn2000new", "FN2000new ", "FN2000", "", "Knife_SAM"}) {
    EXPECT_EQ(da_to_ct_name(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace bs
