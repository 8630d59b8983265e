/*
 * Fetches the three goggle pictures by two separate routes that fill the same kind of array. The
 * bundle route finds a PNG entry by its full name and decodes it. The Double Agent route opens a
 * package through package_or_lin, parses it, finds the Texture export, takes its data and decodes
 * level 0. check_da_goggle_sheets walks the first of these steps over the same table but stops
 * before the texture body is read. Failures travel up as finished error texts.
 */
#include "samkopf/goggle_sheets.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "bausatz/error_texts.h"
#include "bild/png.h"
#include "dagent/da_input.h"
#include "textur/mip_decode.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

struct DaSheetSource {
  std::string_view package;
  std::string_view texture;
};

// Where Double Agent keeps the goggles' sheets, in the order D, N, S.
constexpr std::array<DaSheetSource, 3> kDaSources = {{
    {"sc4_Sam.utx", "gogo_d"},
    {"sc4_Sam.utx", "gogo_n"},
    {"sc4_Sam_PC.utx", "go_s_pc"},
}};

// Same order as kDaSources, since both loaders put entry k into sheet k; only the third name
// differs between the two tables.
constexpr std::array<std::string_view, 3> kBundleNames = {"gogo_d", "gogo_n", "gogo_s"};

}  // namespace

std::expected<RgbaImage, std::string> load_bundle_goggle_png(const std::vector<AssetItem>& bundle,
                                                             std::string_view name) {
  const std::string entry = fmt::format("brille/{}.png", name);
  const auto found = std::find_if(bundle.begin(), bundle.end(), [&](const AssetItem& item) { return item.name == entry; });
  if (found == bundle.end()) return std::unexpected(fmt::format("{} fehlt im Buendel", entry));
  // An entry without payload goes to the PNG reader as empty input, so the outcome is the reader's
  // own and not the text for a missing entry.
  if (!found->payload) return decode_png({});
  return decode_png(*found->payload);
}

std::expected<GoggleSheets, std::string> load_bundle_goggle_sheets(const std::vector<AssetItem>& bundle) {
  GoggleSheets sheets;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    auto picture = load_bundle_goggle_png(bundle, kBundleNames[k]);
    if (!picture) return std::unexpected(std::move(picture.error()));
    sheets[k] = std::move(*picture);
  }
  return sheets;
}

std::expected<RgbaImage, std::string> extract_da_texture(std::span<const std::uint8_t> source,
                                                         std::string_view package_name, std::string_view texture_name) {
  // Has to live as long as `bytes`, which may view this buffer when the package was taken out of a
  // .lin.
  std::vector<std::uint8_t> extracted;
  const auto opened = package_or_lin(source, package_name, extracted);
  if (!opened) return std::unexpected(opened.error());
  const std::span<const std::uint8_t> bytes = *opened;
  const auto package = parse_package(bytes);
  if (!package) return std::unexpected(fixed_name_package_error_text(package_name, package.error()));

  const auto entry = std::find_if(package->exports.begin(), package->exports.end(), [&](const ExportEntry& e) {
    return e.object_name == texture_name && e.class_name == "Texture";
  });
  if (entry == package->exports.end()) {
    return std::unexpected(fmt::format("{} fehlt in {}", texture_name, package_name));
  }
  const auto data = export_data(*entry, bytes);
  if (!data) return std::unexpected(fmt::format("{}: ausserhalb", texture_name));
  const auto record = read_texture(*data, package->names);
  if (!record) return std::unexpected(named_read_error_text(texture_name, record.error()));
  // No palette is handed over, so a palette texture ends in the error below.
  auto picture = decode_texture_level(*record, 0);
  if (!picture) return std::unexpected(fmt::format("{}: nicht auspackbar", texture_name));
  return std::move(*picture);
}

std::expected<void, std::string> check_da_goggle_sheets(std::span<const std::uint8_t> lin) {
  std::vector<std::uint8_t> extracted;
  std::string_view opened_name;
  std::optional<Package> package;
  std::span<const std::uint8_t> bytes;
  for (const DaSheetSource& source : kDaSources) {
    // Each package is taken out once; the sources of one package stand together.
    if (source.package != opened_name) {
      // The old `bytes` may view this buffer, so it must not be used until it is set again below.
      // With the table as it stands, gogo_d opens sc4_Sam.utx, gogo_n reuses it and go_s_pc opens
      // the second package.
      extracted.clear();
      const auto opened = package_or_lin(lin, source.package, extracted);
      if (!opened) return std::unexpected(opened.error());
      bytes = *opened;
      auto parsed = parse_package(bytes);
      if (!parsed) return std::unexpected(fixed_name_package_error_text(source.package, parsed.error()));
      package = std::move(*parsed);
      opened_name = source.package;
    }
    const auto entry = std::find_if(package->exports.begin(), package->exports.end(), [&](const ExportEntry& e) {
      return e.object_name == source.texture && e.class_name == "Texture";
    });
    if (entry == package->exports.end()) {
      return std::unexpected(fmt::format("{} fehlt in {}", source.texture, source.package));
    }
    const auto data = export_data(*entry, bytes);
    if (!data) return std::unexpected(fmt::format("{}: ausserhalb", source.texture));
    // Gives the same text that extract_da_texture uses when level 0 cannot be decoded.
    if (not_delivered(*data)) return std::unexpected(fmt::format("{}: nicht auspackbar", source.texture));
  }
  return {};
}

std::expected<GoggleSheets, std::string> load_da_goggle_sheets(std::span<const std::uint8_t> source) {
  GoggleSheets sheets;
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    // Opens and parses the source anew for each sheet, so sc4_Sam.utx is gone through twice; no
    // state passes from one sheet to the next.
    auto picture = extract_da_texture(source, kDaSources[k].package, kDaSources[k].texture);
    if (!picture) return std::unexpected(std::move(picture.error()));
    sheets[k] = std::move(*picture);
  }
  return sheets;
}

}  // namespace bs
