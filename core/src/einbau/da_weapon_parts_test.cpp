/*
 * Runs the Double Agent weapon pass over a kit game package and checks what comes out. Most tests
 * build a context with da_pass, hand it to build_weapons, then read the meshes back from the
 * resulting package and compare them with the kit's parts and the report lines. The helpers split
 * one report in two, the pass's own lines and those of the rebuild behind them, so that order and
 * count can be checked for each. The faults are checked by their whole text, and the scaling is
 * also tested alone, without a package.
 */
#include "einbau/da_weapon_parts.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bausatz/error_texts.h"
#include "dagent/bundle_part.h"
#include "dagent/da_static_mesh.h"
#include "einbau/weapon_build.h"
#include "rest/restblock.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/lin_writer.h"
#include "testkit/mesh_edit.h"
#include "testkit/weapon_package.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace tk = testkit;
using tk::Bytes;
using Lines = std::vector<std::string>;

// Built once and shared by the tests, so it is handed out const: a test that needs another game
// package makes its own.
const Bytes& game_package() {
  static const Bytes package = tk::da_weapon_meshes_package();
  return package;
}

// Variant 5 with the bundle as the only Double Agent source. A test of the object package must
// reset da_buendel as well as set da_daten, because the bundle is taken first.
BuildContext da_pass(bool rifle, bool pistol, bool knife) {
  BuildContext context;
  context.variant = 5;
  context.for_rifle = rifle ? 1 : 0;
  context.for_pistol = pistol ? 1 : 0;
  context.for_knife = knife ? 1 : 0;
  context.da_buendel = tk::da_part_bundle(tk::da_weapon_parts());
  return context;
}

// The parts with one of them changed.
std::vector<tk::NamedPart> parts_with(std::string_view name, tk::KitBundlePart part) {
  // The name has to be one of the kit's parts, since the found entry is written to directly.
  std::vector<tk::NamedPart> parts = tk::da_weapon_parts();
  std::ranges::find(parts, name, &tk::NamedPart::name)->part = std::move(part);
  return parts;
}

// The meshes the rebuild changed, in its order, from its own report lines.
Lines rebuilt_meshes(const Lines& report) {
  Lines names;
  for (const std::string& line : report) {
    // The pass's part lines also contain " Vertices, ", so they are skipped by their beginning;
    // otherwise each replaced mesh would be listed twice.
    if (line.starts_with("Double Agent ") || line.find(" Vertices, ") == std::string::npos) continue;
    names.push_back(line.substr(0, line.find(": ")));
  }
  return names;
}

// The suppressor's line begins the same way, so a pass with a suppressor gives one line more than
// it has parts.
Lines da_lines(const Lines& report) {
  Lines out;
  for (const std::string& line : report) {
    if (line.starts_with("Double Agent ")) out.push_back(line);
  }
  return out;
}

// The material references in section order. A negative reference r means import -r - 1 of the
// package, so -3 is the import with index 2.
std::vector<std::int64_t> section_materials(const StaticMeshRecord& mesh) {
  const Restblock block = parse_restblock(mesh.rest, false, 0).value();
  std::vector<std::int64_t> out;
  for (const RestblockSection& s : block.sections) out.push_back(s.material);
  return out;
}

// The sniper's magazine has to stay last: the case with all weapons cuts it off the end and puts
// it behind the knife, where its row runs.
const Lines kRifleMeshes = {"FN2000_SAM_Frame",    "FN2000_SAM_Stock",     "FN2000_SAM_Mag",   "FN2000_SAM_ReflexSight",
                            "FN2000_SAM_Launcher", "FN2000_SAM_FCS",       "FN2000_SAM_Grip",  "FN2000_SAM_Sniper",
                            "FN2000_SAM_Shotgun",  "FN2000_SAM_Scope_MK2", "FN2000_SAM_Scope", "FN2000_SAM_Mag_Sniper"};

TEST(DaWeaponParts, EachPassTakesTheRowsOfItsWeaponsInTableOrder) {
  const Lines pistol = {"FN57_SAM_Frame", "FN57_SAM_Slide", "FN57_SAM_Mag", "FN57_SAM_Glow", "FN57_SAM_OCPMK2"};
  // The pistol's last mesh is the laser sight, which is hidden and not replaced. It comes after
  // all the rows, so the full list is 11 rifle meshes, 4 of the pistol, the knife, the sniper's
  // magazine and then the sight: 18 meshes for 17 rows.
  Lines all(kRifleMeshes.begin(), kRifleMeshes.end() - 1);
  all.insert(all.end(), pistol.begin(), pistol.end() - 1);
  all.insert(all.end(), {"Knife_SAM_01", "FN2000_SAM_Mag_Sniper", "FN57_SAM_OCPMK2"});
  struct Case {
    const char* name;
    BuildContext context;
    Lines meshes;
  };
  const Case cases[] = {
      {"knife only", da_pass(false, false, true), {"Knife_SAM_01"}},
      {"pistol only", da_pass(false, true, false), pistol},
      {"rifle only", da_pass(true, false, false), kRifleMeshes},
      {"everything", da_pass(true, true, true), all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = build_weapons(game_package(), c.context);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(rebuilt_meshes(result->report), c.meshes);
    EXPECT_TRUE(result->report.back().starts_with("Paket ")) << result->report.back();
    // One line per Double Agent part, in front of the rebuild's lines.
    const Lines parts = da_lines(result->report);
    // The hidden sight is rebuilt but has no Double Agent part and so no line of its own: the
    // pistol pass has 5 meshes and 4 part lines, the rifle pass 12 of both.
    const std::size_t rows = c.meshes.size() - std::ranges::count(c.meshes, "FN57_SAM_OCPMK2");
    ASSERT_EQ(parts.size(), rows);
    // The filtered lines equal the beginning of the report only if no other line stands before or
    // between them.
    EXPECT_TRUE(std::equal(parts.begin(), parts.end(), result->report.begin()));
  }
}

TEST(DaWeaponParts, EveryPartTakesItsTargetsPlaceWithTheGamesMaterials) {
  auto result = build_weapons(game_package(), da_pass(true, true, true));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(tk::package_check_problems(result->package), "");
  const auto meshes = tk::static_meshes_of(result->package);
  const auto before = tk::static_meshes_of(game_package());

  // The imports' order gives the references: FN57_SAM -1, FN2000_SAM_Frame -2,
  // FN2000_SAM_Launcher -3, FN2000_SAM_Reflex_Glass -5, Knife_SAM -6, FN57_SAM_Glow_ON -8,
  // FN2000_SAM_Scope_MK2 -10.
  struct Case {
    // Target and source are kept apart because a row may take its part from another name: the
    // game's FN2000_SAM_Scope gets FN2000_SAM_Scope_MK2, and its line then says so with "aus".
    std::string target;
    std::string source;
    std::vector<std::int64_t> materials;
    std::string line;
  };
  const Case cases[] = {
      {"FN2000_SAM_Frame", "FN2000_SAM_Frame", {-3, -2},
       "Double Agent FN2000_SAM_Frame: 16 Vertices, 24 Dreiecke, 2 Sections"},
      {"FN2000_SAM_ReflexSight", "FN2000_SAM_ReflexSight", {-2, -5},
       "Double Agent FN2000_SAM_ReflexSight: 16 Vertices, 24 Dreiecke, 2 Sections"},
      {"FN2000_SAM_Scope", "FN2000_SAM_Scope_MK2", {-10},
       "Double Agent FN2000_SAM_Scope (aus FN2000_SAM_Scope_MK2): 8 Vertices, 12 Dreiecke, 1 Sections"},
      {"FN57_SAM_Slide", "FN57_SAM_Slide", {-1}, "Double Agent FN57_SAM_Slide: 8 Vertices, 12 Dreiecke, 1 Sections"},
      {"FN57_SAM_Glow", "FN57_SAM_Glow", {-8}, "Double Agent FN57_SAM_Glow: 8 Vertices, 12 Dreiecke, 1 Sections"},
      {"Knife_SAM_01", "Knife_SAM_01", {-6}, "Double Agent Knife_SAM_01: 8 Vertices, 12 Dreiecke, 1 Sections"},
  };
  // The expected parts are read from a bundle of their own, so the comparison does not rest on
  // anything the pass handed back.
  const auto bundle = tk::da_part_bundle(tk::da_weapon_parts());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const DaPart part = read_bundle_part(*bundle, c.source).value();
    const StaticMeshRecord& mesh = meshes.at(c.target);
    // The part's lists lead; a game mesh that had more is filled up behind them.
    ASSERT_GE(mesh.vertices.size(), part.vertices.size());
    // The size check above lets this comparison read as many vertices from the mesh as the part
    // has.
    EXPECT_TRUE(std::equal(part.vertices.begin(), part.vertices.end(), mesh.vertices.begin()));
    EXPECT_TRUE(std::equal(part.indices.begin(), part.indices.end(), mesh.indices.begin()));
    // A mesh never gets fewer vertices than it had: a part of 8 put into a mesh of 20 leaves 20,
    // into a mesh of 4 it leaves 8.
    EXPECT_EQ(mesh.vertices.size(), std::max(part.vertices.size(), before.at(c.target).vertices.size()));
    EXPECT_EQ(section_materials(mesh), c.materials);
    EXPECT_NE(std::ranges::find(result->report, c.line), result->report.end());
  }
  // Hiding moves all vertices of the sight to one point, so its triangles have no area, while the
  // mesh itself stays in the package.
  for (const StaticMeshVertex& v : meshes.at("FN57_SAM_OCPMK2").vertices) {
    EXPECT_EQ(position_of(v), kHidingPoint);
  }
  // The mesh of no weapon kept its geometry.
  EXPECT_EQ(meshes.at(std::string(tk::kUntouchedMeshName)).vertices,
            before.at(std::string(tk::kUntouchedMeshName)).vertices);
}

// With the top at -1 and the bottom at -6, the short magazine ends at -1 + (-5 * 0.6097) =
// -4.0485. The value is computed in float and in the same form as scale_about_top uses, because
// the ranges are compared exactly.
TEST(DaWeaponParts, MagazinesShortenBelowTheirTopAndTheSightSlotTakesTheScope) {
  // The magazine part reaches from z -6 up to -1.
  const float shortened = -1.0f + (-6.0f + 1.0f) * kShortMagazineScale;
  struct Case {
    const char* name;
    bool short_magazine;
    bool scope;
    float magazine_bottom;
    std::string sight_line;
  };
  const Case cases[] = {
      {"as they come", false, false, -6.0f,
       "Double Agent FN2000_SAM_ReflexSight: 16 Vertices, 24 Dreiecke, 2 Sections"},
      {"short magazine, scope in the sight slot", true, true, shortened,
       "Double Agent FN2000_SAM_ReflexSight (aus FN2000_SAM_Scope_MK2): 8 Vertices, 12 Dreiecke, 1 Sections"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildContext context = da_pass(true, false, false);
    context.short_magazine = c.short_magazine ? 1 : 0;
    context.scope_mk2_sight = c.scope ? 1 : 0;
    auto result = build_weapons(game_package(), context);
    ASSERT_TRUE(result) << result.error();
    const auto meshes = tk::static_meshes_of(result->package);
    // The range covers the whole vertex list, also what is filled up behind the part, so a filler
    // vertex above or below the part would show here.
    const auto z_range = [&](const char* name) {
      const auto& vertices = meshes.at(name).vertices;
      const auto [low, high] = std::ranges::minmax(vertices, {}, &StaticMeshVertex::z);
      return std::pair(low.z, high.z);
    };
    EXPECT_EQ(z_range("FN2000_SAM_Mag"), std::pair(c.magazine_bottom, -1.0f));
    // The sniper's magazine is always the short one.
    EXPECT_EQ(z_range("FN2000_SAM_Mag_Sniper"), std::pair(shortened, -1.0f));
    EXPECT_NE(std::ranges::find(result->report, c.sight_line), result->report.end());
  }
}

TEST(DaWeaponParts, TheSuppressorGoesOnTheRifleFrameBeforeItsMaterialsAreMapped) {
  BuildContext context = da_pass(true, false, false);
  context.suppressor = 1;
  // The suppressor becomes one more section of the frame part while its materials still have
  // Double Agent's names, so it goes through the same mapping as the part's own sections.
  auto result = build_weapons(game_package(), context);
  ASSERT_TRUE(result) << result.error();
  const Lines lines = da_lines(result->report);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "Double Agent FN2000_SAM_Frame: Schalldaempfer: x 20.35..32.08, r 1.92 um y 0.00 z 0.00, 24 Seiten, +202 "
            "Vertices / +192 Dreiecke auf FN2000new; 0 Punkte eingezogen (hoechstens 0.00), 0 stehengeblieben");
  // The part's line counts the frame with the suppressor on it: 16 + 202 = 218 vertices and 24 +
  // 192 = 216 triangles.
  EXPECT_EQ(lines[1], "Double Agent FN2000_SAM_Frame: 218 Vertices, 216 Dreiecke, 3 Sections");
  const auto meshes = tk::static_meshes_of(result->package);
  // The third section is the suppressor's. Its material FN2000new maps to the import
  // FN2000_SAM_Frame, reference -2, like the frame's second section.
  EXPECT_EQ(section_materials(meshes.at("FN2000_SAM_Frame")), (std::vector<std::int64_t>{-3, -2, -2}));
  // The mesh's box has to grow with the geometry: its largest x is now the suppressor's far end
  // from the report line.
  EXPECT_EQ(meshes.at("FN2000_SAM_Frame").box_max[0], 32.08f);
}

TEST(DaWeaponParts, TheBundleComesFirstAndTheObjectPackageGivesTheSameParts) {
  const auto parts = tk::da_weapon_parts();
  const Bytes da_package = tk::da_part_package(parts);
  // The same object package once more, this time as a file inside a .lin container behind another
  // entry, so it has to be found there first.
  const Bytes da_lin =
      tk::LinWriter().text("loading").file(tk::whole_file("..\\Common\\Ingredients_obj.usx", da_package, 700)).build();
  const auto handle = [](const Bytes& bytes) { return std::make_shared<const Bytes>(bytes); };

  // The suppressor and the short magazine are chosen so that the steps that change a part also run
  // on the parts of either source.
  BuildContext from_bundle = da_pass(true, true, true);
  from_bundle.suppressor = 1;
  from_bundle.short_magazine = 1;
  const auto want = build_weapons(game_package(), from_bundle);
  ASSERT_TRUE(want) << want.error();

  BuildContext bundle_first = from_bundle;
  bundle_first.da_daten = handle(Bytes{'n', 'o', 'p', 'e'});  // would fail if it were opened
  BuildContext from_package = from_bundle;
  // The bundle has to go, or it would be used and the object package would never be opened.
  from_package.da_buendel.reset();
  from_package.da_daten = handle(da_package);
  BuildContext from_lin = from_package;
  from_lin.da_daten = handle(da_lin);
  for (const BuildContext& context : {bundle_first, from_package, from_lin}) {
    auto result = build_weapons(game_package(), context);
    ASSERT_TRUE(result) << result.error();
    // Equal reports also mean that no line tells which source the parts came from.
    EXPECT_EQ(result->report, want->report);
    EXPECT_EQ(result->package, want->package);
  }
}

TEST(DaWeaponParts, TheFirstFaultEndsThePassWithItsText) {
  const auto bundle_of = [](std::vector<tk::NamedPart> parts) { return tk::da_part_bundle(parts); };
  std::vector<tk::NamedPart> no_knife = tk::da_weapon_parts();
  std::erase_if(no_knife, [](const tk::NamedPart& p) { return p.name == "Knife_SAM_01"; });
  // The section claims 13 triangles while the box has 12, which only the import into the mesh
  // notices.
  tk::KitBundlePart miscounted = tk::da_weapon_part("FN57_SAM_Mag");
  miscounted.sections[0].triangles = 13;
  const Bytes not_a_package{'n', 'o', 'p', 'e'};

  struct Case {
    const char* name;
    BuildContext context;
    Bytes package;
    std::string error;
  };
  BuildContext unmapped = da_pass(true, false, false);
  unmapped.da_buendel = bundle_of(parts_with("FN2000_SAM_Stock", tk::da_box_part({0, 0, 0}, {1, 1, 1}, "Rost")));
  // All three weapons are chosen because the knife's row must run for its missing part to matter;
  // a rifle pass alone would not ask for it.
  BuildContext missing_part = da_pass(true, true, true);
  missing_part.da_buendel = bundle_of(no_knife);
  BuildContext neither = da_pass(true, true, true);
  neither.da_buendel.reset();
  BuildContext bad_da = neither;
  bad_da.da_daten = std::make_shared<const Bytes>(not_a_package);
  // The same faults in the user's own Double Agent data name the file they came from.
  BuildContext unmapped_own = neither;
  unmapped_own.da_daten = std::make_shared<const Bytes>(
      tk::da_part_package(parts_with("FN2000_SAM_Stock", tk::da_box_part({0, 0, 0}, {1, 1, 1}, "Rost"))));
  BuildContext missing_own = neither;
  missing_own.da_daten = std::make_shared<const Bytes>(tk::da_part_package(no_knife));
  // The box is narrower than the 2.42 named in the error text, so the suppressor finds no piece of
  // the frame to sit on.
  BuildContext narrow_frame = da_pass(true, false, false);
  narrow_frame.suppressor = 1;
  narrow_frame.da_buendel =
      bundle_of(parts_with("FN2000_SAM_Frame", tk::da_box_part({0, -1, -1}, {30, 1, 1}, "FN2000new")));
  BuildContext bad_import = da_pass(false, true, false);
  bad_import.da_buendel = bundle_of(parts_with("FN57_SAM_Mag", miscounted));

  // Each case has one fault and is otherwise a good build, so the text can come from that fault
  // alone. The package without the FN2000_SAM_Launcher import fails at the frame because that is
  // the first row and its first section needs this import.
  const Case cases[] = {
      {"unmapped material", unmapped, game_package(), "FN2000_SAM_Stock: kein CT-Platz fuer DA-Material Rost"},
      {"material not imported", da_pass(true, false, false), tk::da_weapon_meshes_package("FN2000_SAM_Launcher"),
       "FN2000_SAM_Frame: CT-Import FN2000_SAM_Launcher fehlt"},
      {"part missing from the bundle", missing_part, game_package(), "teil/Knife_SAM_01 nicht im Buendel"},
      {"no Double Agent source", neither, game_package(),
       "Double Agent braucht da_buendel oder da_daten (Ingredients_obj aus Common.lin)"},
      {"Double Agent data that opens to nothing", bad_da, game_package(),
       "Common.lin unbrauchbar: " + open_da_package(not_a_package).error()},
      {"unmapped material in the user's data", unmapped_own, game_package(),
       "Common.lin unbrauchbar: FN2000_SAM_Stock: kein CT-Platz fuer DA-Material Rost"},
      {"part missing from the user's data", missing_own, game_package(),
       "Common.lin unbrauchbar: Knife_SAM_01 fehlt im DA-Paket"},
      {"a game package that does not parse", da_pass(true, false, false), not_a_package,
       display_package_error(parse_package(not_a_package).error())},
      {"a frame the suppressor cannot take", narrow_frame, game_package(),
       "FN2000_SAM_Frame: Schalldaempfer: kein Rahmenteil breiter als 2.42"},
      {"the import's mesh error", bad_import, game_package(),
       "FN57_SAM_Mag: Format(\"Sections decken 13 Dreiecke, Modell hat 12\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy to build from, so that the last check can show that a failed pass left the caller's
    // bytes as they were.
    const Bytes input = c.package;
    const auto result = build_weapons(input, c.context);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(input, c.package);
  }
}

// The top is 2, so with scale 0.5 the -4 becomes 2 + (-6 * 0.5) = -1 and the 0 becomes 2 + (-2 *
// 0.5) = 1. The NaN stands between the numbers: if it were taken as the top, every z would turn
// into NaN.
TEST(DaWeaponParts, ScalingKeepsTheTopAndIgnoresNaN) {
  DaPart part;
  for (const float z : {-4.0f, std::nanf(""), 2.0f, 0.0f}) {
    StaticMeshVertex v;
    v.z = z;
    part.vertices.push_back(v);
  }
  scale_about_top(part, 0.5f);
  EXPECT_EQ(part.vertices[0].z, -1.0f);
  EXPECT_TRUE(std::isnan(part.vertices[1].z));
  EXPECT_EQ(part.vertices[2].z, 2.0f);
  EXPECT_EQ(part.vertices[3].z, 1.0f);
}

}  // namespace
}  // namespace bs
