/*
 * Builds new HUD sheets in memory from a set of pictures and adjusts the layouts that state the
 * sheets' sizes. Control runs in three stages: all picture names are checked, then each table row
 * picks a picture and rebuilds its sheet, then the layouts are patched with the list of sizes
 * gathered on the way. Report lines, new files and originals collect in one SheetInstallResult,
 * which is handed out only if every stage succeeds; the first error ends the call.
 */
#include "hud/install_hud.h"

#include <algorithm>

#include <fmt/format.h>

#include "bausatz/lookups.h"
#include "hud/magma_layout.h"

namespace bs {
namespace {

using Failure = std::unexpected<std::string>;

// Every picture must name a row, so that nothing in the set is silently never installed.
std::expected<void, std::string> check_picture_names(std::span<const AssetItem> pictures,
                                                     std::span<const HudSheet> table) {
  for (const AssetItem& picture : pictures) {
    auto named = picture_base_name(picture.name, "hud/");
    if (!named) return Failure(fmt::format("{}: so heisst kein HUD-Blatt (hud/<name>.png)", picture.name));
    std::string_view base = *named;
    // Only this order of suffixes names a row: "x.modern.weich" is x, "x.weich.modern" is not.
    if (base.ends_with(".weich")) base.remove_suffix(6);
    if (base.ends_with(".modern")) base.remove_suffix(7);
    // The comparison is exact, so "Alarm" does not name the row "alarm".
    const bool listed = std::any_of(table.begin(), table.end(), [base](const HudSheet& row) { return row.name == base; });
    if (!listed) {
      return Failure(
          fmt::format("{} liegt im Buendel, steht aber nicht in hud::VERBESSERT -- es wuerde nie eingebaut", base));
    }
  }
  return {};
}

// The picture a row takes, or none; adds the line for a soft picture replaced by the plain one.
const AssetItem* choose_picture(std::span<const AssetItem> pictures, const HudSheet& row, bool hud_soft,
                                bool hud_modern, std::vector<std::string>& lines) {
  const std::string plain = fmt::format("hud/{}.png", row.name);
  const std::string modern = fmt::format("hud/{}.modern.png", row.name);
  std::string wanted = plain;
  // A modern picture is looked up before it is wanted, so a missing one passes the row on to the
  // soft choice without a report line. The soft picture is not, which is why only it can lead to
  // the fallback below.
  if (hud_modern && find_picture(pictures, modern) != nullptr) {
    wanted = modern;
  } else if (hud_soft && row.soft_variant) {
    wanted = fmt::format("hud/{}.weich.png", row.name);
  }
  if (const AssetItem* found = find_picture(pictures, wanted)) return found;
  // If the plain picture was the one wanted, this search misses as well, and the row is skipped
  // with a null result and no line.
  const AssetItem* fallback = find_picture(pictures, plain);
  if (fallback != nullptr) lines.push_back(fmt::format("  {}: {} fehlt, nehme {}", row.name, wanted, plain));
  return fallback;
}

// Whatever returns an error here runs before the first push_back, so a refused sheet leaves the
// result and the sizes as they were.
std::expected<void, std::string> replace_sheet(const UmdArchive& archive, const HudSheet& row,
                                               const AssetItem& picture, SheetInstallResult& result,
                                               std::vector<SheetSize>& sizes) {
  const std::string entry_name = fmt::format("Data\\Magma\\DataPC\\Textures\\HUD\\{}.dds", row.name);
  auto old = read_old_sheet(archive, entry_name, row.name);
  if (!old) return Failure(old.error());
  auto image = decode_picture_of_size(picture, row.name, row.width, row.height, "Rekonstruktion");
  if (!image) return Failure(image.error());
  if (auto pow2 = check_power_of_two(row.name, image->width, image->height); !pow2) return Failure(pow2.error());
  // Levels stop at this side. Taking the larger side of the picture leaves just one level, while 4
  // turns a 16x16 picture into levels of 16, 8 and 4.
  const std::uint32_t min_side = row.mip_chain ? 4 : std::max(image->width, image->height);
  auto sheet = encode_like_old_sheet(*image, *old, min_side, row.name);
  if (!sheet) return Failure(sheet.error());

  const std::string format = texture_format_name(old->dds.format);
  result.lines.push_back(fmt::format("  {}: {}x{} {} -> {}x{} {}, {} Stufen, {} -> {} B", row.name, old->width(),
                                     old->height(), format, image->width, image->height, format, sheet->levels,
                                     old->bytes.size(), sheet->bytes.size()));
  // The entry name is needed in three places, so it is copied twice and moved only in the last
  // step. The report line has to come first, because it reads both byte counts before the buffers
  // are moved away.
  sizes.push_back({old->entry, image->width, image->height});
  result.replacements.push_back({old->entry, std::move(sheet->bytes)});
  result.originals.push_back({std::move(old->entry), std::move(old->bytes)});
  return {};
}

// Offers the sizes of all replaced sheets to every listed layout found in the container and keeps
// the layouts in which at least one size was patched.
std::expected<void, std::string> patch_layouts(const UmdArchive& archive, std::span<const std::string_view> layouts,
                                               std::span<const SheetSize> sizes, SheetInstallResult& result) {
  for (const std::string_view layout : layouts) {
    std::size_t cursor = 0;
    const UmdEntry* entry = find_entry_ignore_case(archive.entries, layout, cursor);
    if (entry == nullptr) continue;
    auto old = read_umd_entry(archive, *entry);
    if (!old) return Failure(fmt::format("{}: {}", layout, debug_archive_error(old.error())));
    // Patched on a copy, because the untouched bytes are returned as the original.
    std::vector<std::uint8_t> patched = *old;
    auto lines = patch_layout_sheet_sizes(patched, sizes);
    if (!lines) return Failure(fmt::format("{}: {}", layout, lines.error()));
    // No line means that the layout names none of the replaced sheets, so it is not handed out for
    // writing.
    if (lines->empty()) continue;
    result.lines.insert(result.lines.end(), lines->begin(), lines->end());
    result.replacements.push_back({entry->name, std::move(patched)});
    result.originals.push_back({entry->name, std::move(*old)});
  }
  return {};
}

}  // namespace

std::expected<SheetInstallResult, std::string> install_hud_sheets(const UmdArchive& archive,
                                                                  std::span<const AssetItem> pictures, bool hud_soft,
                                                                  bool hud_modern, std::span<const HudSheet> table,
                                                                  std::span<const std::string_view> layouts) {
  if (auto names = check_picture_names(pictures, table); !names) return Failure(names.error());
  SheetInstallResult result;
  std::vector<SheetSize> sizes;
  for (const HudSheet& row : table) {
    const AssetItem* picture = choose_picture(pictures, row, hud_soft, hud_modern, result.lines);
    if (picture == nullptr) continue;
    if (auto replaced = replace_sheet(archive, row, *picture, result, sizes); !replaced) {
      return Failure(replaced.error());
    }
  }
  // The layouts are only looked at once a sheet changed.
  if (result.replacements.empty()) return result;
  if (auto patched = patch_layouts(archive, layouts, sizes, result); !patched) return Failure(patched.error());
  return result;
}

std::expected<SheetInstallResult, std::string> install_hud(const UmdArchive& archive,
                                                           std::span<const AssetItem> pictures, bool hud_soft,
                                                           bool hud_modern) {
  return install_hud_sheets(archive, pictures, hud_soft, hud_modern, hud::VERBESSERT, hud::LAYOUTS);
}

}  // namespace bs
