#pragma once
// Where the content build's builders take sheet pictures from: a sheet from the user's
// replacement folder or else from its Texture export, and the channel names a builder picks from
// a name list. Files built into the program are read through neuwaffen/file_source.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bausatz/build_context.h"
#include "bild/rgba_image.h"
#include "upkg/package.h"

namespace bs {

// The picture of the sheet `sheet`. When the context names a sheet folder and "<sheet>.png" in it
// decodes to a square picture, that picture as it is; a missing, undecodable or non-square file
// is passed over silently. Otherwise the first export named `sheet` of class "Texture" in the
// package, its first level decoded, and smoothed at DXT block seams (deblocking, threshold 22)
// unless the sheet is a normal map (name ending in "_N"). Errors: "{} fehlt im Texturpaket",
// "{} ausserhalb" (its data lies outside the package), "{}: {}" (the body's read error),
// "{}: {} nicht auspackbar" (a format that does not decode).
std::expected<RgbaImage, std::string> load_sheet_image(const BuildContext& context,
                                                       std::span<const std::uint8_t> package_bytes,
                                                       const Package& package, std::string_view sheet);

}  // namespace bs
