#pragma once
// The Double Agent goggles' three sheets (diffuse D, normal N, specular S) as pictures, from the
// embedded bundle's PNG files "brille/gogo_d.png", "brille/gogo_n.png", "brille/gogo_s.png", or
// from the user's Double Agent texture data: "gogo_d" and "gogo_n" out of sc4_Sam.utx and
// "go_s_pc" out of sc4_Sam_PC.utx, each top level decoded. The pictures keep their own sizes.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "bild/rgba_image.h"

namespace bs {

// D, N, S in this order.
using GoggleSheets = std::array<RgbaImage, 3>;

// The picture of the first bundle entry named exactly "brille/{name}.png", or the PNG reader's
// error, or "brille/{}.png fehlt im Buendel".
std::expected<RgbaImage, std::string> load_bundle_goggle_png(const std::vector<AssetItem>& bundle,
                                                             std::string_view name);

// "gogo_d", "gogo_n", "gogo_s" from the bundle; the first failure ends the load.
std::expected<GoggleSheets, std::string> load_bundle_goggle_sheets(const std::vector<AssetItem>& bundle);

// The top level of the Texture export `texture_name` (exact name and class) of the package
// `package_name`, where `source` is that package itself (it begins with the package tag) or a
// Double Agent .lin holding it. Errors: find_in_lin's, "{}: {}" (package, its error's text),
// "{} fehlt in {}" (texture, package), "{}: ausserhalb", "{}: {}" (texture, the reader's text),
// "{}: nicht auspackbar" (a format without decoder, or a palette texture).
std::expected<RgbaImage, std::string> extract_da_texture(std::span<const std::uint8_t> source,
                                                         std::string_view package_name, std::string_view texture_name);

// Whether the .lin holds the three sheets' textures with their data, as load_da_goggle_sheets
// takes them out of it, without decoding them; its first error where it would fail to find one.
std::expected<void, std::string> check_da_goggle_sheets(std::span<const std::uint8_t> lin);

// The three sheets out of one source (a package or a .lin holding both packages); the first
// failure ends the load.
std::expected<GoggleSheets, std::string> load_da_goggle_sheets(std::span<const std::uint8_t> source);

}  // namespace bs
