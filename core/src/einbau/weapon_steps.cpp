/*
 * Runs the weapon part of the build on a shared BuildState: object passes first rebuild the weapon
 * package one after another, then the weapon sheets are gathered and written into the texture
 * package. The new-design pistol's sheets are built by a call of their own and handed to the sheet
 * step by the caller, because they must be taken from the textures before the new weapons change
 * them. Each step adds its report lines to the state and stops at the first error.
 */
#include "einbau/weapon_steps.h"

#include <algorithm>

#include <fmt/format.h>

#include "bausatz/error_texts.h"
#include "dagent/da_file_failure.h"
#include "dagent/da_textures.h"
#include "einbau/sheet_sources.h"
#include "einbau/weapon_build.h"
#include "einbau/weapon_sheet_sources.h"
#include "upkg/package.h"
#include "waffen/weapon_texture_atlas.h"

namespace bs {
namespace {

// Variant 0 or a pass without any weapon leaves the package as it is.
bool builds_a_weapon(const BuildContext& pass) {
  return pass.variant != 0 && (pass.for_rifle || pass.for_pistol || pass.for_knife);
}

// With a sheet mode the atlas rewrites every weapon sheet of its fixed list: the sheets not handed
// over are taken from the sheet folder, else from the package's own texture, for every name the
// package has a texture of.
std::expected<void, std::string> add_fixed_list_sheets(const BuildContext& base, const PackageBytes& tex,
                                                       std::vector<Sheet>& sheets) {
  // Parsed from the same bytes that the atlas will later write to, so the names found here have a
  // place there.
  auto package = parse_package(tex);
  if (!package) return std::unexpected(debug_package_error(package.error()));
  for (std::string_view name : kWeaponSheetOrder) {
    // Sheets already gathered win over the folder and the package, so this must run after the
    // other sources.
    if (std::ranges::any_of(sheets, [&](const Sheet& s) { return s.name == name; })) continue;
    const bool present = std::ranges::any_of(package->exports, [&](const ExportEntry& e) {
      return e.object_name == name && e.class_name == "Texture";
    });
    // A name without a texture is left out here, because the atlas ends with an error for a sheet
    // that has no texture to go into.
    if (!present) continue;
    auto image = load_sheet_image(base, tex, *package, name);
    if (!image) return std::unexpected(std::move(image.error()));
    sheets.push_back({std::string(name), std::move(*image)});
  }
  return {};
}

}  // namespace

// If a pass fails, the state keeps the package and the report lines of the passes before it.
std::expected<void, std::string> run_weapon_passes(BuildState& state, std::span<const BuildContext> passes,
                                                   const PackageBytes& original) {
  for (const BuildContext& pass : passes) {
    if (!builds_a_weapon(pass)) continue;
    // Refers into the state once a pass has stored its package, so the state may be overwritten
    // only after build_weapons has read from it.
    const PackageBytes& current = state.ingredients_obj ? *state.ingredients_obj : original;
    auto built = build_weapons(current, pass);
    if (!built) return std::unexpected(std::move(built.error()));
    state.add_lines(std::move(built->report));
    state.ingredients_obj = std::move(built->package);
  }
  return {};
}

// The wishes of all variant 5 passes are joined: one pass for the rifle and another for the knife
// ask for both. Without a Double Agent source nothing is wished, which lets the sheet step count
// on having one.
DaSheetWishes da_sheet_wishes(std::span<const BuildContext> passes, const BuildContext& base) {
  DaSheetWishes wishes;
  if (passes.empty() || (!base.da_buendel && !base.da_texture_package)) return wishes;
  for (const BuildContext& pass : passes) {
    if (pass.variant != 5) continue;
    wishes.rifle = wishes.rifle || pass.for_rifle;
    wishes.pistol = wishes.pistol || pass.for_pistol;
    wishes.knife = wishes.knife || pass.for_knife;
  }
  return wishes;
}

// Writes nothing to the texture package; an empty optional means that no pass asked, as opposed to
// an error.
std::expected<std::optional<std::vector<Sheet>>, std::string> run_new_design_sheets(
    BuildState& state, std::span<const BuildContext> passes) {
  const auto new_design = std::ranges::find_if(passes, [](const BuildContext& pass) {
    return (pass.variant == 3 || pass.variant == 4) && pass.for_pistol;
  });
  if (new_design == passes.end()) return std::nullopt;
  auto tex = state.current_tex();
  if (!tex) return std::unexpected(std::move(tex.error()));
  auto built = build_new_design_sheets(*new_design, **tex);
  if (!built) return std::unexpected(std::move(built.error()));
  // The first sheet's width stands for both sides of all three in the report, as in "je
  // 2048x2048".
  const std::uint32_t width = built->empty() ? 0 : built->front().image.width;
  state.report.push_back(fmt::format("Neuentwurfs-Atlas gebaut: FN57_SAM_D/N/S je {}x{}", width, width));
  return std::move(*built);
}

std::expected<void, std::string> run_weapon_sheet_step(BuildState& state, std::span<const BuildContext> passes,
                                                       const BuildContext& base,
                                                       std::optional<std::vector<Sheet>> new_design_sheets) {
  const DaSheetWishes wishes = da_sheet_wishes(passes, base);
  // Leaves before touching the textures, so a build without weapon sheets does not rewrite the
  // package.
  if (!new_design_sheets && base.weapon_sheet_mode == 0 && !wishes.any()) return {};

  auto tex = state.current_tex();
  if (!tex) return std::unexpected(std::move(tex.error()));
  // The new-design sheets go in first. The atlas uses the first sheet of a name, so they win over
  // a Double Agent pistol sheet of the same name.
  std::vector<Sheet> sheets = std::move(new_design_sheets).value_or(std::vector<Sheet>{});
  if (wishes.any()) {
    // The bundle is preferred when both sources are set; otherwise the texture package must be
    // there, since a wish needs one of the two.
    if (base.da_buendel) {
      auto found = load_bundle_weapon_sheets(**base.da_buendel, wishes.rifle, wishes.pistol, wishes.knife,
                                             base.rifle_skin);
      if (!found) return std::unexpected(std::move(found.error()));
      state.report.push_back(fmt::format("Double Agent: {} Blaetter aus dem Buendel", found->size()));
      std::ranges::move(*found, std::back_inserter(sheets));
    } else {
      auto converted = convert_da_textures(**base.da_texture_package, wishes.rifle, wishes.pistol, wishes.knife,
                                           base.rifle_skin);
      if (!converted) return std::unexpected(da_file_failure(DaFile::CommonTex, converted.error()));
      state.add_lines(std::move(converted->lines));
      std::ranges::move(converted->sheets, std::back_inserter(sheets));
    }
  }
  if (base.weapon_sheet_mode != 0) {
    if (auto added = add_fixed_list_sheets(base, **tex, sheets); !added) return added;
  }
  auto atlas = build_weapon_texture_atlas(**tex, sheets);
  if (!atlas) return std::unexpected(std::move(atlas.error()));
  state.add_lines(std::move(atlas->report));
  // Replaced only once the atlas has succeeded, because `tex` is read up to that call.
  state.ingredients_tex = std::move(atlas->package);
  return {};
}

}  // namespace bs
