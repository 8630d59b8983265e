/*
 * Works on a texture package held as bytes: one function tells at which size the mip chains of
 * three textures stop, the other puts a packed sheet in the place of one texture and returns the
 * result as a new package. Both parse the bytes afresh on each call and share one lookup, which
 * finds the export, takes its bytes and reads the texture from them. A texture that cannot be
 * found or read therefore fails with the same text in both.
 */
#include "neuwaffen/new_weapon_textures.h"

#include <fmt/format.h>

#include <algorithm>

#include "bausatz/error_texts.h"
#include "textur/texture_body.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {

namespace {

// The stop size of a texture that has no levels to take it from.
constexpr std::uint32_t kStopWithoutMips = 4;

// A Texture export of the name, its data inside the package, and the texture read from it.
struct FoundTexture {
  std::size_t export_index = 0;
  // A view into the package bytes given to find_texture, so those bytes must outlive it.
  std::span<const std::uint8_t> body;
  TextureRecord texture;
};

std::expected<FoundTexture, std::string> find_texture(const Package& package, std::span<const std::uint8_t> bytes,
                                                      std::string_view name) {
  // An export of the same name but another class is passed over, and of several matches the first
  // wins.
  const auto found = std::find_if(package.exports.begin(), package.exports.end(), [name](const ExportEntry& e) {
    return e.object_name == name && e.class_name == "Texture";
  });
  if (found == package.exports.end()) return std::unexpected(fmt::format("{}: das Paket hat keinen Platz dafuer", name));
  const auto body = export_data(*found, bytes);
  if (!body) return std::unexpected(fmt::format("{} liegt ausserhalb", name));
  auto texture = read_texture(*body, package.names);
  if (!texture) return std::unexpected(named_read_error_text(name, texture.error()));
  return FoundTexture{static_cast<std::size_t>(found - package.exports.begin()), *body, std::move(*texture)};
}

}  // namespace

std::expected<StopSizes, std::string> find_texture_export(std::span<const std::uint8_t> package,
                                                          const std::array<std::string, 3>& names) {
  const auto parsed = parse_package(package);
  if (!parsed) return std::unexpected(display_package_error(parsed.error()));
  StopSizes stops{};
  for (std::size_t k = 0; k < names.size(); ++k) {
    const auto found = find_texture(*parsed, package, names[k]);
    if (!found) return std::unexpected(found.error());
    const TextureRecord& texture = found->texture;
    // Only this function insists on DXT1; write_packed_sheet replaces a readable texture of
    // another format too. A caller that wants such textures refused has to come through here
    // first.
    if (texture.format.tag != TextureFormatTag::DXT1) {
      return std::unexpected(
          fmt::format("{}: erwartet DXT1, gefunden {}", names[k], texture_format_name(texture.format)));
    }
    if (texture.mips.empty()) {
      stops[k] = kStopWithoutMips;
    } else {
      const TextureMip& last = texture.mips.back();
      // A last level of 16x4 gives 4 and one of 2x1 gives 1; a side of 0 is raised to 1.
      stops[k] = std::max<std::uint32_t>(1, std::min(last.usize, last.vsize));
    }
  }
  return stops;
}

std::expected<std::vector<std::uint8_t>, std::string> write_packed_sheet(std::span<const std::uint8_t> package,
                                                                         std::string_view name,
                                                                         const PackedSheet& sheet,
                                                                         std::vector<std::string>& report) {
  const auto parsed = parse_package(package);
  if (!parsed) return std::unexpected(display_package_error(parsed.error()));
  const auto found = find_texture(*parsed, package, name);
  if (!found) return std::unexpected(found.error());

  // Only the levels, the size and the format are set here. The old body goes to the writer beside
  // this record, and the properties that are kept come from it.
  TextureRecord record;
  record.mips = sheet.mips;
  record.usize = static_cast<std::int32_t>(sheet.width);
  record.vsize = static_cast<std::int32_t>(sheet.height);
  record.format = TextureFormat::of(TextureFormatTag::DXT1);
  const ExportEntry& entry = parsed->exports[found->export_index];
  // export_data has checked that the body lies inside the package, whose offsets are 32-bit.
  auto body = write_texture_body(found->body, parsed->names, record, static_cast<std::uint32_t>(entry.serial_offset), {});
  if (!body) return std::unexpected(std::move(body.error()));

  report.push_back(fmt::format("{}: {}x{} -> {}x{} (DXT1, farbtreu gepackt), {} -> {} Mipstufen", name,
                               found->texture.usize, found->texture.vsize, sheet.width, sheet.height,
                               found->texture.mips.size(), record.mips.size()));
  // The index belongs to this parse of these bytes, so both are passed on unchanged. The new
  // package is a buffer of its own, which lets a caller assign it over the one it passed in.
  auto replaced = replace_object_data(*parsed, package, found->export_index, *body);
  if (!replaced) return std::unexpected(display_package_error(replaced.error()));
  return std::move(*replaced);
}

}  // namespace bs
