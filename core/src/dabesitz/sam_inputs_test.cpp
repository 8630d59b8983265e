/*
 * Checks the gathering of Sam's models, materials, skin blocks and suit sheets against small
 * packages and bundles built in memory, so no game file is needed. Package tests describe exports
 * and imports with a builder, run the result through the real parser and hand both the bytes and
 * the parsed tables to the function under test. Bundle tests pass a list of named byte blobs, with
 * a map standing in for the environment where a setting matters. Decoy entries sit beside the
 * wanted ones, so a match on too little shows up as a wrong result.
 */
#include "dabesitz/sam_inputs.h"

#include <gtest/gtest.h>

#include <map>

#include "bild/png.h"
#include "testkit/package_builder.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using Names = std::vector<std::string>;

// A kit mesh whose materials are the given references, one face and one render section each.
Bytes mesh_with_materials(const std::vector<std::int64_t>& materials) {
  // Starts from a complete kit mesh and replaces only the lists that depend on the materials. They
  // are cleared together because faces, face levels, material table and sections must all speak of
  // the same material indices.
  testkit::KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  kit.materials = materials;
  kit.faces.clear();
  kit.face_levels.clear();
  kit.material_table.clear();
  kit.sections.clear();
  for (std::size_t d = 0; d < materials.size(); ++d) {
    const auto m = static_cast<std::uint16_t>(d);
    kit.faces.push_back({{0, 1, 2}, m});
    kit.face_levels.push_back(0);
    kit.material_table.emplace_back(0x500 + d, d);
    // Each face has three corners, so section d starts at corner 3 * d: the third material's
    // section gets 6.
    kit.sections.push_back(testkit::kit_section(static_cast<std::uint16_t>(3 * d), 0, 3, m, 1, {m}, 1));
    kit.sections.back().lead = {0xAB};
  }
  return testkit::skeletal_mesh_body(kit).body;
}

// Keeps the parsed tables beside the bytes they came from, since the tables only locate an
// export's data and the functions under test need both.
struct SamPackage {
  Bytes bytes;
  Package package;
};

// A failed parse is recorded and leaves an empty package, because a fatal ASSERT cannot be used in
// a function that returns a value. The error text is evaluated only on failure, so error() is not
// called on a good result.
SamPackage parsed(const testkit::PackageBuilder& builder) {
  SamPackage sam{builder.build(), {}};
  auto package = parse_package(sam.bytes);
  EXPECT_TRUE(package) << debug_package_error(package.error());
  if (package) sam.package = std::move(*package);
  return sam;
}

AssetItem asset(std::string name, Bytes bytes) {
  return {std::move(name), std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))};
}

// The returned lookup owns its table and so may outlive the caller's map. The transparent
// comparator lets find take a string_view without building a string; a name not in the table gives
// nullopt, which differs from an empty value.
EnvLookup env_of(std::map<std::string, std::string, std::less<>> table) {
  return [table = std::move(table)](std::string_view name) -> std::optional<std::string> {
    const auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SamInputs, ModelsForOutfitsFollowTheSuitTable) {
  // The first number of a pair picks the suit: 0 gives SamA and Sam_Naked, 2 SamC, 3 SamD, and 4
  // lies beyond the table and adds nothing. The second pair with suit 0 must not repeat its names.
  const std::vector<OutfitPair> outfits = {{0, 5}, {2, 1}, {0, 7}, {3, 0}, {4, 1}};
  EXPECT_EQ(sam_models_for_outfits(outfits), (Names{"SamA", "Sam_Naked", "SamC", "SamD"}));
  EXPECT_EQ(sam_models_for_outfits(std::vector<OutfitPair>{{1, 2}}), (Names{"SamB"}));
  EXPECT_TRUE(sam_models_for_outfits({}).empty());
}

TEST(SamInputs, TheReferenceMeshIsTheFirstSkeletalSamA) {
  testkit::PackageBuilder builder;
  // A static mesh of the wanted name comes first, so a search by name alone would return 1, 2, 3.
  builder.add_export("StaticMesh", "SamA", Bytes{1, 2, 3});
  builder.add_export("SkeletalMesh", "SamB", Bytes{4});
  builder.add_export("SkeletalMesh", "SamA", Bytes{5, 6});
  builder.add_export("SkeletalMesh", "SamA", Bytes{7});
  SamPackage sam = parsed(builder);
  EXPECT_EQ(find_reference_mesh(sam.bytes, sam.package), (Bytes{5, 6}));

  // Data outside the package ends the search, even with a later SamA inside it.
  sam.package.exports[2].serial_size = static_cast<std::int64_t>(sam.bytes.size());
  // The export starts after the package's beginning, so a size equal to the whole package runs
  // past the end.
  EXPECT_EQ(find_reference_mesh(sam.bytes, sam.package), std::nullopt);

  testkit::PackageBuilder only_static;
  only_static.add_export("StaticMesh", "SamA", Bytes{1});
  SamPackage other = parsed(only_static);
  EXPECT_EQ(find_reference_mesh(other.bytes, other.package), std::nullopt);
}

TEST(SamInputs, SkeletalMeshMaterialsOfTheOtherModels) {
  testkit::PackageBuilder builder;
  const std::int64_t body = builder.add_import("Engine", "Shader", "SamBody");
  const std::int64_t glow = builder.add_import("Engine", "Shader", "Sam_GLOW");
  const std::int64_t naked = builder.add_import("Engine", "Shader", "NakedOnly");
  const std::int64_t gear = builder.add_export("Shader", "Gear", Bytes{0});
  builder.add_export("SkeletalMesh", "SamA", mesh_with_materials({body, glow}));
  // Reference 0 points at nothing and 999 lies beyond the tables; both must drop out without
  // spoiling the mesh's other names.
  builder.add_export("SkeletalMesh", "SamB", mesh_with_materials({gear, body, 0, 999}));
  builder.add_export("SkeletalMesh", "Sam_Naked", mesh_with_materials({naked}));
  builder.add_export("SkeletalMesh", "Broken", Bytes{0, 1, 2, 3});
  // Holds a readable mesh body, so only its class keeps NakedOnly out of the first result below.
  builder.add_export("StaticMesh", "NotSkeletal", mesh_with_materials({naked}));
  const SamPackage sam = parsed(builder);
  // Sorting goes by character code: "B" comes before "_", hence SamBody before Sam_GLOW.
  EXPECT_EQ(skeletal_mesh_materials(sam.bytes, sam.package, Names{"Sam_Naked"}),
            (Names{"Gear", "SamBody", "Sam_GLOW"}));
  EXPECT_EQ(skeletal_mesh_materials(sam.bytes, sam.package, Names{"SamA", "SamB"}), (Names{"NakedOnly"}));
}

TEST(SamInputs, SkinBlocksComeFromTheBundleWithTheRoundingFlag) {
  const Bytes block = testkit::hautblock_bytes(testkit::kit_hautblock());
  testkit::KitHautblock bad = testkit::kit_hautblock();
  bad.magic = "THAD";
  const std::vector<AssetItem> bundle = {asset("haut/SamSpy03", block), asset("haut/SamSwat", block),
                                         asset("haut/Bad", testkit::hautblock_bytes(bad)),
                                         asset("hautblatt/SamSpy03_d.png", block)};
  // One text field holds either outcome, so good and failing loads share a table.
  struct Case {
    const char* skin;
    std::optional<std::string> spy_rund;
    std::string result;  // the rounding flag, or the error
  };
  // Only the exact value "1" together with the exact skin SamSpy03 sets the flag: a trailing blank
  // or another skin leaves 0, and a skin name in other letter case is not found at all.
  const Case cases[] = {
      {"SamSpy03", "1", "1"},      {"SamSpy03", "yes", "0"}, {"SamSpy03", std::nullopt, "0"},
      {"SamSpy03", "1 ", "0"},     {"SamSwat", "1", "0"},    {"samspy03", "1", "haut/samspy03 nicht im Buendel"},
      {"Bad", "1", "kein Hautblock"},
  };
  for (const Case& c : cases) {
    std::map<std::string, std::string, std::less<>> env;
    // An unset variable is left out of the map, so the lookup answers nullopt and not an empty
    // text.
    if (c.spy_rund) env["SPY_RUND"] = *c.spy_rund;
    auto loaded = load_skin_block(bundle, c.skin, env_of(env));
    const std::string result = loaded ? std::to_string(loaded->rounding) : loaded.error();
    EXPECT_EQ(result, c.result) << c.skin << " " << c.spy_rund.value_or("(unset)");
    if (loaded) {
      EXPECT_EQ(loaded->points.size(), 4u);
    }
  }
  // A default-constructed lookup must count as the flag not being set.
  EXPECT_FALSE(spy_rund_flag(EnvLookup{}));
}

TEST(SamInputs, SkinSheetsFallBackToTheSharedSheets) {
  // The red value marks which entry a sheet came from; PNG is lossless, so it survives encoding
  // and decoding.
  auto png = [](std::uint8_t red) {
    RgbaImage image{{red, 0, 0, 255}, 1, 1};
    return *encode_png(image);
  };
  const std::vector<AssetItem> bundle = {
      asset("hautblatt/gemeinsam_d.png", png(1)), asset("hautblatt/SamSwat_d.png", png(2)),
      asset("hautblatt/gemeinsam_n.png", png(3)), asset("hautblatt/gemeinsam_s.png", png(4)),
      asset("hautblatt/Broken_d.png", Bytes{1, 2, 3})};
  auto sheets = load_skin_sheet(bundle, "SamSwat");
  // Stops the test here on failure, since dereferencing an expected that holds an error is
  // undefined.
  ASSERT_TRUE(sheets) << sheets.error();
  EXPECT_EQ((*sheets)[0].pixels[0], 2);
  EXPECT_EQ((*sheets)[1].pixels[0], 3);
  EXPECT_EQ((*sheets)[2].pixels[0], 4);

  // The shared D sheet exists, yet an own entry that does not decode is an error and does not fall
  // back to it.
  auto broken = load_skin_sheet(bundle, "Broken");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "hautblatt/Broken_d.png: " + decode_png(Bytes{1, 2, 3}).error());

  const std::vector<AssetItem> no_shared = {asset("hautblatt/SamSwat_d.png", png(2))};
  // D is found, so N is the first sheet missing under both names.
  auto missing = load_skin_sheet(no_shared, "SamSwat");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "hautblatt/SamSwat_n.png nicht im Buendel");
}

TEST(SamInputs, SectionMaterialsSplitIntoBodyAndGlow) {
  testkit::PackageBuilder builder;
  const std::int64_t body = builder.add_import("Engine", "Shader", "SamBody");
  const std::int64_t glow = builder.add_import("Engine", "Shader", "Sam_GLOW");
  const std::int64_t eye = builder.add_import("Engine", "Shader", "Sam_Eye_L");
  const std::int64_t hair = builder.add_import("Engine", "Shader", "SamHAIR");
  const std::int64_t gear = builder.add_import("Engine", "Shader", "Gear");
  const std::int64_t lamp = builder.add_export("Shader", "lampglow", Bytes{0});
  const SamPackage sam = parsed(builder);
  // SamBody appears twice and the last section refers to nothing, which covers repeats and null
  // references in one mesh.
  const Bytes mesh_body = mesh_with_materials({gear, body, glow, eye, hair, body, lamp, 0});
  auto mesh = read_lod_mesh(mesh_body, sam.package.names);
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
  EXPECT_EQ(section_material_names(mesh_body, *mesh, sam.package, Names{"Gear"}),
            (SectionMaterials{{"SamBody"}, {"Sam_GLOW", "lampglow"}}));
  // Leaving out a glow material changes nothing in the glow list, while Gear, no longer left out,
  // returns to the body list.
  EXPECT_EQ(section_material_names(mesh_body, *mesh, sam.package, Names{"Sam_GLOW"}),
            (SectionMaterials{{"Gear", "SamBody"}, {"Sam_GLOW", "lampglow"}}));
}

TEST(SamInputs, Collects3dLinesWithTheirLeadingBlanks) {
  // The fourth line holds the mark but not at its start and is dropped; the last shows that a tab
  // counts as leading white space.
  const Names report = {"  3d: abgerundet -- 10 -> 20 Dreiecke", "  Hand am Skelett gebunden: 3", "3d:x", "x 3d:",
                        "\t3d: y"};
  // An entry already present proves that lines are appended and the list is not replaced.
  Names target = {"kept"};
  collect_3d_prefixed(report, target);
  EXPECT_EQ(target, (Names{"kept", "  3d: abgerundet -- 10 -> 20 Dreiecke", "3d:x", "\t3d: y"}));
}

}  // namespace
}  // namespace bs
