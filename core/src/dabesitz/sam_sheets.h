#pragma once
// Sam's suit sheets: for every inserted outfit a new diffuse, normal and specular texture in
// ESam_TEX.utx, each modelled on the texture the outfit's first material shows in that channel
// today (its properties and format, not its size and pixels), with every material of the outfit
// pointed at the new textures. Works on the bytes it is given, in memory.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bild/rgba_image.h"

namespace bs {

// One outfit's sheets: the pictures diffuse, normal and specular (in this order), the materials
// that show the outfit, the prefix of the new texture names and the side of the diffuse and
// normal sheets.
struct SuitSheetJob {
  std::vector<RgbaImage> pictures;
  std::vector<std::string> materials;
  std::string texture_prefix;
  std::uint32_t side = 0;
};

// The new package bytes and the report lines, in this order.
struct SamSheetsResult {
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> report;
};

// The side of an outfit's specular sheet: the specular picture's own size (the smaller of its
// sides) when that is a power of two from 64 up to the outfit's side, else a quarter of the
// outfit's side but at least 64.
std::uint32_t suit_specular_side(std::uint32_t picture_width, std::uint32_t picture_height, std::uint32_t side);

// The new ESam_TEX.utx with the jobs' textures appended and their materials retargeted, or the
// first failure's text; the given bytes are never changed.
std::expected<SamSheetsResult, std::string> build_sam_sheets(std::span<const std::uint8_t> esam_tex,
                                                             std::span<const SuitSheetJob> jobs);

}  // namespace bs
