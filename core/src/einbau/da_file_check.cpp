/*
 * Reads one Double Agent .lin whole and passes its contents through the readers the build uses,
 * turning what fails into text. The file name picks the path: the texture file is judged as a
 * unit, while the object file gives an error if its package does not open and otherwise one fault
 * for each mesh that does not read. The mesh names come from the build's own table, da_part_rows,
 * so a new source there is checked without a second list. check_da_file_for_build puts a strict
 * verdict on top, where one fault already fails the file.
 */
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

// Whether the build can take one mesh out of the object package: it converts, and each of its
// materials has a place in the game's package (the build names it "kein CT-Platz" otherwise).
std::expected<void, std::string> check_object_mesh(std::span<const std::uint8_t> package, const Package& parsed,
                                                   std::string_view mesh) {
  const auto part = convert_da_static_mesh(package, parsed, mesh);
  if (!part) return std::unexpected(part.error());
  if (mesh == kDaGogglesModel) return {};  // the goggles keep their own materials
  // The first material without a place ends the check, so a mesh gives at most one fault however
  // many of its sections are affected.
  for (const DaSection& section : part->sections) {
    if (!da_to_ct_name(section.material)) {
      return std::unexpected(fmt::format("{}: kein CT-Platz fuer DA-Material {}", mesh, section.material));
    }
  }
  return {};
}

// The object package, then each mesh a choice reads: a package that does not open fails the
// file; a mesh that does not read is one fault, and the others are still looked at.
std::expected<std::vector<DaObjectFault>, std::string> check_object_lin(std::span<const std::uint8_t> lin) {
  const auto package = open_da_package(lin);
  if (!package) return std::unexpected(package.error());
  const auto parsed = parse_package(*package);
  if (!parsed) return std::unexpected(debug_package_error(parsed.error()));
  std::vector<DaObjectFault> faults;
  // The package is opened and parsed once for all meshes. If two of them fail, the caller gets two
  // faults in the order of da_meshes_read; an empty list means that every mesh passed.
  for (const std::string_view mesh : da_meshes_read()) {
    if (auto checked = check_object_mesh(*package, *parsed, mesh); !checked) {
      faults.push_back({std::string(mesh), std::move(checked.error())});
    }
  }
  return faults;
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
  // The goggle check gets the whole .lin rather than `extracted`, because its sheets lie in other
  // packages of the same file.
  if (auto goggles = check_da_goggle_sheets(lin); !goggles) return std::unexpected(std::move(goggles.error()));
  return {};
}

}  // namespace

std::vector<std::string_view> da_meshes_read() {
  std::vector<std::string_view> meshes;
  BuildContext context;
  context.for_rifle = context.for_pistol = context.for_knife = 1;
  // The sight is the only choice that changes a row's source, so two passes cover all of them. The
  // first pass gives 15 names from 17 rows, as the scope and the sniper magazine reuse sources;
  // the second adds none, because its sight source is already listed. With the goggles that makes
  // 16. The views point at string literals and stay valid after the row array is gone.
  for (const int scope : {0, 1}) {
    context.scope_mk2_sight = static_cast<std::uint8_t>(scope);
    for (const DaPartRow& row : da_part_rows(context)) {
      if (std::ranges::find(meshes, row.source) == meshes.end()) meshes.push_back(row.source);
    }
  }
  meshes.push_back(kDaGogglesModel);
  return meshes;
}

std::vector<std::string_view> da_meshes_read_by(const BuildContext& context) {
  std::vector<std::string_view> meshes;
  for (const DaPartRow& row : da_part_rows(context)) {
    // Rows of weapons that are not being replaced are left out: a context with only the pistol
    // gives its four FN57 parts, one with only the knife a single name.
    if (!da_row_applies(row.target, context)) continue;
    if (std::ranges::find(meshes, row.source) == meshes.end()) meshes.push_back(row.source);
  }
  return meshes;
}

std::expected<std::vector<DaObjectFault>, std::string> read_da_file_for_build(const std::filesystem::path& path,
                                                                              std::string_view lin_name,
                                                                              FileOps& files) {
  const auto bytes = files.read_file(path);
  if (!bytes) {
    return std::unexpected(
        fmt::format("{}: the file cannot be read ({})", path_to_utf8(path), os_error_text(bytes.error())));
  }
  // The comparison is exact, including case; any other name is taken down the object-package path.
  if (lin_name == kCheckedTextureLin) {
    if (auto checked = check_texture_lin(*bytes); !checked) {
      return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), checked.error()));
    }
    return std::vector<DaObjectFault>{};
  }
  auto checked = check_object_lin(*bytes);
  if (!checked) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), checked.error()));
  return checked;
}

std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name, FileOps& files) {
  const auto read = read_da_file_for_build(path, lin_name, files);
  if (!read) return std::unexpected(read.error());
  // Faults carry no path of their own, so it is added here. Only the first one is reported, in the
  // order of da_meshes_read.
  if (!read->empty()) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), read->front().reason));
  return {};
}

std::expected<void, std::string> check_da_file_for_build(const std::filesystem::path& path,
                                                         std::string_view lin_name) {
  return check_da_file_for_build(path, lin_name, real_file_ops());
}

}  // namespace bs
