/*
 * Turns the texture package into a set of named RGBA sheets plus report lines. For each wanted row
 * of kRows it goes through the letters, looks up the matching texture export, decodes its top
 * level and stores the picture under the game's name. A texture absent from the package is
 * replaced by a flat sheet of the size of the row's diffuse one, while a texture whose data was
 * not delivered is only reported. Broken data ends the whole conversion with an error. The letters
 * must start with D, because that sheet sets the size for the replacements.
 */
#include "dagent/da_textures.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "dagent/colour_spread.h"
#include "dagent/da_input.h"
#include "text/utf8.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

constexpr std::string_view kTexturePackage = "Ingredients_Tex.utx";

// With letters DN a row has no third sheet at all: none is looked up, replaced or reported.
struct SheetRow {
  std::string_view game_base;
  std::string_view da_base;
  std::string_view letters;
};

constexpr std::array<SheetRow, 8> kRows = {{
    {"FN2000_SAM_Frame", "FN2000new", "DNS"},
    {"FN2000_SAM_Launcher", "FN2000new2", "DNS"},
    {"FN2000_SAM_Sniper", "FN2000new3", "DNS"},
    {"FN2000_SAM_FCS", "FN2000a", "DNS"},
    {"FN2000_SAM_Scope_MK2", "FN2000b", "DNS"},
    {"FN2000_SAM_Reflex", "FN2000Glass", "DN"},
    {"FN57_SAM", "FN57_SAM", "DNS"},
    {"Knife_SAM", "KnifeNew_SC4", "DNS"},
}};

// The diffuse textures of the frame (row 0) and the launcher (row 1) per rifle skin variant.
constexpr std::array<std::array<std::string_view, 2>, 4> kSkinDiffuse = {{
    {"FN2000new_D", "FN2000new2_D"},
    {"FN2000newCamo_D", "FN2000new2Camo_D"},
    {"FN2000newWhite_D", "FN2000new2Camo_Dw"},
    {"FN2000newLight_D", "FN2000new2Light_D"},
}};

constexpr std::array<std::uint8_t, 4> kNeutralNormal = {128, 128, 255, 255};
constexpr std::array<std::uint8_t, 4> kNeutralGrey = {70, 70, 70, 255};

bool row_wanted(const SheetRow& row, bool rifle, bool pistol, bool knife) {
  if (row.game_base.starts_with("FN2000")) return rifle;
  if (row.game_base.starts_with("FN57")) return pistol;
  if (row.game_base.starts_with("Knife")) return knife;
  return true;
}

// Only the diffuse names of rows 0 and 1 depend on the skin: row 0 with variant 2 gives
// FN2000newWhite_D for D but FN2000new_N for N. The variant must be below 4 here, as it indexes
// the table unchecked.
std::string da_texture_name(std::size_t row, char letter, std::uint8_t variant) {
  if (letter == 'D' && row < 2) return std::string(kSkinDiffuse[variant][row]);
  return fmt::format("{}_{}", kRows[row].da_base, letter);
}

RgbaImage neutral_sheet(std::uint32_t width, std::uint32_t height, char letter) {
  const auto& colour = letter == 'N' ? kNeutralNormal : kNeutralGrey;
  RgbaImage image;
  image.width = width;
  image.height = height;
  // Widening before the multiplication keeps it out of 32-bit arithmetic where size_t is larger.
  image.pixels.resize(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) std::copy(colour.begin(), colour.end(), image.pixels.begin() + i);
  return image;
}

// Matches names without regard to ASCII case, unlike the mesh lookup. The pointer goes into
// package.exports and is valid only while the package lives unchanged.
const ExportEntry* find_texture(const Package& package, std::string_view name) {
  const auto found = std::find_if(package.exports.begin(), package.exports.end(), [&](const ExportEntry& e) {
    return e.class_name == "Texture" && iequals_ascii(e.object_name, name);
  });
  return found == package.exports.end() ? nullptr : &*found;
}

// The texture's top level as a picture with its colours spread, or nothing when the .lin did not
// deliver its data (reported), or the error text.
std::expected<std::optional<RgbaImage>, std::string> load_sheet_picture(const Package& package,
                                                                        std::span<const std::uint8_t> bytes,
                                                                        const ExportEntry& entry,
                                                                        std::string_view sheet_name,
                                                                        std::string_view da_name,
                                                                        std::vector<std::string>& lines) {
  const auto data = export_data(entry, bytes);
  if (!data) return std::unexpected(fmt::format("{}: ausserhalb", da_name));
  // Checked before read_texture so that zeroed data ends as a report line, not as a parse error.
  if (not_delivered(*data)) {
    lines.push_back(fmt::format("{}: {} steckt nicht in CommonTex.lin", sheet_name, da_name));
    return std::nullopt;
  }
  const auto record = read_texture(*data, package.names);
  if (!record) return std::unexpected(fmt::format("{}: {}", da_name, debug_read_error(record.error())));
  auto picture = decode_texture_level(*record, 0);
  if (!picture) {
    return std::unexpected(fmt::format("{}: {} nicht auspackbar", da_name, texture_format_name(record->format)));
  }
  spread_colours(*picture);
  return picture;
}

}  // namespace

bool holds_any_da_weapon_sheet(const Package& package, std::span<const std::uint8_t> bytes) {
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    for (const char letter : kRows[row].letters) {
      // The skins are tried in turn, so a package that delivers only FN2000newCamo_D still counts.
      for (std::uint8_t variant = 0; variant < kSkinDiffuse.size(); ++variant) {
        const ExportEntry* entry = find_texture(package, da_texture_name(row, letter, variant));
        if (!entry) continue;
        // Data outside the package is passed over here, whereas the conversion treats it as an
        // error.
        const auto data = export_data(*entry, bytes);
        if (data && !not_delivered(*data)) return true;
      }
    }
  }
  return false;
}

std::expected<DaSheets, std::string> convert_da_textures(std::span<const std::uint8_t> bytes, bool rifle, bool pistol,
                                                         bool knife, std::uint8_t variant) {
  // Must outlive package_bytes, which views this buffer when the input was a .lin and the caller's
  // bytes otherwise.
  std::vector<std::uint8_t> extracted;
  const auto opened = package_or_lin(bytes, kTexturePackage, extracted);
  if (!opened) return std::unexpected(opened.error());
  const std::span<const std::uint8_t> package_bytes = *opened;
  const auto package = parse_package(package_bytes);
  if (!package) return std::unexpected(fmt::format("DA-Texturpaket: {}", debug_package_error(package.error())));
  // The build context stores any other choice as 0.
  if (variant >= kSkinDiffuse.size()) variant = 0;

  DaSheets result;
  for (std::size_t row = 0; row < kRows.size(); ++row) {
    if (!row_wanted(kRows[row], rifle, pistol, knife)) continue;
    // Reset per row so that a replacement never takes its size from another row. Both also stay 0
    // when the diffuse texture exists but was not delivered.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const char letter : kRows[row].letters) {
      const std::string sheet_name = fmt::format("{}_{}", kRows[row].game_base, letter);
      const std::string da_name = da_texture_name(row, letter, variant);
      const ExportEntry* entry = find_texture(*package, da_name);
      if (!entry) {
        // Without a diffuse sheet there is no size for a neutral one, and nothing is reported.
        if (width != 0) {
          result.sheets.push_back({sheet_name, neutral_sheet(width, height, letter)});
          result.lines.push_back(fmt::format("{}: DA hat kein {}, neutrales Blatt", sheet_name, da_name));
        }
        continue;
      }
      auto picture = load_sheet_picture(*package, package_bytes, *entry, sheet_name, da_name, result.lines);
      if (!picture) return std::unexpected(std::move(picture.error()));
      // Already reported by load_sheet_picture; no replacement is made.
      if (!*picture) continue;
      RgbaImage& image = **picture;
      if (letter == 'D') {
        width = image.width;
        height = image.height;
      }
      result.lines.push_back(fmt::format("{} <- {} ({}x{})", sheet_name, da_name, image.width, image.height));
      result.sheets.push_back({sheet_name, std::move(image)});
    }
  }
  // A replacement needs a decoded diffuse sheet before it, so an empty list means no picture was
  // read. The same happens when no weapon is wanted.
  if (result.sheets.empty()) return std::unexpected(std::string("kein einziges DA-Blatt gefunden"));
  return result;
}

}  // namespace bs
