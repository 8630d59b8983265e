#pragma once
// The FiveSeven's three sheets D (diffuse), N (normal) and S (specular), each a 2 × 2 atlas of
// its four materials' physically based pictures: FiveSeven top left, beamshot (the laser module)
// top right, bullets bottom left, suppressor bottom right. The FiveSeven geometry places its
// sheet coordinates in the same quarters.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "bild/rgba_image.h"
#include "neuwaffen/file_source.h"
#include "neuwaffen/pbr_sheet_steps.h"

namespace bs {

// Edges beyond this would need sheets of gigabytes; 8192 is four times the game's own edge.
inline constexpr std::uint32_t kMaxFiveSevenEdge = 8192;

// The picture `name` from the source: the source's error text unchanged, or "{}: {}" with the
// name and the PNG decoder's text.
std::expected<RgbaImage, std::string> load_source_png(const FileSource& source, std::string_view name);

// The three sheets of edge × edge pixels from "<material>_albedo.png", "_AO.png" (may be missing
// or broken: then left out), "_normal.png", "_metallic.png" and "_roughness.png". `grey_frame`
// turns the tan parts of the pistol grey, `dark_suppressor` darkens the suppressor. The edge must
// be a power of two from 512 to 8192, else "Atlaskante {} ist keine brauchbare Zweierpotenz".
// The first failing picture ends the build with its text.
std::expected<PictureSheets, std::string> build_fiveseven_sheets(const FileSource& source, std::uint32_t edge,
                                                                 bool grey_frame, bool dark_suppressor);

// The same with the pictures read from a folder.
std::expected<PictureSheets, std::string> build_fiveseven_sheets_from_folder(const std::filesystem::path& folder,
                                                                             std::uint32_t edge, bool grey_frame,
                                                                             bool dark_suppressor);

// One albedo pixel's colour change with the frame flag: tan and orange (G < R, B < G, R > 59,
// R − B > 19) become a cool grey; any other colour stays.
std::array<std::uint8_t, 3> grey_tan_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace bs
