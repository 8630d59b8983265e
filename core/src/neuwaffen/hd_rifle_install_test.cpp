/*
 * Builds small weapon packages in memory, runs the rifle installation on them and reads the meshes
 * back out of the rebuilt bytes. Most expectations compare section lists, meaning triangle counts
 * paired with material references, because these show both which part reached a slot and which
 * import it is drawn with. The refusal tests compare whole error texts. Several tests also look at
 * the use count of the rifle handle after the call, on success and on failure. The last two tests
 * call the slot mapping and the triangle assembly directly, without a package.
 */
#include "neuwaffen/hd_rifle_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "rest/restblock.h"
#include "testkit/mesh_edit.h"
#include "testkit/mesh_package.h"
#include "testkit/rifle_data_writer.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitImport;
using testkit::KitRifleData;

// Writes the kit to bytes and reads it with the real reader, so the tests work on data that has
// passed its checks. If the read fails, the failure is recorded and an empty rifle is handed on,
// so the test continues instead of stopping at a bad access.
std::shared_ptr<const RifleData> rifle_from(const KitRifleData& kit) {
  auto rifle = read_hd_rifle_data(testkit::rifle_data_bytes(kit));
  EXPECT_TRUE(rifle) << rifle.error();
  return std::make_shared<const RifleData>(std::move(rifle).value_or(RifleData{}));
}

// The change is applied before the kit is written to bytes, so whatever it sets must still be
// readable as rifle data.
std::shared_ptr<const RifleData> kit_rifle(const std::function<void(KitRifleData&)>& change = [](KitRifleData&) {}) {
  KitRifleData kit = testkit::kit_rifle_data();
  change(kit);
  return rifle_from(kit);
}

KitImport material_import(std::string name) { return {"Engine", "Shader", std::move(name)}; }

// The eight materials behind an unrelated first import and in an order of their own, so that
// each reference tells which import it came from: FN2000_SAM_Frame is -9, FN57_SAM_Glow_ON -2.
std::vector<KitImport> rifle_imports() {
  std::vector<KitImport> imports = {{"Core", "Package", "Weapons"}};
  // Walking the names backwards puts the glow, last in lookup order, at import 1 and the frame at
  // import 8. An install that used the lookup position as the import index would then give wrong
  // references.
  for (auto name = kRifleMaterials.rbegin(); name != kRifleMaterials.rend(); ++name) {
    imports.push_back(material_import(std::string(*name)));
  }
  return imports;
}

// Gives the reference a material has in the unchanged rifle_imports() list: the frame at index 8
// gives -8 - 1 = -9. Only names from that list may be passed, since an unknown one would yield
// -10, one past the last import. Tests that put imports in front must subtract their number.
std::int64_t reference_of(std::string_view material) {
  const auto imports = rifle_imports();
  const auto found = std::ranges::find(imports, material, &KitImport::object_name);
  return -static_cast<std::int64_t>(found - imports.begin()) - 1;
}

// The twelve rifle meshes, with another mesh and a texture between them, as in the game.
Bytes rifle_package(const std::vector<KitImport>& imports = rifle_imports()) {
  std::vector<testkit::KitObject> objects;
  for (std::size_t slot = 0; slot < kRifleSlotCount; ++slot) {
    objects.push_back(testkit::mesh_object(std::string(kRifleSlots[slot]), testkit::kit_square_mesh()));
    // The two extra objects follow slot 5, so from there on the position in the package no longer
    // equals the slot number: slot 6 is object 8. Meshes must therefore be found by name.
    if (slot == 5) {
      objects.push_back(testkit::mesh_object("FN57_SAM", testkit::kit_sectioned_mesh(2, 3, 5)));
      objects.push_back(testkit::data_object("Texture", "FN2000_SAM_Frame_D", Bytes(32, 0x11)));
    }
  }
  return testkit::package_with_objects(objects, testkit::PackageLayout::Scx, imports);
}

// Parses the package anew and decodes the body of the named export, so the tests see what was
// really written and not a record kept in memory.
StaticMeshRecord mesh_named(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  const auto found = std::ranges::find(parsed.exports, name, &ExportEntry::object_name);
  EXPECT_NE(found, parsed.exports.end()) << name;
  // The export's offset counts from the start of the package, so the body is cut out of the whole
  // byte array.
  const auto body = std::span(package).subspan(static_cast<std::size_t>(found->serial_offset),
                                               static_cast<std::size_t>(found->serial_size));
  return read_static_mesh(body, testkit::kit_body_names()).value();
}

// The two values of a mesh section that the tests compare. The stream operator lets a failed
// comparison print them as (triangles, material).
struct Section {
  std::uint16_t triangles = 0;
  std::int64_t material = 0;

  friend bool operator==(const Section&, const Section&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Section& s) {
    return os << "(" << s.triangles << ", " << s.material << ")";
  }
};

std::vector<Section> sections_of(const StaticMeshRecord& mesh) {
  std::vector<Section> sections;
  const Restblock block = parse_restblock(mesh.rest, false, 0).value();
  for (const RestblockSection& s : block.sections) {
    // The triangle count lies in bytes 14 and 15 of the raw section, low byte first: 1000 is
    // stored as E8 03 and read as 0xE8 | 0x03 << 8.
    sections.push_back({static_cast<std::uint16_t>(s.raw[14] | s.raw[15] << 8), s.material});
  }
  return sections;
}

// Maps success to the word "installed", so that a table of cases can hold one expected string for
// both outcomes.
std::string error_of(const std::expected<RebuiltPackage, std::string>& result) {
  return result ? "installed" : result.error();
}

TEST(InstallRifle, GivesEachSlotItsPartWithTheSectionsOfItsMaterials) {
  // The part gets 1000 triangles and the glow 40, so the two sections of the frame cannot be
  // mistaken for each other.
  const auto rifle = kit_rifle([](KitRifleData& d) {
    d.parts[0].triangles = testkit::kit_rifle_triangles(1000, 0);
    d.glow = testkit::kit_extra_triangles(40, 0.5f);
  });
  const Bytes package = rifle_package();
  const auto installed = install_rifle(rifle, package);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_FALSE(installed->report.empty());

  const StaticMeshRecord frame = mesh_named(installed->package, "FN2000_SAM_Frame");
  EXPECT_EQ(sections_of(frame),
            (std::vector<Section>{{1000, reference_of("FN2000_SAM_Frame")}, {40, reference_of("FN57_SAM_Glow_ON")}}));
  // Both sections share one index list: (1000 + 40) triangles with 3 corners each make 3120.
  EXPECT_EQ(frame.indices.size(), 3120u);
  // No two corners of the kit's triangles agree, so none is merged.
  EXPECT_EQ(frame.vertices.size(), 3120u);
  // This is the last corner of the last glow triangle. Finding it among the vertices shows that
  // the strip's own geometry was appended to its end, not just counted.
  const float glow_x = rifle->glow[39].position[2].x;
  EXPECT_TRUE(std::ranges::any_of(frame.vertices, [&](const StaticMeshVertex& v) {
    return v.x == glow_x && v.y == 2 && v.z == 3;
  }));

  // Each other slot is drawn with the material of its part's sheet; the reflex sight, baked on
  // sheet 5, carries the glass behind its own triangles.
  for (std::size_t slot = 1; slot < kRifleSlotCount; ++slot) {
    SCOPED_TRACE(kRifleSlots[slot]);
    const StaticMeshRecord mesh = mesh_named(installed->package, kRifleSlots[slot]);
    // The kit's parts have two triangles each where a test does not replace them, and the expected
    // material follows from the sheet number stored with the part.
    std::vector<Section> want{{2, reference_of(kRifleSheetNames[rifle->parts[slot].sheet])}};
    if (slot == 11) want.push_back({2, reference_of("FN2000_SAM_Reflex_Glass")});
    EXPECT_EQ(sections_of(mesh), want);
  }
  // Meshes of other weapons keep their geometry, and the caller's bytes stay as they were.
  const StaticMeshRecord pistol = mesh_named(installed->package, "FN57_SAM");
  EXPECT_EQ(pistol.vertices, mesh_named(package, "FN57_SAM").vertices);
  EXPECT_EQ(pistol.indices, mesh_named(package, "FN57_SAM").indices);
  // A freshly built package serves as the reference here, because `package` itself is what might
  // have been altered.
  EXPECT_EQ(package, rifle_package());
  // The builders and their handles are gone once the rebuild is over.
  EXPECT_EQ(rifle.use_count(), 1);
}

TEST(InstallRifle, TakesTheFirstImportOfEachExactName) {
  // Before the real imports: a lower-case frame, which must not count, and the glass twice.
  std::vector<KitImport> imports = {material_import("fn2000_sam_frame"), material_import("FN2000_SAM_Reflex_Glass")};
  // Two imports now stand in front, so every reference of the usual list moves down by two: the
  // frame goes from -9 to -11 and the glow from -2 to -4.
  for (const KitImport& i : rifle_imports()) imports.push_back(i);
  const auto installed = install_rifle(kit_rifle(), rifle_package(imports));
  ASSERT_TRUE(installed) << installed.error();

  EXPECT_EQ(sections_of(mesh_named(installed->package, "FN2000_SAM_Frame")),
            (std::vector<Section>{{2, reference_of("FN2000_SAM_Frame") - 2}, {2, reference_of("FN57_SAM_Glow_ON") - 2}}));
  // The early glass is import 1 and so -2. Had the later one won, the reference would be -5.
  EXPECT_EQ(sections_of(mesh_named(installed->package, "FN2000_SAM_ReflexSight")).back(), (Section{2, -2}));
}

TEST(InstallRifle, RefusesAPackageWithoutEveryMaterialImport) {
  // Gives the usual imports less the named ones; those that remain keep their order but move up,
  // which does not matter here because only the error text is compared.
  const auto without = [](std::initializer_list<std::string_view> dropped) {
    std::vector<KitImport> imports = rifle_imports();
    std::erase_if(imports, [&](const KitImport& i) { return std::ranges::find(dropped, i.object_name) != dropped.end(); });
    return imports;
  };
  const auto lower_case_frame = [&] {
    std::vector<KitImport> imports = without({"FN2000_SAM_Frame"});
    imports.push_back(material_import("fn2000_sam_frame"));
    return imports;
  };
  struct Case {
    const char* label;
    std::vector<KitImport> imports;
    std::function<void(KitRifleData&)> change;
    std::string want;
  };
  // The first two cases also remove the triangles that would use the material, which shows that
  // all eight imports are required whether or not they are drawn with. In the last case the glow
  // comes first among the package's imports and in the dropped list, yet the sniper sheet is
  // named, because the search follows kRifleMaterials.
  const Case cases[] = {
      {"no glow import, no glow", without({"FN57_SAM_Glow_ON"}), [](KitRifleData& d) { d.glow = {}; },
       "import FN57_SAM_Glow_ON is missing"},
      {"no glass import, no glass", without({"FN2000_SAM_Reflex_Glass"}), [](KitRifleData& d) { d.glass = {}; },
       "import FN2000_SAM_Reflex_Glass is missing"},
      {"frame only in lower case", lower_case_frame(), [](KitRifleData&) {}, "import FN2000_SAM_Frame is missing"},
      {"first missing in lookup order", without({"FN57_SAM_Glow_ON", "FN2000_SAM_FCS", "FN2000_SAM_Sniper"}),
       [](KitRifleData&) {}, "import FN2000_SAM_Sniper is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto rifle = kit_rifle(c.change);
    EXPECT_EQ(error_of(install_rifle(rifle, rifle_package(c.imports))), c.want);
    EXPECT_EQ(rifle.use_count(), 1);
  }

  const Bytes not_a_package(64, 0x41);
  // The expected text is taken from the parser itself, so this checks that its error is passed on
  // and does not fix the wording.
  EXPECT_EQ(error_of(install_rifle(kit_rifle(), not_a_package)),
            debug_package_error(parse_package(not_a_package).error()));
}

TEST(InstallRifle, GivesTheReflexSightItsGlassOnlyWhenBakedOnSheetFive) {
  struct Case {
    const char* label;
    std::uint8_t sheet;
    std::uint8_t skip_bake;
    std::size_t glass;
    std::vector<Section> want;
  };
  const std::int64_t fcs = reference_of("FN2000_SAM_FCS");
  // Starting from a sight that gets its glass, each later case breaks one condition: the skip
  // flag, the sheet, the glass triangles. Three glass triangles against the part's two keep the
  // sections distinct. Without glass there is no second section at all, not an empty one.
  const Case cases[] = {
      {"baked on sheet 5", 5, 0, 3, {{2, fcs}, {3, reference_of("FN2000_SAM_Reflex_Glass")}}},
      {"skip_bake set", 5, 1, 3, {{2, fcs}}},
      {"on sheet 3", 3, 0, 3, {{2, reference_of("FN2000_SAM_Shotgun")}}},
      {"no glass", 5, 0, 0, {{2, fcs}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto rifle = kit_rifle([&](KitRifleData& d) {
      // Part 11 is the reflex sight, the one slot that can carry glass.
      d.parts[11].sheet = c.sheet;
      d.parts[11].skip_bake = c.skip_bake;
      d.glass = testkit::kit_extra_triangles(c.glass, 11);
    });
    const auto installed = install_rifle(rifle, rifle_package());
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(sections_of(mesh_named(installed->package, "FN2000_SAM_ReflexSight")), c.want);
  }
}

TEST(InstallRifle, NamesTheSlotWhoseMeshCannotBeBuilt) {
  struct Case {
    const char* label;
    std::function<void(KitRifleData&)> change;
    std::string want;
  };
  // The stock has no second section to fall back on, so an empty part leaves nothing to build. For
  // the magazine, 22,000 triangles give 66,000 corners, none of them merged, while 16-bit indices
  // can tell only 65,536 vertices apart. Both errors begin with the slot's name.
  const Case cases[] = {
      {"slot with no triangles", [](KitRifleData& d) { d.parts[1].triangles.clear(); },
       "FN2000_SAM_Stock: Format(\"Modell oder Sections leer\")"},
      // Glow alone still makes a model, with an empty first section.
      {"frame with only its glow", [](KitRifleData& d) { d.parts[0].triangles.clear(); }, "installed"},
      {"more corners than 16-bit indices reach", [](KitRifleData& d) { d.parts[2].triangles = testkit::kit_rifle_triangles(22'000, 0); },
       "FN2000_SAM_Mag: 66000 Vertices \u2014 mehr als u16 traegt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto rifle = kit_rifle(c.change);
    EXPECT_EQ(error_of(install_rifle(rifle, rifle_package())), c.want);
    // The handle count must be back at one even when a builder fails in the middle of the rebuild.
    EXPECT_EQ(rifle.use_count(), 1);
  }
}

TEST(MapRifleSlots, RefusesUnknownSlotsAndMaterialsMissingFromTheTable) {
  const auto rifle = kit_rifle();
  RifleMaterialTable all;
  for (std::string_view name : kRifleMaterials) all.emplace(name, reference_of(name));
  const auto table_without = [&](std::string_view name) {
    RifleMaterialTable table = all;
    table.erase(std::string(name));
    return table;
  };
  struct Case {
    const char* label;
    std::string_view slot;
    RifleMaterialTable table;
    std::string want;
  };
  // An empty expected text stands for success. The last case shows that the mapping looks up only
  // the materials its slot needs, whereas install_rifle insists on all eight before it starts.
  const Case cases[] = {
      {"slot in lower case", "fn2000_sam_frame", all, "fn2000_sam_frame is not a rifle slot"},
      {"pistol mesh", "FN57_SAM", all, "FN57_SAM is not a rifle slot"},
      {"sheet material of the grip (sheet 4)", "FN2000_SAM_Grip", table_without("FN2000_SAM_Scope_MK2"),
       "material FN2000_SAM_Scope_MK2 is missing in the package"},
      {"glow material", "FN2000_SAM_Frame", table_without("FN57_SAM_Glow_ON"),
       "material FN57_SAM_Glow_ON is missing in the package"},
      {"glass material", "FN2000_SAM_ReflexSight", table_without("FN2000_SAM_Reflex_Glass"),
       "material FN2000_SAM_Reflex_Glass is missing in the package"},
      {"glass material of a slot without glass", "FN2000_SAM_Scope", table_without("FN2000_SAM_Reflex_Glass"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a fresh mesh, so one mapping cannot influence the next.
    StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
    const auto mapped = map_rifle_slots(*rifle, c.slot, c.table, mesh);
    EXPECT_EQ(mapped ? std::string() : mapped.error(), c.want);
  }
}

TEST(AssembleTriangleFromCorners, TakesTheCornersInTheOrderGiven) {
  const auto rifle = kit_rifle();
  const PartTriangle& triangle = rifle->parts[4].triangles[1];
  // The ordinary conversion of a one-triangle list supplies the reference corners.
  const MeshTriangle straight = triangles_to_corner_vertices(std::span(&triangle, 1)).front();
  EXPECT_EQ(assemble_triangle_from_corners(triangle, {0, 1, 2}), straight);
  // Corner 0 is used twice and corner 1 not at all, so the indices must be followed literally;
  // code that merely rotated the triangle would fail.
  const MeshTriangle turned = assemble_triangle_from_corners(triangle, {2, 0, 0});
  EXPECT_EQ(turned.corners[0], straight.corners[2]);
  EXPECT_EQ(turned.corners[1], straight.corners[0]);
  EXPECT_EQ(turned.corners[2], straight.corners[0]);
}

}  // namespace
}  // namespace bs
