/*
 * Builds the diffuse, normal and specular sheets by fitting each material's pictures to half the
 * sheet edge, changing their colours and copying them into that material's quarter.
 * build_fiveseven_sheets checks the edge first and then makes the three sheets one after another,
 * each walking the same quarter table. Pictures come through load_source_png, and the first error
 * travels up unchanged and ends the build. Occlusion pictures are the exception: they may be
 * absent or unreadable.
 */
#include "neuwaffen/fiveseven_sheets.h"

#include <fmt/format.h>

#include "bild/png.h"
#include "neuwaffen/pbr_sheet_steps.h"

namespace bs {
namespace {

// A material of the atlas and the quarter (column, row) its pictures fill.
struct AtlasQuarter {
  // Also the front part of the picture file names, as in "beamshot_albedo.png", and the key by
  // which the colour steps pick their material.
  std::string_view material;
  std::uint32_t column;
  std::uint32_t row;
};

// row * 2 + column is the region number the geometry uses, so suppressor at (1, 1) is region 3.
// Moving an entry here without the geometry puts the wrong picture on the parts. The order also
// decides which missing picture is reported first.
constexpr std::array<AtlasQuarter, 4> kQuarters = {{
    {"FiveSeven", 0, 0},
    {"beamshot", 1, 0},
    {"bullets", 0, 1},
    {"suppressor", 1, 1},
}};

// A power of two shares no bit with its predecessor: 6144 & 6143 leaves 4096 and is refused. The
// lower bound also keeps out 0, which would pass the bit test.
bool usable_edge(std::uint32_t edge) { return edge >= 512 && edge <= kMaxFiveSevenEdge && (edge & (edge - 1)) == 0; }

std::expected<RgbaImage, std::string> fitted_picture(const FileSource& source, std::string_view material,
                                                     std::string_view kind, std::uint32_t half) {
  auto picture = load_source_png(source, fmt::format("{}_{}.png", material, kind));
  if (!picture) return std::unexpected(std::move(picture.error()));
  // A failed fit names only the picture's size, not its file, whereas a failed load names the
  // file.
  return fit_square_image(std::move(*picture), half);
}

void grey_tan_parts(RgbaImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    // The grey is worked out from all three channels before any is written back; alpha stays.
    const auto grey = grey_tan_pixel(image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]);
    for (int c = 0; c < 3; ++c) image.pixels[i + c] = grey[c];
  }
}

void darken_suppressor(RgbaImage& image) {
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    // The product is formed as int, so it cannot overflow a byte before the division, which rounds
    // down: (100, 200, 50) becomes (39, 77, 18).
    image.pixels[i] = static_cast<std::uint8_t>(image.pixels[i] * 395 / 1000);
    image.pixels[i + 1] = static_cast<std::uint8_t>(image.pixels[i + 1] * 388 / 1000);
    image.pixels[i + 2] = static_cast<std::uint8_t>(image.pixels[i + 2] * 374 / 1000);
  }
}

// Multiplies R, G and B by the occlusion picture's red channel (same size).
void apply_occlusion(RgbaImage& image, const RgbaImage& ao) {
  // One index runs through both pictures, so ao must be as large as image. Red 255 changes
  // nothing; 128 turns 200 into 200 * 128 / 255 = 100.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    const unsigned occlusion = ao.pixels[i];
    for (std::size_t c = 0; c < 3; ++c)
      image.pixels[i + c] = static_cast<std::uint8_t>(image.pixels[i + c] * occlusion / 255);
  }
}

void copy_to_quarter(RgbaImage& sheet, const RgbaImage& tile, const AtlasQuarter& quarter, std::uint32_t half) {
  // With edge 512 the tiles are 256 wide, and beamshot lands at (256, 0).
  copy_tile(sheet, tile, quarter.column * half, quarter.row * half);
}

std::expected<RgbaImage, std::string> diffuse_sheet(const FileSource& source, std::uint32_t edge, bool grey_frame,
                                                    bool dark_suppressor) {
  const std::uint32_t half = edge / 2;
  RgbaImage sheet = filled_sheet(edge, kDiffuseBackground);
  for (const AtlasQuarter& quarter : kQuarters) {
    auto albedo = fitted_picture(source, quarter.material, "albedo", half);
    if (!albedo) return std::unexpected(std::move(albedo.error()));
    // This has to come before the occlusion. Tan (200, 150, 100) under occlusion 64 would be (50,
    // 37, 25), whose red is no longer above 59, and shaded spots would stay tan.
    if (grey_frame && quarter.material == "FiveSeven") grey_tan_parts(*albedo);
    if (dark_suppressor && quarter.material == "suppressor") darken_suppressor(*albedo);
    // The occlusion picture is optional: one that cannot be had or read is left out silently.
    if (auto ao = load_source_png(source, fmt::format("{}_AO.png", quarter.material))) {
      // Leniency ends once the picture decodes: one that is not square fails the build like any
      // other.
      auto fitted = fit_square_image(std::move(*ao), half);
      if (!fitted) return std::unexpected(std::move(fitted.error()));
      apply_occlusion(*albedo, *fitted);
    }
    copy_to_quarter(sheet, *albedo, quarter, half);
  }
  return sheet;
}

std::expected<RgbaImage, std::string> normal_sheet(const FileSource& source, std::uint32_t edge) {
  const std::uint32_t half = edge / 2;
  RgbaImage sheet = filled_sheet(edge, kNormalBackground);
  for (const AtlasQuarter& quarter : kQuarters) {
    auto normal = fitted_picture(source, quarter.material, "normal", half);
    if (!normal) return std::unexpected(std::move(normal.error()));
    // Green g becomes 255 - g, turning the normals' vertical direction round; red, blue and alpha
    // stay.
    invert_green(*normal);
    copy_to_quarter(sheet, *normal, quarter, half);
  }
  return sheet;
}

std::expected<RgbaImage, std::string> specular_sheet(const FileSource& source, std::uint32_t edge) {
  const std::uint32_t half = edge / 2;
  RgbaImage sheet = filled_sheet(edge, kSpecularBackground);
  for (const AtlasQuarter& quarter : kQuarters) {
    auto metallic = fitted_picture(source, quarter.material, "metallic", half);
    if (!metallic) return std::unexpected(std::move(metallic.error()));
    auto roughness = fitted_picture(source, quarter.material, "roughness", half);
    if (!roughness) return std::unexpected(std::move(roughness.error()));
    // Both pictures were fitted to the same size before, so they can be combined pixel by pixel.
    copy_to_quarter(sheet, specular_tile(*metallic, *roughness), quarter, half);
  }
  return sheet;
}

}  // namespace

std::expected<RgbaImage, std::string> load_source_png(const FileSource& source, std::string_view name) {
  auto bytes = source(name);
  // The source's own message goes out as it is, since it already says which file is meant; the
  // decoder knows no name, so it is put in front below.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto picture = decode_png(*bytes);
  if (!picture) return std::unexpected(fmt::format("{}: {}", name, picture.error()));
  return picture;
}

std::array<std::uint8_t, 3> grey_tan_pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The bytes are compared as int, so r - b may go below zero without wrapping round.
  const bool tan = g < r && b < g && r > 59 && r - b > 19;
  if (!tan) return {r, g, b};
  // For (200, 150, 100) the luma is 159, l is 159 * 35 / 100 + 6 = 61, and the result is (58, 61,
  // 65): slightly less red and more blue make it cool. l cannot exceed 95, so the blue part stays
  // within a byte.
  const unsigned luma = (299u * r + 587u * g + 114u * b) / 1000u;
  const unsigned l = luma * 35u / 100u + 6u;
  return {static_cast<std::uint8_t>(l * 96u / 100u), static_cast<std::uint8_t>(l),
          static_cast<std::uint8_t>(l * 108u / 100u)};
}

std::expected<PictureSheets, std::string> build_fiveseven_sheets(const FileSource& source, std::uint32_t edge,
                                                                 bool grey_frame, bool dark_suppressor) {
  // Checked before any picture is read, so a bad edge costs neither loading nor memory.
  if (!usable_edge(edge)) return std::unexpected(fmt::format("Atlaskante {} ist keine brauchbare Zweierpotenz", edge));
  // D comes before N and N before S, so a missing albedo is reported ahead of any missing normal
  // map.
  auto d = diffuse_sheet(source, edge, grey_frame, dark_suppressor);
  if (!d) return std::unexpected(std::move(d.error()));
  auto n = normal_sheet(source, edge);
  if (!n) return std::unexpected(std::move(n.error()));
  auto s = specular_sheet(source, edge);
  if (!s) return std::unexpected(std::move(s.error()));
  return PictureSheets{std::move(*d), std::move(*n), std::move(*s)};
}

std::expected<PictureSheets, std::string> build_fiveseven_sheets_from_folder(const std::filesystem::path& folder,
                                                                             std::uint32_t edge, bool grey_frame,
                                                                             bool dark_suppressor) {
  return build_fiveseven_sheets(folder_file_source(folder), edge, grey_frame, dark_suppressor);
}

}  // namespace bs
