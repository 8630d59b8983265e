#pragma once
// The service pistol's three sheets D, N and S at 2048 × 2048: the game's current pistol sheet of
// the same kind in the top left quarter (the sight the service pistol keeps from the game uses
// it), the body top right and the magazine bottom left from the user's physically based
// pictures, the bottom right quarter background.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bild/rgba_image.h"
#include "neuwaffen/pbr_sheet_steps.h"

namespace bs {

inline constexpr std::uint32_t kServiceSheetEdge = 2048;

// The picture `name` in `folder`; on failure "{}: {}" with the joined path and the loader's text.
std::expected<RgbaImage, std::string> load_folder_png(const std::filesystem::path& folder, std::string_view name);

// D, N and S from the pictures "ServicePistol_{Body,Magazine}_{BaseColor,Emission,Normal,
// Metallic,Roughness}.png" in `folder` (only the emission pictures may be missing) and the
// game's current sheets, which must be square like every picture. The first failure ends the
// build with its text.
std::expected<PictureSheets, std::string> build_service_textures(const std::filesystem::path& folder,
                                                                 const RgbaImage& current_d, const RgbaImage& current_n,
                                                                 const RgbaImage& current_s);

}  // namespace bs
