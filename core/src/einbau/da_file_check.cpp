#include "einbau/da_file_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <span>

#include "bausatz/build_context.h"
#include "dagent/da_static_mesh.h"
#include "dagent/da_textures.h"
#include "dagent/lin_extract.h"
#include "einbau/da_weapon_parts.h"
#include "samkopf/goggle_sheets.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {

namespace {

constexpr std::string_view kCheckedTextureLin = "CommonTex.lin";
constexpr std::string_view kCheckedTexturePackage = "Ingredients_Tex.utx";
constexpr std::string_view kCheckedGogglesModel = "google_SC4";

// The object package: each mesh a choice reads converts, and each of its materials has a place
// in the game's package (the build names it "kein CT-Platz" otherwise).
std::expected<void, std::string> check_object_lin(std::span<const std::uint8_t> lin) {
  const auto package = open_da_package(lin);
  if (!package) return std::unexpected(package.error());
  const auto parsed = parse_package(*package);
  if (!parsed) return std::unexpected(debug_package_error(parsed.error()));
  for (const std::string_view mesh : da_meshes_read()) {
    const auto part = convert_da_static_mesh(*package, *parsed, mesh);
    if (!part) return std::unexpected(part.error());
    if (mesh == kCheckedGogglesModel) continue;  // the goggles keep their own materials
    for (const DaSection& section : part->sections) {
      if (!da_to_ct_name(section.material)) {
        return std::unexpected(fmt::format("{}: kein CT-Platz fuer DA-Material {}", mesh, section.material));
      }
    }
  }
  return {};
}

// The texture package with a weapon sheet the build reads, and the goggles' sheets.
std::expected<void, std::string> check_texture_lin(std::span<const std::uint8_t> lin) {
  const auto extracted = find_in_lin(lin, kCheckedTexturePackage);
  if (!extracted) return std::unexpected(extracted.error());
  const auto package = parse_package(*extracted);
  if (!package) return std::unexpected(fmt::format("DA-Texturpaket: {}", debug_package_error(package.error())));
  if (!holds_any_da_weapon_sheet(*package, *extracted)) {
    return std::unexpected(std::string("kein einziges DA-Blatt gefunden"));
  }
  if (auto goggles = check_da_goggle_sheets(lin); !goggles) return std::unexpected(std::move(goggles.error()));
  return {};
}

}  // namespace

std::vector<std::string_view> da_meshes_read() {
  std::vector<std::string_view> meshes;
  BuildContext context;
  context.for_rifle = context.for_pistol = context.for_knife = 1;
  for (const int scope : {0, 1}) {
    context.scope_mk2_sight = static_cast<std::uint8_t>(scope);
    for (const DaPartRow& row : da_part_rows(context)) {
      if (std::ranges::find(meshes, row.source) == meshes.end()) meshes.push_back(row.source);
    }
  }
  meshes.push_back(kCheckedGogglesModel);
  return meshes;
}

std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name, FileOps& files) {
  const auto bytes = files.read_file(path);
  if (!bytes) {
    return std::unexpected(
        fmt::format("{}: the file cannot be read ({})", path_to_utf8(path), os_error_text(bytes.error())));
  }
  auto checked = lin_name == kCheckedTextureLin ? check_texture_lin(*bytes) : check_object_lin(*bytes);
  if (!checked) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), checked.error()));
  return {};
}

std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name) {
  return check_da_file_for_build(path, lin_name, real_file_ops());
}

}  // namespace bs
