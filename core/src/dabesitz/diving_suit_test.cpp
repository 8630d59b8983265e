#include "dabesitz/diving_suit.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dabesitz/sam_inputs.h"
#include "dasam/fit_testing.h"
#include "selfcheck/package_check.h"
#include "testkit/esam_kit.h"
#include "testkit/esam_tex_kit.h"
#include "textur/jump_marks.h"
#include "upkg/package.h"

namespace bs {
namespace {

namespace tk = testkit;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

using fit_testing::env_of;

// The kit's package and bundle, made once for every test of this file.
struct Kit {
  std::vector<tk::EsamModel> models = tk::esam_models();
  Bytes esam = tk::esam_package(models);
  Bytes esam_tex = tk::esam_tex_for_materials(tk::esam_material_names(models));
  std::vector<AssetItem> bundle = tk::esam_bundle();
};

const Kit& kit() {
  static const Kit made;
  return made;
}

// The kit with SamC's body material that of SamB.
const Bytes& shared_body_package() {
  static const Bytes made = [] {
    std::vector<tk::EsamModel> models = tk::esam_models();
    tk::esam_model(models, "SamC").materials[0] = "SamBBody";
    return tk::esam_package(models);
  }();
  return made;
}

std::expected<DivingSuitResult, std::string> insert(std::span<const std::uint8_t> esam,
                                                    std::vector<OutfitPair> pairs, std::uint32_t side = 64,
                                                    const EnvLookup& env = no_env_variable) {
  return insert_diving_suit(esam, kit().esam_tex, pairs, kit().bundle, side, env, drop_diagnostic_line);
}

// A copy of the data of the package's export of that name.
Bytes model_data(std::span<const std::uint8_t> package, const std::string& name) {
  const Package parsed = parse_package(package).value();
  for (const ExportEntry& entry : parsed.exports) {
    if (entry.object_name == name) {
      const auto data = export_data(entry, package).value();
      return {data.begin(), data.end()};
    }
  }
  ADD_FAILURE() << name << " not in the package";
  return {};
}

// Both packages pass the package self-check and every texture's jump marks are right.
void expect_packages_sound(const DivingSuitResult& result) {
  EXPECT_EQ(count_findings(check_package_structure(result.esam, "ESam.ukx")).errors, 0u);
  const auto marks = check_texture_jump_marks(result.esam_tex);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_TRUE(marks->wrong.empty());
}

// An insertion into `esam` with the kit's sheet package and bundle that fails with `error`.
struct Refusal {
  const char* what;
  const Bytes& esam;
  std::vector<OutfitPair> pairs;
  std::string error;
};

void expect_refusals(std::span<const Refusal> cases) {
  for (const Refusal& c : cases) {
    const auto inserted = insert(c.esam, c.pairs);
    ASSERT_FALSE(inserted) << c.what;
    EXPECT_EQ(inserted.error(), c.error) << c.what;
  }
}

std::size_t index_of(const Lines& lines, std::string_view start) {
  return static_cast<std::size_t>(
      std::ranges::find_if(lines, [&](const std::string& line) { return line.starts_with(start); }) - lines.begin());
}

TEST(DivingSuitTest, RefusalsBeforeAnyModelIsFittedCarryTheirTexts) {
  std::vector<tk::EsamModel> other_class = tk::esam_models();
  tk::esam_model(other_class, "SamC").class_name = "StaticMesh";
  std::vector<tk::EsamModel> body_elsewhere = tk::esam_models();
  tk::esam_model(body_elsewhere, "SamMask").materials[0] = "SamBBody";
  const Bytes broken = {1, 2, 3};
  const Bytes other_class_package = tk::esam_package(other_class);
  const Bytes body_elsewhere_package = tk::esam_package(body_elsewhere);
  const std::string not_a_package = "ESam.ukx: " + display_package_error(parse_package(broken).error());

  const Refusal cases[] = {
      {"no pair", kit().esam, {}, "kein Zielmodell genannt"},
      // The pairs are refused before the broken package is read.
      {"a slot named twice", broken, {{1, 2}, {1, 5}}, "SamB ist zweimal genannt"},
      {"an outfit past the table", broken, {{1, 7}}, "Outfit 7 unbekannt"},
      {"a package that does not read", broken, {{1, 2}}, not_a_package},
      {"SamC of another class", other_class_package, {{2, 0}}, "SamC fehlt in ESam.ukx"},
      {"SamB's body also on SamMask", body_elsewhere_package, {{1, 3}}, "SamB: kein Koerpermaterial gefunden"},
  };
  expect_refusals(cases);
}

// Materials that would show two outfits, or an outfit on a model that keeps its skin, are
// refused after the fits.
TEST(DivingSuitTest, AMaterialCarriesOneOutfitsSheetOnly) {
  const Refusal cases[] = {
      {"SWAT and SHANGHAI on SamB's body", shared_body_package(), {{1, 2}, {2, 3}},
       "SamBBody soll SWAT und SHANGHAI tragen -- ein Material fuehrt nur ein Blatt"},
      // SamD's eye material is no body material, so only the fit's eye sections name it.
      {"SamD's eyes on SamMask", kit().esam, {{3, 2}},
       "SamMask benutzt SamDEye mit -- das Blatt darf nicht umgebogen werden"},
  };
  expect_refusals(cases);
}

// What the insertion's fit of a model of the kit gives when called directly, against the
// unconverted SamA.
OutfitFitResult direct_fit(const std::string& model, const EnvLookup& env) {
  const Package package = parse_package(kit().esam).value();
  const ParsedHautblock donor = load_skin_block(kit().bundle, "SamSpy03", env).value();
  const std::vector<std::string> body{"SamABody"};
  const std::vector<LightMaterial> light{{1, "SamGoggleGlow"}};
  const Bytes reference = model_data(kit().esam, "SamA");
  return fit_outfit_skin(model_data(kit().esam, model), package, donor, body, light,
                         std::span<const std::uint8_t>(reference), env, drop_diagnostic_line)
      .value();
}

std::string summary_line(const std::string& model, const OutfitFitResult& fit) {
  return fmt::format(
      "{}: Taucheranzug SPY 03 eingesetzt -- {} Dreiecke, {} Punkte, Band {} von 65535, Bindung {:.1f} % gedeckt, "
      "{} mager, {} Rueckfall, {} Abschnitte stillgelegt",
      model, fit.triangles, fit.points, fit.strip_indices, fit.coverage * 100.0f, fit.thin, fit.fallback,
      fit.disabled_sections);
}

// Slot A fits SamA, then Sam_Naked into the changed copy, both against the unconverted SamA; the
// SPIDER outfit takes 4096-pixel sheets whatever side the caller asks for.
TEST(DivingSuitTest, SlotAFitsBothModelsAgainstTheUnconvertedSamA) {
  const EnvLookup env = env_of({{"SPY_RUND", "1"}});
  const auto inserted = insert(kit().esam, {{0, 5}, {1, 6}}, 64, env);
  ASSERT_TRUE(inserted) << inserted.error();
  const Lines& report = inserted->report;

  // Each model's summary, then its fit's "3d:" lines with their blanks.
  Lines expected;
  for (const std::string model : {"SamA", "Sam_Naked"}) {
    const OutfitFitResult fit = direct_fit(model, env);
    EXPECT_EQ(model_data(inserted->esam, model), fit.mesh) << model;
    expected.push_back(summary_line(model, fit));
    for (const std::string& line : fit.report) {
      if (line.starts_with("  3d:")) expected.push_back(line);
    }
  }
  ASSERT_EQ(expected.size(), 6u);  // the rounding's two lines each
  ASSERT_GT(report.size(), expected.size());
  EXPECT_EQ(Lines(report.begin(), report.begin() + 6), expected);
  EXPECT_TRUE(report[6].starts_with("SamB: Taucheranzug SPIDER eingesetzt -- ")) << report[6];
  for (const std::string model : {"SamC", "SamD", "SamMask"}) {
    EXPECT_EQ(model_data(inserted->esam, model), model_data(kit().esam, model)) << model;
  }

  // One job per outfit with the materials of its models, SPIDER's at 4096.
  const auto sheet = [&](std::string_view name) { return report[index_of(report, name)]; };
  EXPECT_TRUE(sheet("SamSpy03DA_D: ").starts_with("SamSpy03DA_D: 64x64 DXT1 nach Vorbild SamABody_D"));
  EXPECT_TRUE(sheet("SamSpiderDA_D: ").starts_with("SamSpiderDA_D: 4096x4096 DXT1 nach Vorbild SamBBody_D"));
  EXPECT_TRUE(sheet("SamSpiderDA_N: ").starts_with("SamSpiderDA_N: 4096x4096 "));
  const std::size_t first_material = index_of(report, "SamABody -> ");
  ASSERT_LE(first_material + 4, report.size());
  EXPECT_EQ(Lines(report.begin() + first_material, report.begin() + first_material + 4),
            (Lines{"SamABody -> SamSpy03DA_D (Base, Normal, SpecularMask)",
                   "SamAEye -> SamSpy03DA_D (Base, Normal, SpecularMask)",
                   "SamBBody -> SamSpiderDA_D (Base, Normal, SpecularMask)",
                   "SamBEye -> SamSpiderDA_D (Base, Normal, SpecularMask)"}));
  EXPECT_EQ(report.back(), "ESam.ukx: 6 Modelle weiterhin lesbar");
  expect_packages_sound(*inserted);
}

// Two slots wearing one outfit share its group: one set of sheets for the materials of both
// models, each name once.
TEST(DivingSuitTest, OneOutfitOnTwoSlotsMakesOneGroup) {
  const auto inserted = insert(shared_body_package(), {{1, 2}, {2, 2}}, 1024);
  ASSERT_TRUE(inserted) << inserted.error();
  const Lines& report = inserted->report;
  ASSERT_EQ(report.size(), 2u + 3u + 3u + 2u + 1u);
  EXPECT_TRUE(report[0].starts_with("SamB: Taucheranzug SWAT eingesetzt -- ")) << report[0];
  EXPECT_TRUE(report[1].starts_with("SamC: Taucheranzug SWAT eingesetzt -- ")) << report[1];
  // SWAT's own specular picture (512) beside the shared diffuse and normal ones.
  EXPECT_TRUE(report[2].starts_with("SamSwatDA_D: 1024x1024 DXT1 nach Vorbild SamBBody_D")) << report[2];
  EXPECT_TRUE(report[4].starts_with("SamSwatDA_S: 512x512 RGBA8 nach Vorbild SamBBody_S")) << report[4];
  EXPECT_EQ(Lines(report.begin() + 5, report.begin() + 8),
            (Lines{"SamBBody -> SamSwatDA_D (Base, Normal, SpecularMask)",
                   "SamBEye -> SamSwatDA_D (Base, Normal, SpecularMask)",
                   "SamCEye -> SamSwatDA_D (Base, Normal, SpecularMask)"}));
  EXPECT_EQ(report.back(), "ESam.ukx: 6 Modelle weiterhin lesbar");
  expect_packages_sound(*inserted);
}

// The skin block is read before the fits, the sheet pictures and the sheet package after them;
// their errors arrive as the services give them.
TEST(DivingSuitTest, ErrorsOfTheBundleAndTheSheetsPassThroughUnchanged) {
  const std::vector<AssetItem> skins_only(kit().bundle.begin(), kit().bundle.begin() + 6);
  const std::vector<AssetItem> sheets_only(kit().bundle.begin() + 6, kit().bundle.end());
  const Bytes without_samb = tk::esam_tex_for_materials({"SamABody", "SamAEye"});
  const OutfitPair swat{1, 2};
  struct Case {
    const char* what;
    std::span<const AssetItem> bundle;
    const Bytes& esam_tex;
    std::string error;
  };
  const Case cases[] = {
      {"no skin blocks", sheets_only, kit().esam_tex, "haut/SamSwat nicht im Buendel"},
      {"no sheet pictures", skins_only, kit().esam_tex, "hautblatt/SamSwat_d.png nicht im Buendel"},
      {"no material SamBBody", kit().bundle, without_samb, "SamBBody fehlt in ESam_TEX.utx"},
  };
  for (const Case& c : cases) {
    const auto inserted = insert_diving_suit(kit().esam, c.esam_tex, std::span(&swat, 1), c.bundle, 64,
                                             no_env_variable, drop_diagnostic_line);
    ASSERT_FALSE(inserted) << c.what;
    EXPECT_EQ(inserted.error(), c.error) << c.what;
  }
}

}  // namespace
}  // namespace bs
