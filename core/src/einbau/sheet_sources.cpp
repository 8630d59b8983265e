#include "einbau/sheet_sources.h"

#include <algorithm>

#include <fmt/format.h>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "loose/entry_path.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"

namespace bs {
namespace {

// DXT artefacts at block seams are smoothed up to this step in brightness.
constexpr std::uint8_t kDeblockThreshold = 22;

// The replacement picture from the sheet folder, when there is a usable one. The sheet name
// becomes a file name, so a name that is not one plain file name is never looked up there.
std::optional<RgbaImage> folder_sheet(const BuildContext& context, std::string_view sheet) {
  if (!context.sheet_folder) return std::nullopt;
  const std::string file = fmt::format("{}.png", sheet);
  if (file.find_first_of("\\/") != std::string::npos) return std::nullopt;
  auto path = join_entry_path(*context.sheet_folder, file);
  if (!path) return std::nullopt;
  auto picture = load_png_file(*path);
  if (!picture || picture->width != picture->height) return std::nullopt;
  return std::move(*picture);
}

}  // namespace

std::expected<RgbaImage, std::string> load_sheet_image(const BuildContext& context,
                                                       std::span<const std::uint8_t> package_bytes,
                                                       const Package& package, std::string_view sheet) {
  if (auto picture = folder_sheet(context, sheet)) return std::move(*picture);

  const auto found = std::find_if(package.exports.begin(), package.exports.end(), [sheet](const ExportEntry& e) {
    return e.object_name == sheet && e.class_name == "Texture";
  });
  if (found == package.exports.end()) return std::unexpected(fmt::format("{} fehlt im Texturpaket", sheet));
  const std::int64_t size = found->serial_size;
  const std::int64_t offset = found->serial_offset;
  const auto length = static_cast<std::int64_t>(package_bytes.size());
  if (size < 0 || offset < 0 || offset > length || size > length - offset) {
    return std::unexpected(fmt::format("{} ausserhalb", sheet));
  }
  const auto body = package_bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  auto texture = read_texture(body, package.names);
  if (!texture) return std::unexpected(fmt::format("{}: {}", sheet, display_read_error(texture.error())));
  auto picture = decode_texture_level(*texture, 0);
  if (!picture) {
    return std::unexpected(fmt::format("{}: {} nicht auspackbar", sheet, texture_format_name(texture->format)));
  }
  if (sheet.ends_with("_N")) return std::move(*picture);
  return deblock_image(*picture, kDeblockThreshold);
}

}  // namespace bs
