/*
 * Exercises install_new_weapons and rifle_sheet_jobs on small made-up packages and compares the
 * returned bytes and report lines with expected ones. all_sheet_names and texture_package build
 * the game's textures, KitRifle or a source from new_rifle_source and pistol_and_knife fill the
 * inputs, and texture_named, mesh_named and line_index pick single results out of what comes back.
 * Expected sheets are made by calling the bakes and the mip builder directly with the same finish
 * and stop size, so a change in those moves both sides together. The name helpers share one order,
 * D, N, S within a weapon and rifle, pistol, knife across weapons; the index arithmetic in the
 * tests depends on it.
 */
#include "neuwaffen/new_weapons_install.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "neuwaffen/knife_data.h"
#include "neuwaffen/launcher_sheet.h"
#include "neuwaffen/pistol_data.h"
#include "neuwaffen/hd_rifle_install.h"
#include "neuwaffen/rifle_sheet_bake.h"
#include "testkit/mesh_package.h"
#include "testkit/new_weapon_data.h"
#include "testkit/rifle_data_writer.h"
#include "testkit/weapon_package.h"
#include "testkit/weapon_textures.h"
#include "textur/jump_marks.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitWeaponTexture;

// One shade fills all four channels, alpha included. The edge is widened to size_t before
// multiplying; an edge of 32 gives 4096 bytes.
RgbaImage flat_picture(std::uint32_t edge, std::uint8_t shade) {
  return {std::vector<std::uint8_t>(std::size_t{edge} * edge * 4, shade), edge, edge};
}

// A rifle of `triples` sheets named Rifle<i>_D/N/S, baked as flat 32 × 32 pictures; it installs
// nothing but a report line, and hands over the two reflex sheets when asked to.
class KitRifle final : public WeaponSource {
 public:
  // The number of triples decides how many sheet jobs the rifle gives and so the sheet count in
  // its closing report line.
  KitRifle(std::size_t triples, bool reflex, bool failing_bake = false)
      : triples_(triples), reflex_(reflex), failing_bake_(failing_bake) {}

  // Returns the package as an unchanged copy, so a run with this rifle alone can compare the
  // object package byte for byte with its input.
  std::expected<RebuiltPackage, std::string> install(WeaponSourceHandle,
                                                     std::span<const std::uint8_t> package) const override {
    return RebuiltPackage{{package.begin(), package.end()}, {"rifle installed"}};
  }
  // Must yield the same names in the same order as the rifle part of all_sheet_names; otherwise
  // the textures would be missing from the package or the report lines would come in another
  // order.
  std::vector<SheetNameTriple> sheet_names() const override {
    std::vector<SheetNameTriple> names;
    for (std::size_t i = 0; i < triples_; ++i) {
      const std::string base = "Rifle" + std::to_string(i);
      names.push_back({base + "_D", base + "_N", base + "_S"});
    }
    return names;
  }
  // The shade depends on the index (20, 60, 100, up to 220 for index 5), so a job that baked the
  // wrong index shows up in its pixels. From index 6 on the cast wraps: 260 becomes 4.
  std::expected<BakedSheets, std::string> bake_sheet(std::size_t index) const override {
    if (failing_bake_) return std::unexpected(std::string("no such sheet"));
    const auto shade = static_cast<std::uint8_t>(40 * index + 20);
    return BakedSheets{flat_picture(32, shade), flat_picture(32, 128), flat_picture(32, shade), 0};
  }
  // Cycles through 256, 512 and 1024, deliberately unlike the 32 × 32 pictures that bake_sheet
  // returns: this edge serves the planning of a job, while the report and the package show the
  // baked size.
  std::uint32_t sheet_edge(std::size_t index) const override { return 256u << (index % 3); }
  // The 8 × 8 pictures differ in size from the package's 16 × 16 textures, so a texture's size
  // alone tells whether it was overwritten.
  std::vector<Sheet> reflex_sheets() const override {
    if (!reflex_) return {};
    return {{"FN2000_SAM_Reflex_D", flat_picture(8, 200)}, {"FN2000_SAM_Reflex_N", flat_picture(8, 128)}};
  }

 private:
  std::size_t triples_;
  bool reflex_;
  bool failing_bake_;
};

// Takes the bytes by value, so one damaged array can be handed to several inputs, each with its
// own copy.
AssetHandle handle(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

// The game's textures: DXT1 16 × 16 chains down to 4 × 4 for every sheet name given, the two
// reflex sheets and a texture that no weapon touches; `change` may alter any of them.
Bytes texture_package(const std::vector<std::string>& names,
                      const std::function<void(std::vector<KitWeaponTexture>&)>& change = {}) {
  std::vector<KitWeaponTexture> textures;
  // Stopping at 4 gives three levels (16, 8, 4), the old level count that the report lines name
  // before the arrow.
  for (const std::string& name : names) textures.push_back({.name = name, .min_side = 4});
  textures.push_back({.name = "FN2000_SAM_Reflex_D", .min_side = 4});
  textures.push_back({.name = "FN2000_SAM_Reflex_N", .min_side = 4});
  // Stopping at 2 gives four levels (16, 8, 4, 2), a count that none of the replaced textures
  // starts with.
  textures.push_back({.name = "Untouched", .min_side = 2});
  // Runs after the whole list is built, so the callback can look up a texture by name, the reflex
  // sheets included.
  if (change) change(textures);
  return testkit::weapon_texture_package(textures);
}

// Index 1 is the normal map; the tests pass k == 1 as the normal map flag on the strength of this
// order.
std::vector<std::string> triple_names(std::string_view base) {
  return {std::string(base) + "_D", std::string(base) + "_N", std::string(base) + "_S"};
}

// With two rifle triples the rifle takes indices 0 to 5, the pistol 6 to 8 and the knife 9 to 11.
// With none, only the six pistol and knife names remain.
std::vector<std::string> all_sheet_names(std::size_t rifle_triples) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < rifle_triples; ++i) {
    for (std::string& n : triple_names("Rifle" + std::to_string(i))) names.push_back(std::move(n));
  }
  for (const std::string_view base : {"FN57_SAM", "Knife_SAM"}) {
    for (std::string& n : triple_names(base)) names.push_back(std::move(n));
  }
  return names;
}

// Parses the package anew from its bytes, so the check covers what was really written. A package
// or texture that cannot be read makes value() throw, which fails the test.
TextureRecord texture_named(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  const auto found = std::ranges::find(parsed.exports, name, &ExportEntry::object_name);
  EXPECT_NE(found, parsed.exports.end()) << name;
  return read_texture(export_data(*found, package).value(), parsed.names).value();
}

// Works like texture_named, but reads the body with the testkit's name list instead of the names
// parsed from the package.
StaticMeshRecord mesh_named(const Bytes& package, std::string_view name) {
  const Package parsed = parse_package(package).value();
  const auto found = std::ranges::find(parsed.exports, name, &ExportEntry::object_name);
  EXPECT_NE(found, parsed.exports.end()) << name;
  return read_static_mesh(export_data(*found, package).value(), testkit::kit_body_names()).value();
}

// Sets the jump marks to zero because they belong to a chain's place in a finished package, which
// a freshly built chain does not have. The comparison then covers the remaining fields;
// check_texture_jump_marks tests the marks themselves.
std::vector<TextureMip> mips_of(const TextureRecord& texture) {
  std::vector<TextureMip> mips = texture.mips;
  for (TextureMip& mip : mips) mip.jump_mark = 0;
  return mips;
}

// Leaves the rifle null and the packed knife sheets unset, so the knife's sheets are baked in the
// given finish.
NewWeaponInputs pistol_and_knife(std::uint8_t pistol_finish = 0, std::uint8_t knife_finish = 0) {
  NewWeaponInputs inputs;
  inputs.pistol_data = handle(testkit::weapon_data_bytes(testkit::kit_pistol_data()));
  inputs.pistol_finish = pistol_finish;
  inputs.knife_data = handle(testkit::weapon_data_bytes(testkit::kit_knife_data()));
  inputs.knife_finish = knife_finish;
  return inputs;
}

// Gives the index of the first line with this start, or -1. Callers end a name with ": " so that a
// longer name sharing the same beginning cannot match.
std::ptrdiff_t line_index(const std::vector<std::string>& report, std::string_view start) {
  const auto found = std::ranges::find_if(report, [start](const std::string& line) { return line.starts_with(start); });
  return found == report.end() ? -1 : found - report.begin();
}

TEST(InstallNewWeapons, InstallsAllThreeWeaponsAndReportsInOrder) {
  const Bytes objects = testkit::da_weapon_meshes_package();
  const Bytes textures = texture_package(all_sheet_names(2));
  NewWeaponInputs inputs = pistol_and_knife(3, 2);
  // Two triples and the two reflex sheets make the 8 sheets of the rifle's closing line.
  inputs.rifle = std::make_shared<const KitRifle>(2, true);

  const auto result = install_new_weapons(objects, textures, inputs);
  ASSERT_TRUE(result) << result.error();
  const std::vector<std::string>& report = result->report;

  // The rifle's install, the pistol's four meshes, the knife's mesh, then one line per sheet in
  // job order, the jump marks, the reflex sheets and the three weapons' lines.
  EXPECT_EQ(report.front(), "rifle installed");
  const auto pistol_mesh = line_index(report, "FN57_SAM_OCPMK2: ");
  const auto knife_mesh = line_index(report, "Knife_SAM_01: ");
  // Index 0 belongs to the rifle's line, so anything above it means the line is there and comes
  // after the rifle's install; -1 would fail too.
  EXPECT_GT(line_index(report, "FN57_SAM_Frame: "), 0);
  EXPECT_GT(knife_mesh, pistol_mesh);
  std::vector<std::string> sheet_lines;
  for (const std::string& name : all_sheet_names(2)) {
    // Both chains halve down to 4: 32, 16, 8, 4 are four levels, and 256, 128, 64, 32, 16, 8, 4
    // are seven.
    sheet_lines.push_back(name + ": 16x16 -> " + (name.starts_with("Rifle") ? "32x32" : "256x256") +
                          " (DXT1, farbtreu gepackt), 3 -> " + (name.starts_with("Rifle") ? "4" : "7") + " Mipstufen");
  }
  const auto first_sheet = line_index(report, "Rifle0_D: ");
  // Stops the test here because the index is used for iterator arithmetic below, where -1 would
  // point before the start of the report.
  ASSERT_GT(first_sheet, knife_mesh);
  // Twelve sheet lines, six of the rifle and three each of pistol and knife, put the jump mark
  // line directly behind them.
  const auto marks = first_sheet + static_cast<std::ptrdiff_t>(sheet_lines.size());
  EXPECT_EQ(std::vector<std::string>(report.begin() + first_sheet, report.begin() + marks), sheet_lines);
  EXPECT_TRUE(report[marks].starts_with(fmt::format("Texturpaket {} -> ", textures.size()))) << report[marks];
  EXPECT_TRUE(report[marks].ends_with(" stimmen")) << report[marks];
  EXPECT_EQ(line_index(report, "FN2000_SAM_Reflex_D: "), marks + 1);
  const std::vector<std::string> last(report.end() - 3, report.end());
  EXPECT_EQ(last, (std::vector<std::string>{"Gewehr in hohem Detail eingesetzt (8 Blaetter)",
                                            "Neue Standardpistole eingesetzt (vier Teile, drei Blaetter)",
                                            "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung schwarz)"}));

  // Each sheet is the bake of its own weapon in its finish, packed down to the game's 4 × 4.
  const PistolData pistol = read_pistol_data(**inputs.pistol_data).value();
  const KnifeData knife = read_knife_data(**inputs.knife_data).value();
  // Finishes 3 and 2 must match those given to pistol_and_knife above, or the expected pixels
  // would belong to another finish.
  const SheetImages pistol_sheets = pistol_sheet_job(pistol, 3);
  const SheetImages knife_sheets = knife_sheet_job(knife, 2);
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // Offsets 6 and 9 are where the pistol's and the knife's names start behind two rifle triples.
    const TextureRecord fn57 = texture_named(result->texture_package, all_sheet_names(2)[6 + k]);
    EXPECT_EQ(fn57.format.tag, TextureFormatTag::DXT1);
    EXPECT_EQ(fn57.usize, 256);
    EXPECT_EQ(mips_of(fn57), build_sheet_mips(pistol_sheets[k], k == 1, 4));
    EXPECT_EQ(mips_of(texture_named(result->texture_package, all_sheet_names(2)[9 + k])),
              build_sheet_mips(knife_sheets[k], k == 1, 4));
  }
  EXPECT_EQ(texture_named(result->texture_package, "Untouched").mips.size(), 4u);
  // The new chains are longer than the old ones, so data behind them moves within the package; the
  // marks must fit the new positions.
  const auto checked = check_texture_jump_marks(result->texture_package);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->wrong.empty());

  // The magazine's triangles start at x 20 (the old geometry's slots are filled with copies of
  // the first vertex); the knife's last triangle has a corner at (6.5, 0, 0).
  for (const StaticMeshVertex& v : mesh_named(result->object_package, "FN57_SAM_Mag").vertices) EXPECT_GE(v.x, 20.0f);
  const auto knife_vertices = mesh_named(result->object_package, "Knife_SAM_01").vertices;
  EXPECT_TRUE(std::ranges::any_of(knife_vertices, [](const StaticMeshVertex& v) {
    return v.x == 6.5f && v.y == 0 && v.z == 0;
  }));
}

// Two bytes cannot be valid weapon data, so an error about the finish proves that it is checked
// first. The numbers 5 and 3 are the first beyond the ranges 0..4 and 0..2. The object package is
// empty, so these refusals must also come before the meshes are touched.
TEST(InstallNewWeapons, RefusesFinishesBeforeReadingTheData) {
  const Bytes damaged = {'B', 'S'};
  NewWeaponInputs pistol;
  pistol.pistol_data = handle(damaged);
  pistol.pistol_finish = 5;
  NewWeaponInputs knife;
  knife.knife_data = handle(damaged);
  knife.knife_finish = 3;
  // Both finishes are valid here and the pistol data is good, so the run gets as far as the knife
  // data and reports its damage.
  NewWeaponInputs knife_data_damaged = pistol_and_knife();
  knife_data_damaged.knife_data = handle(damaged);
  const Bytes textures = texture_package(all_sheet_names(0));
  EXPECT_EQ(install_new_weapons({}, textures, pistol).error(), "pistol: there is no finish number 5");
  EXPECT_EQ(install_new_weapons({}, textures, knife).error(), "knife: there is no finish number 3");
  EXPECT_EQ(install_new_weapons({}, textures, knife_data_damaged).error(), kKnifeDataDamaged);
}

// The knife's packed sheets: 256² pictures packed down to `stops` (D, N, S), `damage` applied
// to the N sheet's bytes.
PayloadList packed_knife_sheets(StopSizes stops, const std::function<void(Bytes&)>& damage = {}) {
  auto list = std::make_shared<std::vector<AssetHandle>>();
  for (std::size_t k = 0; k < 3; ++k) {
    // Each sheet's own stop size sets the length of its chain, which lets a case make just one of
    // the three unsuitable.
    Bytes bytes = testkit::launcher_sheet_bytes(
        testkit::kit_launcher_sheet(testkit::kit_texture_picture(256, 256), k == 1, stops[k]));
    if (k == 1 && damage) damage(bytes);
    list->push_back(handle(std::move(bytes)));
  }
  return list;
}

TEST(InstallNewWeapons, TakesPackedKnifeSheetsOnlyWhenTheirChainsFit) {
  struct Case {
    const char* label;
    PayloadList sheets;
    std::string result;  // the knife's line, or the error
  };
  // Copies the vector before removing a sheet; the handles are shared, the list is not.
  auto two = std::make_shared<std::vector<AssetHandle>>(*packed_knife_sheets({4, 4, 4}));
  two->pop_back();
  // The game's chains end at 4, so a 256 sheet needs seven levels. A stop of 2 gives eight and a
  // stop of 8 gives six; either one, like a list of two, makes the step bake all three sheets
  // instead. Damage is different: a changed last magic character or a flipped bit in the byte
  // count fails the install rather than falling back.
  const Case cases[] = {
      {"fit", packed_knife_sheets({4, 4, 4}),
       "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung stonewash, Blaetter fertig gepackt)"},
      {"D one level too long", packed_knife_sheets({2, 4, 4}),
       "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung stonewash)"},
      {"S one level too short", packed_knife_sheets({4, 4, 8}),
       "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung stonewash)"},
      {"only two sheets", two, "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung stonewash)"},
      {"bad magic", packed_knife_sheets({4, 4, 4}, [](Bytes& b) { b[7] = '2'; }), std::string(kLauncherSheetDamaged)},
      {"byte count off", packed_knife_sheets({4, 4, 4}, [](Bytes& b) { b[28] ^= 8; }), std::string(kLauncherSheetDamaged)},
  };
  const Bytes objects = testkit::da_weapon_meshes_package();
  const Bytes textures = texture_package(all_sheet_names(0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NewWeaponInputs inputs;
    inputs.knife_data = handle(testkit::weapon_data_bytes(testkit::kit_knife_data()));
    inputs.knife_finish = 1;
    inputs.knife_sheets = c.sheets;
    const auto result = install_new_weapons(objects, textures, inputs);
    // One text serves both outcomes: an unexpected error differs from the knife's line, and an
    // unexpected success differs from the error text in the check below.
    if (!result) {
      EXPECT_EQ(result.error(), c.result);
      continue;
    }
    EXPECT_EQ(result->report.back(), c.result);
    EXPECT_EQ(line_index(result->report, "Neue Standardpistole"), -1);
    // Only the closing line for packed sheets ends this way; the line for baked ones ends with the
    // finish name.
    const bool ready = c.result.ends_with("gepackt)");
    const SheetImages baked = knife_sheet_job(read_knife_data(**inputs.knife_data).value(), 1);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<TextureMip> written = mips_of(texture_named(result->texture_package, triple_names("Knife_SAM")[k]));
      // Packed chains must arrive level for level as they were stored, while the fallback must
      // equal a fresh bake in finish 1.
      const std::vector<TextureMip> want = ready ? read_launcher_sheet(*(*c.sheets)[k]).value().mips
                                                 : build_sheet_mips(baked[k], k == 1, 4);
      EXPECT_EQ(written, want) << k;
    }
  }
}

TEST(InstallNewWeapons, GameTexturesThatCannotTakeASheet) {
  struct Case {
    const char* label;
    std::function<void(std::vector<KitWeaponTexture>&)> change;
    std::string error;  // empty: installed
  };
  // The explicit reference return type matters: without it the lambda would return a copy and the
  // change would be lost. The name must be in the list.
  const auto texture = [](std::vector<KitWeaponTexture>& list, std::string_view name) -> KitWeaponTexture& {
    return *std::ranges::find(list, name, &KitWeaponTexture::name);
  };
  // The first two cases are refused, by pixel format and by class; the third still has a usable
  // texture, merely without levels, and is installed.
  const Case cases[] = {
      {"P8", [&](auto& list) { texture(list, "Knife_SAM_N").format = TextureFormat::of(TextureFormatTag::P8); },
       "Knife_SAM_N: erwartet DXT1, gefunden P8"},
      {"only another class", [&](auto& list) { texture(list, "FN57_SAM_S").class_name = "Shader"; },
       "FN57_SAM_S: das Paket hat keinen Platz dafuer"},
      {"no mips", [&](auto& list) { texture(list, "FN57_SAM_S").no_mips = true; }, ""},
  };
  const Bytes objects = testkit::da_weapon_meshes_package();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Atomic because the packer is called from the worker threads.
    std::atomic<int> packed = 0;
    SheetPackingOptions options;
    // Counts the calls and hands on to pack_sheet_job, so the installed sheets are the same as
    // without the counter.
    options.packer = [&packed](const RgbaImage& image, bool normal_map, std::uint32_t stop) {
      ++packed;
      return pack_sheet_job(image, normal_map, stop);
    };
    const auto result = install_new_weapons(objects, texture_package(all_sheet_names(0), c.change),
                                            pistol_and_knife(), options);
    if (!c.error.empty()) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
      // No sheet was packed, so the target textures are checked before the costly work starts.
      EXPECT_EQ(packed, 0);
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    // Without levels to measure, the chain stops at 4.
    const TextureRecord s = texture_named(result->texture_package, "FN57_SAM_S");
    EXPECT_EQ(s.mips.back().usize, 4u);
    EXPECT_EQ(s.mips.size(), 7u);
    // The old size is still reported as 16x16 although there are no levels; only the old level
    // count drops to 0.
    EXPECT_NE(line_index(result->report, "FN57_SAM_S: 16x16 -> 256x256 (DXT1, farbtreu gepackt), 0 -> 7 Mipstufen"), -1);
  }
}

// Six triples make 18 sheets, and the two reflex sheets raise the count to 20.
TEST(InstallNewWeapons, RifleOnlyCountsItsSheetsAndWritesReflexSheetsOnlyWhenThereAreSome) {
  const Bytes objects = testkit::da_weapon_meshes_package();
  const Bytes textures = texture_package(all_sheet_names(6));
  for (const bool reflex : {false, true}) {
    SCOPED_TRACE(reflex);
    NewWeaponInputs inputs;
    inputs.rifle = std::make_shared<const KitRifle>(6, reflex);
    const auto result = install_new_weapons(objects, textures, inputs);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->report.back(), reflex ? "Gewehr in hohem Detail eingesetzt (20 Blaetter)"
                                            : "Gewehr in hohem Detail eingesetzt (18 Blaetter)");
    // This start fits both "Neue Standardpistole" and "Neues Messer", so a single -1 rules out
    // both weapons.
    EXPECT_EQ(line_index(result->report, "Neue"), -1);
    EXPECT_EQ(line_index(result->report, "FN2000_SAM_Reflex_D: ") != -1, reflex);
    // A size of 8 means the rifle's reflex picture was written; 16 means the game's texture was
    // left as it was.
    EXPECT_EQ(texture_named(result->texture_package, "FN2000_SAM_Reflex_N").usize, reflex ? 8 : 16);
    EXPECT_EQ(result->object_package, objects);
  }

  // A refused bake ends in the general packing error; the bake's own text, "no such sheet", does
  // not reach the caller.
  NewWeaponInputs failing;
  failing.rifle = std::make_shared<const KitRifle>(1, false, true);
  EXPECT_EQ(install_new_weapons(objects, textures, failing).error(), "packing the sheets failed");
}

// Uses a rifle made by new_rifle_source in place of KitRifle, so the mesh rebuilds of all three
// weapons run one after another on the same object package.
TEST(InstallNewWeapons, TheHighDetailRifleBesideThePistolAndTheKnife) {
  testkit::KitRifleData kit = testkit::kit_rifle_data();
  for (auto& sheet : kit.sheets) sheet.size = 256;
  kit.reflex_normal = testkit::kit_picture(2, 2, 4, 9);  // the texture atlas takes only powers of two
  const WeaponSourceHandle rifle = new_rifle_source(testkit::rifle_data_bytes(kit), 0).value();

  std::vector<testkit::KitObject> objects;
  // The package needs a mesh for each rifle slot, each pistol part and the knife, since the
  // install replaces objects that are already there.
  for (const std::string_view slot : kRifleSlots) objects.push_back(testkit::mesh_object(std::string(slot), testkit::kit_square_mesh()));
  for (const std::string_view part : kPistolMeshNames) objects.push_back(testkit::mesh_object(std::string(part), testkit::kit_square_mesh()));
  objects.push_back(testkit::mesh_object(std::string(kKnifeMeshName), testkit::kit_square_mesh()));
  std::vector<testkit::KitImport> imports;
  // The rifle's materials are present as imports rather than as objects of this package.
  for (const std::string_view material : kRifleMaterials) imports.push_back({"Engine", "Shader", std::string(material)});
  const Bytes object_package = testkit::package_with_objects(objects, testkit::PackageLayout::Plain, imports);

  std::vector<std::string> names;
  // Takes the names from the rifle itself, so the texture package has a place for each of its
  // sheets; texture_package adds the two reflex textures on its own.
  for (const SheetNameTriple& triple : rifle->sheet_names()) names.insert(names.end(), triple.begin(), triple.end());
  for (std::string& name : all_sheet_names(0)) names.push_back(std::move(name));

  NewWeaponInputs inputs = pistol_and_knife();
  // This copy is the second owner. A count of 2 at the end therefore shows that the install and
  // its jobs have released their handles.
  inputs.rifle = rifle;
  const auto result = install_new_weapons(object_package, texture_package(names), inputs);
  ASSERT_TRUE(result) << result.error();
  const std::vector<std::string> last(result->report.end() - 3, result->report.end());
  EXPECT_EQ(last, (std::vector<std::string>{"Gewehr in hohem Detail eingesetzt (20 Blaetter)",
                                            "Neue Standardpistole eingesetzt (vier Teile, drei Blaetter)",
                                            "Neues Messer eingesetzt (ein Teil, drei Blaetter, Ausfuehrung original)"}));
  // Sheet 5 is the triple whose S name is checked here; S is not a normal map, hence false.
  EXPECT_EQ(mips_of(texture_named(result->texture_package, "FN2000_SAM_FCS_S")),
            build_sheet_mips(rifle->bake_sheet(5)->S, false, 4));
  EXPECT_EQ(texture_named(result->texture_package, "FN2000_SAM_Reflex_D").usize,
            static_cast<std::int32_t>(rifle->reflex_sheets()[0].image.width));
  // Only the handle of this test still holds the rifle.
  EXPECT_EQ(rifle.use_count(), 2);
}

TEST(RifleSheetJobs, BakeEachSheetAndArePlannedAtItsEdgeWithTheRifleBakesMemory) {
  const auto rifle = std::make_shared<const KitRifle>(3, false);
  const std::vector<SheetJob> jobs = rifle_sheet_jobs(rifle);
  ASSERT_EQ(jobs.size(), 3u);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs[i].names, rifle->sheet_names()[i]);
    // std::get throws if the job holds something other than a render, for instance a ready packed
    // sheet, and so fails the test.
    const SheetRender& render = std::get<SheetRender>(jobs[i].source);
    EXPECT_EQ(render.edge, 256u << (i % 3));
    EXPECT_EQ(render.bake_bytes_per_texel, kRifleBakeBytesPerTexel);
    // Element 0 is the D picture. The shades 20, 60 and 100 differ, so equality shows that each
    // job bakes its own index.
    EXPECT_EQ(render.render()[0], rifle->bake_sheet(i)->D);
  }
}

}  // namespace
}  // namespace bs
