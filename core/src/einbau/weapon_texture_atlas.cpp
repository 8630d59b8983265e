/*
 * Replaces the pictures of weapon textures inside a texture package and proves the result
 * readable. The sheets are written one at a time, each into the package that the write before it
 * left, so every write parses anew. Once all are in, the jump marks are refreshed for the whole
 * package, and a last pass reads the textures back and checks the marks. Any failure ends the
 * build without a package.
 */
#include "einbau/weapon_texture_atlas.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "bild/image_filters.h"
#include "einbau/error_texts.h"
#include "text/debug_text.h"
#include "textur/jump_marks.h"
#include "textur/mip_encode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The side the new chain goes down to when the texture has no levels to copy it from.
constexpr std::uint32_t kSmallestSideWithoutMips = 4;

// A power of two has one bit set, so n & (n - 1) clears it to 0: 2048 & 2047 is 0, but 6144 & 6143
// is 4096. Zero would pass that test and is ruled out first.
bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The fixed names, then every other sheet name once, in the order of the sheets.
std::vector<std::string_view> processing_order(std::span<const Sheet> sheets) {
  // The entries are views into the fixed list and the sheets' own names, so the sheets must stay
  // alive and unchanged while the order is in use.
  std::vector<std::string_view> order(kWeaponSheetOrder.begin(), kWeaponSheetOrder.end());
  for (const Sheet& sheet : sheets) {
    if (std::find(order.begin(), order.end(), sheet.name) == order.end()) order.push_back(sheet.name);
  }
  return order;
}

// When two sheets share a name the earlier one counts and the later one is ignored without a
// message; callers set precedence by their order. The pointer leads into the caller's sheets.
const Sheet* first_sheet_named(std::span<const Sheet> sheets, std::string_view name) {
  const auto found = std::find_if(sheets.begin(), sheets.end(), [name](const Sheet& s) { return s.name == name; });
  return found == sheets.end() ? nullptr : &*found;
}

std::optional<std::size_t> texture_export(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    const ExportEntry& e = package.exports[i];
    // The class is compared too, since an object of another kind may carry the same name. The
    // index is returned because replacing the object needs it.
    if (e.object_name == name && e.class_name == "Texture") return i;
  }
  return std::nullopt;
}

// The new chain ends at the same size as the old one, taken from its last level: 8x4 gives 4. The
// lower bound of 1 keeps a level with a side of 0 from asking for an impossible size.
std::uint32_t smallest_side(const TextureRecord& texture) {
  if (texture.mips.empty()) return kSmallestSideWithoutMips;
  const TextureMip& last = texture.mips.back();
  return std::max<std::uint32_t>(1, std::min(last.usize, last.vsize));
}

// Writes one sheet into its texture: the package rebuilt around the new body, and the report line.
std::expected<Bytes, std::string> write_sheet(std::span<const std::uint8_t> working, const Sheet& sheet,
                                              std::vector<std::string>& report) {
  // Offsets from an earlier parse would not fit a rebuilt package, so the working bytes are parsed
  // for each sheet.
  auto package = parse_package(working);
  if (!package) return std::unexpected(package_error_debug_text(package.error()));
  const auto index = texture_export(*package, sheet.name);
  if (!index) return std::unexpected(fmt::format("{}: Ersatzblatt gebaut, aber das Paket hat keinen Platz dafuer", sheet.name));
  const ExportEntry& entry = package->exports[*index];
  const auto body = export_data(entry, working);
  if (!body) return std::unexpected(fmt::format("{} liegt ausserhalb", sheet.name));
  auto texture = read_texture(*body, package->names);
  if (!texture) return std::unexpected(named_read_error_text(sheet.name, texture.error()));

  const RgbaImage& picture = sheet.image;
  // Each side is tested by itself, so 2048x1024 is allowed.
  if (!is_power_of_two(picture.width) || !is_power_of_two(picture.height)) {
    return std::unexpected(fmt::format("{}x{} ist keine Zweierpotenz", picture.width, picture.height));
  }
  std::expected<std::vector<TextureMip>, std::string> mips;
  // Names ending in "_N" are normal maps, whose pixels are directions and are brought back to unit
  // length before the smaller levels are made. This happens on a copy because the caller's sheet
  // is constant.
  if (sheet.name.ends_with("_N")) {
    RgbaImage normal = picture;
    renormalise_normal_map(normal);
    mips = build_mip_chain(normal, texture->format, smallest_side(*texture));
  } else {
    mips = build_mip_chain(picture, texture->format, smallest_side(*texture));
  }
  if (!mips) return std::unexpected(std::move(mips.error()));

  // Starting from a copy carries over the fields that are not set below, while `texture` keeps the
  // old size and level count for the report.
  TextureRecord record = *texture;
  record.mips = std::move(*mips);
  record.usize = static_cast<std::int32_t>(picture.width);
  record.vsize = static_cast<std::int32_t>(picture.height);
  // Written for the offset the entry has now. Later rebuilds may move it, which is why the marks
  // are refreshed after the last sheet.
  auto new_body = write_texture_body(*body, package->names, record, static_cast<std::uint32_t>(entry.serial_offset), {});
  if (!new_body) return std::unexpected(std::move(new_body.error()));

  report.push_back(fmt::format("{}: {}x{} -> {}x{} ({}, {}), {} -> {} Mipstufen", sheet.name, texture->usize,
                               texture->vsize, picture.width, picture.height, texture_format_name(texture->format),
                               "Atlas", texture->mips.size(), record.mips.size()));

  // Needs the same bytes the package was parsed from, as the index and offsets belong to them.
  auto rebuilt = replace_object_data(*package, working, *index, *new_body);
  if (!rebuilt) return std::unexpected(package_error_debug_text(rebuilt.error()));
  return std::move(*rebuilt);
}

// Reads every texture of the finished package back and checks its jump marks; the closing line.
std::expected<std::string, std::string> check_result(std::span<const std::uint8_t> input, const Bytes& working) {
  auto package = parse_package(working);
  if (!package) return std::unexpected(package_error_debug_text(package.error()));
  std::size_t readable = 0;
  for (const ExportEntry& e : package->exports) {
    if (e.class_name != "Texture") continue;
    const auto body = export_data(e, working);
    if (!body) return std::unexpected(fmt::format("{} ausserhalb", e.object_name));
    auto texture = read_texture(*body, package->names);
    if (!texture) return std::unexpected(named_read_error_text(e.object_name, texture.error()));
    ++readable;
  }
  auto marks = check_texture_jump_marks(working);
  if (!marks) return std::unexpected(std::move(marks.error()));
  if (!marks->wrong.empty()) {
    return std::unexpected(fmt::format("Textur-Sprungmarken daneben: {}", debug_text_list(marks->wrong)));
  }
  return fmt::format("Texturpaket {} -> {} B, {} Bilder lesbar, {} Sprungmarken stimmen", input.size(),
                     working.size(), readable, marks->right);
}

}  // namespace

std::expected<AtlasResult, std::string> build_weapon_texture_atlas(std::span<const std::uint8_t> package,
                                                                   std::span<const Sheet> sheets) {
  // Without sheets the bytes are copied as they are: nothing is parsed or checked, and the report
  // stays empty.
  if (sheets.empty()) return AtlasResult{Bytes(package.begin(), package.end()), {}};

  AtlasResult result;
  // The caller's bytes are read until the first texture is written; each rebuild is a new package.
  std::optional<Bytes> working;
  for (const std::string_view name : processing_order(sheets)) {
    const Sheet* sheet = first_sheet_named(sheets, name);
    // The order holds all the fixed names, whether or not a sheet was given for them.
    if (sheet == nullptr) continue;
    auto rebuilt = write_sheet(working ? std::span<const std::uint8_t>(*working) : package, *sheet, result.report);
    if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
    // The new package is a vector of its own, so the old bytes can be dropped here, after
    // write_sheet has finished reading them.
    working = std::move(*rebuilt);
  }
  if (!working) working.emplace(package.begin(), package.end());

  // Has to come after the last rebuild and before the check, which refuses a package with a wrong
  // mark.
  auto refreshed = refresh_texture_jump_marks(*working);
  if (!refreshed) return std::unexpected(std::move(refreshed.error()));
  if (*refreshed > 0) result.report.push_back(fmt::format("{} Textur-Sprungmarken nachgezogen", *refreshed));

  auto closing = check_result(package, *working);
  if (!closing) return std::unexpected(std::move(closing.error()));
  result.report.push_back(std::move(*closing));
  result.package = std::move(*working);
  return result;
}

}  // namespace bs
