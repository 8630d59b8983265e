/*
 * Runs weapon passes over a small package of game meshes built in memory and judges them in two
 * ways. The report lines tell which builders ran and in what order, while a comparison of the
 * meshes read back from both packages tells whose geometry really changed. The two can differ,
 * since a builder may run and leave its mesh as it was. A table covers the variants with their
 * errors, and the tests after it look at copies, the sides-only pass, the FiveSeven's laser and
 * variant byte, and a full rebuild.
 */
#include "einbau/weapon_build.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>

#include "neuwaffen/file_source.h"
#include "staticmesh/mesh_jump_marks.h"
#include "testkit/mesh_edit.h"
#include "testkit/pistol_models.h"
#include "testkit/temp_dir.h"
#include "testkit/weapon_package.h"
#include "upkg/package.h"
#include "waffen/pistol_suppressor.h"
#include "waffen/rifle_muzzle.h"

namespace bs {
namespace {

namespace tk = testkit;
using tk::Bytes;
using Lines = std::vector<std::string>;

const Bytes& game_package() {
  // Built once and shared by all tests, so each one compares against the same bytes and none may
  // change them.
  static const Bytes package = tk::weapon_meshes_package();
  return package;
}

// A context with valid counts: 36 and 24 sides and 64 bracket segments. Tests that want a refusal
// overwrite one of them. The laser and the FiveSeven's variant byte keep the context's defaults.
BuildContext pass(std::uint8_t variant, bool rifle, bool pistol) {
  BuildContext context;
  context.variant = variant;
  context.for_rifle = rifle ? 1 : 0;
  context.for_pistol = pistol ? 1 : 0;
  context.rifle_sides = 36;
  context.pistol_sides = 24;
  context.bracket_segments = 64;
  return context;
}

// The meshes a rebuild changed, in the order it changed them, read from its report lines.
Lines rebuilt_meshes(const Lines& report) {
  Lines names;
  for (const std::string& line : report) {
    // Only lines with this text describe a rebuilt mesh; the model's lines and the summary are
    // passed over. The mesh's name is what stands before the first ": ".
    if (line.find(" Vertices, ") == std::string::npos) continue;
    names.push_back(line.substr(0, line.find(": ")));
  }
  return names;
}

Lines prefixed(std::string_view prefix, const Lines& lines) {
  Lines out;
  for (const std::string& line : lines) out.push_back(fmt::format("{}: {}", prefix, line));
  return out;
}

Lines model_lines(const Lines& report) {
  Lines out;
  for (const std::string& line : report) {
    // Picks out both prefixes, so a pass that should load no model is caught if it reports one.
    if (line.starts_with("Service Pistol: ") || line.starts_with("FN Five-seveN: ")) out.push_back(line);
  }
  return out;
}

std::map<std::string, StaticMeshRecord> meshes_of(const Bytes& package) { return tk::static_meshes_of(package); }

// Vertices, triangles and bounds; the tail block is left out, as its jump marks follow the mesh's
// place in the package.
bool same_geometry(const StaticMeshRecord& a, const StaticMeshRecord& b) {
  return a.vertices == b.vertices && a.indices == b.indices && a.box_min == b.box_min && a.box_max == b.box_max &&
         a.sphere == b.sphere;
}

// The meshes whose geometry differs between the packages, by name.
Lines changed_meshes(const Bytes& before, const Bytes& after) {
  const auto old_meshes = meshes_of(before);
  const auto new_meshes = meshes_of(after);
  Lines changed;
  // Walks the old meshes in the map's order, so the result is sorted by name and not in the order
  // the builders ran. A mesh that is gone counts as changed; one that is new is not listed.
  for (const auto& [name, mesh] : old_meshes) {
    if (!new_meshes.contains(name) || !same_geometry(new_meshes.at(name), mesh)) changed.push_back(name);
  }
  return changed;
}

// In the order the builders run, with the glow last, as the FiveSeven with its laser gives it.
const Lines kFiveSevenEntries = {"FN57_SAM_Frame", "FN57_SAM_Slide", "FN57_SAM_Mag", "FN57_SAM_OCPMK2",
                                 "FN57_SAM_Glow"};

TEST(BuildWeapons, EachPassListsItsEntriesInOrderOrFailsWithItsText) {
  tk::TempDir service_folder("service");
  tk::write_obj_files(service_folder.path(), tk::service_pistol_files());
  tk::TempDir fiveseven_folder("fiveseven");
  tk::write_obj_files(fiveseven_folder.path(), tk::fiveseven_models());
  // A folder whose models cannot be read: taking it instead of the built-in files would fail.
  tk::TempDir broken_folder("broken");
  tk::write_obj_files(broken_folder.path(), {{"model_0.obj", "v 1\n"}});

  // Made by calling the model builders directly, so the table expects the very lines they report
  // and not copies of their text.
  const auto service_report = build_service_pistol_from_models(service_folder.path()).value().report;
  const auto fiveseven_report =
      build_fiveseven_geometry(embedded_file_source(tk::obj_asset_set(tk::fiveseven_models())), Fassung::Bewaehrt)
          .value()
          .report;

  struct Case {
    const char* name;
    BuildContext context;
    Lines entries;
    Lines model;
    // When filled, the pass must fail with exactly this text, and `entries` and `model` are not
    // looked at.
    std::string error;
  };
  BuildContext service = pass(3, false, true);
  service.service_ordner = service_folder.path();
  BuildContext fiveseven_files = pass(4, false, true);
  fiveseven_files.fiveseven_files = tk::obj_asset_set(tk::fiveseven_models());
  // With both sources set, the pass succeeds only if the built-in files are taken, as this folder
  // cannot be read.
  fiveseven_files.service_ordner = broken_folder.path();
  BuildContext fiveseven_folder_only = pass(4, false, true);
  fiveseven_folder_only.service_ordner = fiveseven_folder.path();
  BuildContext no_laser = fiveseven_files;
  no_laser.fiveseven_laser = 0;
  // The bracket belongs to the rifle, yet this pass on the pistol alone must refuse 40 segments,
  // because the check runs before the rifle's entries are dropped.
  BuildContext segments_40 = pass(2, false, true);
  segments_40.bracket_segments = 40;
  // The same 40 segments are accepted here, since variant 1 returns its two frames before the
  // count is looked at.
  BuildContext sides_only_40 = pass(1, true, true);
  sides_only_40.bracket_segments = 40;
  BuildContext service_no_folder = pass(3, false, true);
  service_no_folder.bracket_segments = 40;  // the missing folder is found first
  BuildContext bad_sides = pass(1, false, true);
  // 20 is no multiple of 6, while the 24 that `pass` sets is. The rifle's entries are dropped, so
  // the pistol's frame is the first mesh built and its error carries that name.
  bad_sides.pistol_sides = 20;

  const Case cases[] = {
      {"sides only, both weapons", sides_only_40, {"FN2000_SAM_Frame", "FN57_SAM_Frame"}, {}, ""},
      {"rifle only, variant 3 without a folder",
       pass(3, true, false),
       {"FN2000_SAM_Frame", "FN2000_SAM_ReflexSight", "FN2000_SAM_Grip", "FN2000_SAM_Stock", "FN2000_SAM_Scope_MK2"},
       {},
       ""},
      {"40 segments on the pistol alone", segments_40, {}, {}, "40 Segmente sind keine der angebotenen Stufen"},
      {"service pistol without a folder", service_no_folder, {}, {},
       "Neuentwurf braucht service_ordner (model_0/model_1.obj)"},
      {"FiveSeven without a folder or files", pass(4, false, true), {}, {},
       "FiveSeven braucht service_ordner (model_0..3.obj)"},
      {"service pistol",
       service,
       {"FN57_SAM_Frame", "FN57_SAM_Slide", "FN57_SAM_Mag", "FN57_SAM_OCPMK2"},
       prefixed("Service Pistol", service_report),
       ""},
      {"FiveSeven from the files, not the folder", fiveseven_files, kFiveSevenEntries,
       prefixed("FN Five-seveN", fiveseven_report), ""},
      {"FiveSeven from the folder", fiveseven_folder_only, kFiveSevenEntries,
       prefixed("FN Five-seveN", fiveseven_report), ""},
      {"FiveSeven without its laser",
       no_laser,
       {"FN57_SAM_Frame", "FN57_SAM_Slide", "FN57_SAM_Mag", "FN57_SAM_OCPMK2"},
       prefixed("FN Five-seveN", fiveseven_report),
       ""},
      {"Double Agent parts without their source", pass(5, true, true), {}, {},
       "Double Agent braucht da_buendel oder da_daten (Ingredients_obj aus Common.lin)"},
      {"a builder's mesh error", bad_sides, {}, {},
       "FN57_SAM_Frame: Format(\"20 Seiten: muss ein Vielfaches von 6 zwischen 12 und 96 sein\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = build_weapons(game_package(), c.context);
    if (!c.error.empty()) {
      // A failed ASSERT leaves the whole test, so the cases after it do not run; the EXPECT checks
      // let the loop go on.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    // Compares order as well as content, so a builder moved within the list fails here.
    EXPECT_EQ(rebuilt_meshes(result->report), c.entries);
    EXPECT_EQ(model_lines(result->report), c.model);
    // The model's lines come first and the rebuild's summary last.
    EXPECT_TRUE(std::equal(c.model.begin(), c.model.end(), result->report.begin()));
    EXPECT_TRUE(result->report.back().starts_with("Paket ")) << result->report.back();
  }
}

TEST(BuildWeapons, VariantZeroGivesACopyAndNoLines) {
  BuildContext context = pass(0, true, true);
  // Any variant that reaches the bracket would refuse this count, so success shows that variant 0
  // returns before the checks.
  context.bracket_segments = 40;
  auto result = build_weapons(game_package(), context);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->package, game_package());
  EXPECT_TRUE(result->report.empty());
}

TEST(BuildWeapons, APassForNoWeaponGivesACopy) {
  BuildContext context = pass(3, false, false);  // no pistol, so no service pistol to build
  auto result = build_weapons(game_package(), context);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->package, game_package());
  // Not even the summary line appears, because the emptied list returns before the package is
  // rebuilt.
  EXPECT_TRUE(result->report.empty());
}

TEST(BuildWeapons, SidesOnlyChangesJustTheMuzzleAndTheSuppressor) {
  auto result = build_weapons(game_package(), pass(1, true, true));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(changed_meshes(game_package(), result->package), (Lines{"FN2000_SAM_Frame", "FN57_SAM_Frame"}));

  // Not const, as the two rebuild functions below edit these meshes in place to make the expected
  // geometry.
  auto before = meshes_of(game_package());
  const auto after = meshes_of(result->package);
  // 36 and 24 are the side counts that `pass` sets and have to follow it if it changes.
  ASSERT_TRUE(rebuild_rifle_muzzle(before.at("FN2000_SAM_Frame"), 36));
  ASSERT_TRUE(rebuild_pistol_suppressor(before.at("FN57_SAM_Frame"), 24));
  // As stored: texture coordinates in the file are whole 2048ths.
  const auto stored = [](const StaticMeshRecord& mesh) {
    // Writing the mesh and reading it back gives the expected side the same rounding as the meshes
    // from the package; without it, finer texture coordinates would not compare equal.
    return read_static_mesh(write_static_mesh(mesh), testkit::kit_body_names()).value();
  };
  EXPECT_TRUE(same_geometry(after.at("FN2000_SAM_Frame"), stored(before.at("FN2000_SAM_Frame"))));
  EXPECT_TRUE(same_geometry(after.at("FN57_SAM_Frame"), stored(before.at("FN57_SAM_Frame"))));
}

TEST(BuildWeapons, TheFiveSevenWithoutItsLaserLeavesTheLaserSightAndTheGlowAlone) {
  BuildContext context = pass(4, false, true);
  context.fiveseven_files = tk::obj_asset_set(tk::fiveseven_models());
  context.fiveseven_laser = 0;
  auto plain = build_weapons(game_package(), context);
  ASSERT_TRUE(plain) << plain.error();
  // In name order. FN57_SAM_OCPMK2 does have a builder in this pass, as the table above shows, but
  // its geometry must come out unchanged.
  EXPECT_EQ(changed_meshes(game_package(), plain->package),
            (Lines{"FN57_SAM_Frame", "FN57_SAM_Mag", "FN57_SAM_Slide"}));

  // With the laser the sight is hidden and the glow dots are lifted.
  context.fiveseven_laser = 1;
  auto with_laser = build_weapons(game_package(), context);
  ASSERT_TRUE(with_laser) << with_laser.error();
  const auto meshes = meshes_of(with_laser->package);
  for (const StaticMeshVertex& v : meshes.at("FN57_SAM_OCPMK2").vertices) {
    // With each vertex on the same point the triangles have no area, so the mesh is still there
    // but nothing of it shows.
    EXPECT_EQ((Vec3{v.x, v.y, v.z}), kHidingPoint);
  }
  const auto glow_before = meshes_of(game_package()).at("FN57_SAM_Glow").vertices;
  const auto& glow_after = meshes.at("FN57_SAM_Glow").vertices;
  // The loop indexes both lists by the same number, so their sizes have to match before it starts.
  ASSERT_EQ(glow_after.size(), glow_before.size());
  for (std::size_t i = 0; i < glow_after.size(); ++i) {
    // Only dots at the low height are raised, to 1.71; a dot at any other height has to keep its
    // own.
    EXPECT_EQ(glow_after[i].y, glow_before[i].y == tk::kGlowLowY ? 1.71f : glow_before[i].y) << i;
  }
}

// The FiveSeven's variant byte reads as the sheets read it: 1 is Genau, any other value Bewaehrt.
TEST(BuildWeapons, TheFiveSevenVariantByteReadsAsGenauOnlyForOne) {
  // 2 and 255 stand for the values beyond the two known ones, next to 1 and at the byte's upper
  // end.
  const std::pair<std::uint8_t, Fassung> readings[] = {
      {0, Fassung::Bewaehrt}, {1, Fassung::Genau}, {2, Fassung::Bewaehrt}, {255, Fassung::Bewaehrt}};
  for (const auto& [byte, fassung] : readings) EXPECT_EQ(fassung_of(byte), fassung) << int{byte};

  BuildContext context = pass(4, false, true);
  context.fiveseven_files = tk::obj_asset_set(tk::fiveseven_models());
  const auto bewaehrt = build_weapons(game_package(), context);
  ASSERT_TRUE(bewaehrt) << bewaehrt.error();
  context.fiveseven_fassung = 1;
  const auto genau = build_weapons(game_package(), context);
  ASSERT_TRUE(genau) << genau.error();
  // Shows that the byte reaches the geometry and is not just read correctly by `fassung_of`.
  EXPECT_NE(genau->package, bewaehrt->package);
  context.fiveseven_fassung = 2;
  const auto other = build_weapons(game_package(), context);
  ASSERT_TRUE(other) << other.error();
  // The first build left the byte at its default, so 2 has to give the same package as that
  // default.
  EXPECT_EQ(other->package, bewaehrt->package);
  EXPECT_EQ(other->report, bewaehrt->report);
}

TEST(BuildWeapons, AFullRebuildReadsBackWithEveryOtherMeshAndMarkIntact) {
  const Bytes& package = game_package();
  // Variant 2 loads no pistol model and keeps both weapons, so each builder runs except the
  // glow's.
  auto result = build_weapons(package, pass(2, true, true));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(rebuilt_meshes(result->report),
            (Lines{"FN2000_SAM_Frame", "FN57_SAM_Frame", "FN2000_SAM_ReflexSight", "FN57_SAM_Slide", "FN2000_SAM_Grip",
                   "FN57_SAM_Mag", "FN57_SAM_OCPMK2", "FN2000_SAM_Stock", "FN2000_SAM_Scope_MK2"}));
  // Every weapon mesh but the glow changed; the glow and the mesh of no weapon kept their geometry.
  Lines weapon_meshes(tk::kWeaponMeshNames.begin(), tk::kWeaponMeshNames.end());
  std::erase(weapon_meshes, "FN57_SAM_Glow");
  // `changed_meshes` answers in name order, so the expected names are sorted before they are
  // compared.
  std::ranges::sort(weapon_meshes);
  EXPECT_EQ(changed_meshes(package, result->package), weapon_meshes);

  const auto before = meshes_of(package);
  const auto after = meshes_of(result->package);
  for (const std::string& name : weapon_meshes) {
    // More indices than before means more triangles, so a builder that replaced a mesh with a
    // smaller one would fail here.
    EXPECT_GT(after.at(name).indices.size(), before.at(name).indices.size()) << name;  // only ever appended to
  }

  EXPECT_EQ(tk::package_check_problems(result->package), "");
  const auto marks = read_package_static_meshes(result->package);
  ASSERT_TRUE(marks) << marks.error();
  // 11 is the nine rebuilt meshes, the glow and the mesh of no weapon. Jump marks depend on a
  // mesh's place in the package, so the unchanged meshes need checking too.
  EXPECT_EQ(marks->clean, 11u);
  EXPECT_TRUE(marks->faults.empty());

  // The sizes are unsigned, so both are cast before subtracting; a package that shrank would
  // otherwise give a huge number in place of a negative one. The format prints the sign in either
  // case.
  const auto growth = static_cast<std::int64_t>(result->package.size()) - static_cast<std::int64_t>(package.size());
  EXPECT_EQ(result->report.back(),
            fmt::format("Paket {} -> {} B ({:+}), 11 Meshes gelesen, 11 Sprungmarken stimmen, 0 Fehler, 0 Warnungen",
                        package.size(), result->package.size(), growth));
}

}  // namespace
}  // namespace bs
