/*
 * Builds the diffuse, normal and specular sheets one after another, each from the game's current
 * sheet and the user's pictures for the body and the magazine. Every sheet starts as a plain
 * background with the current sheet fitted into one tile. The parts' pictures are then loaded,
 * fitted to tile size, converted for that kind of sheet and copied to the part's tile. Errors
 * travel up as text through std::expected, and a failure drops whatever was already built.
 */
#include "neuwaffen/service_textures.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "bild/png.h"
#include "text/utf8.h"

namespace bs {
namespace {

constexpr std::uint32_t kTile = kServiceSheetEdge / 2;

// A part made from the user's pictures and the tile it fills.
struct ServicePart {
  std::string_view name;
  std::uint32_t x;
  std::uint32_t y;
};

// Offsets are in pixels of the whole sheet: x = 1024 is the right half, y = 1024 the lower half.
// The body comes first, so its failure is the one reported when both parts have a bad picture.
constexpr std::array<ServicePart, 2> kParts = {{{"Body", kTile, 0}, {"Magazine", 0, kTile}}};

// A load failure names the file, because load_folder_png puts the path in front; a fitting failure
// is passed on with the fitter's text alone.
std::expected<RgbaImage, std::string> fitted_picture(const std::filesystem::path& folder, const ServicePart& part,
                                                     std::string_view kind) {
  auto picture = load_folder_png(folder, fmt::format("ServicePistol_{}_{}.png", part.name, kind));
  if (!picture) return std::unexpected(std::move(picture.error()));
  return fit_square_image(std::move(*picture), kTile);
}

// The sheet's background with the game's current sheet of the same kind in the top left tile.
std::expected<RgbaImage, std::string> sheet_with_current(const RgbaImage& current,
                                                         std::array<std::uint8_t, 4> background) {
  auto fitted = fit_square_image(current, kTile);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  RgbaImage sheet = filled_sheet(kServiceSheetEdge, background);
  copy_tile(sheet, *fitted, 0, 0);
  return sheet;
}

// Adds the emission picture's light: each of R, G, B becomes min(255, base + emission·217/255).
void add_emission(RgbaImage& base, const RgbaImage& emission) {
  // Both pictures must have the same size, since the index runs over `base` only and is used for
  // `emission` too. The caller fits both to kTile first.
  for (std::size_t i = 0; i < base.pixels.size(); i += 4) {
    // Stops before the fourth byte, so the base picture keeps its own alpha.
    for (std::size_t c = 0; c < 3; ++c) {
      // Multiplies before dividing, in whole numbers rounded down: emission 128 gives 27776 / 255
      // = 108. The sum can reach 255 + 217 = 472, so it is held at 255 before narrowing to a byte.
      const unsigned sum = base.pixels[i + c] + emission.pixels[i + c] * 217u / 255u;
      base.pixels[i + c] = static_cast<std::uint8_t>(std::min(255u, sum));
    }
  }
}

std::expected<RgbaImage, std::string> diffuse_sheet(const std::filesystem::path& folder, const RgbaImage& current) {
  auto sheet = sheet_with_current(current, kDiffuseBackground);
  if (!sheet) return sheet;
  for (const ServicePart& part : kParts) {
    auto base = fitted_picture(folder, part, "BaseColor");
    if (!base) return std::unexpected(std::move(base.error()));
    // The emission picture is optional: one that does not load is left out silently.
    if (auto emission = load_folder_png(folder, fmt::format("ServicePistol_{}_Emission.png", part.name))) {
      // Only loading is optional. An emission picture that loads but cannot be fitted ends the
      // build.
      auto fitted = fit_square_image(std::move(*emission), kTile);
      if (!fitted) return std::unexpected(std::move(fitted.error()));
      add_emission(*base, *fitted);
    }
    copy_tile(*sheet, *base, part.x, part.y);
  }
  return sheet;
}

std::expected<RgbaImage, std::string> normal_sheet(const std::filesystem::path& folder, const RgbaImage& current) {
  auto sheet = sheet_with_current(current, kNormalBackground);
  if (!sheet) return sheet;
  for (const ServicePart& part : kParts) {
    auto normal = fitted_picture(folder, part, "Normal");
    if (!normal) return std::unexpected(std::move(normal.error()));
    invert_green(*normal);
    copy_tile(*sheet, *normal, part.x, part.y);
  }
  return sheet;
}

std::expected<RgbaImage, std::string> specular_sheet(const std::filesystem::path& folder, const RgbaImage& current) {
  auto sheet = sheet_with_current(current, kSpecularBackground);
  if (!sheet) return sheet;
  for (const ServicePart& part : kParts) {
    // Metallic is loaded before roughness, so with both missing the error names the metallic
    // picture.
    auto metallic = fitted_picture(folder, part, "Metallic");
    if (!metallic) return std::unexpected(std::move(metallic.error()));
    auto roughness = fitted_picture(folder, part, "Roughness");
    if (!roughness) return std::unexpected(std::move(roughness.error()));
    copy_tile(*sheet, specular_tile(*metallic, *roughness), part.x, part.y);
  }
  return sheet;
}

}  // namespace

std::expected<RgbaImage, std::string> load_folder_png(const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path path = folder / path_from_utf8(name);
  auto picture = load_png_file(path);
  if (!picture) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), picture.error()));
  return picture;
}

// The order D, N, S decides which error the caller sees: a bad `current_s` is reported only once D
// and N have succeeded.
std::expected<PictureSheets, std::string> build_service_textures(const std::filesystem::path& folder,
                                                                 const RgbaImage& current_d, const RgbaImage& current_n,
                                                                 const RgbaImage& current_s) {
  auto d = diffuse_sheet(folder, current_d);
  if (!d) return std::unexpected(std::move(d.error()));
  auto n = normal_sheet(folder, current_n);
  if (!n) return std::unexpected(std::move(n.error()));
  auto s = specular_sheet(folder, current_s);
  if (!s) return std::unexpected(std::move(s.error()));
  return PictureSheets{std::move(*d), std::move(*n), std::move(*s)};
}

}  // namespace bs
