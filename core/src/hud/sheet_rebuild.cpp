/*
 * Supports swapping one texture sheet for a new picture in a chain of fallible steps, each passing
 * its failure on as text. A sheet is first read whole, because its raw bytes serve again later as
 * the template for the new file. The replacement picture is decoded only once its size fits, then
 * turned into mip levels in the old sheet's pixel format. The caller picks the wanted size and
 * runs the power-of-two check itself, since encoding does neither.
 */
#include "hud/sheet_rebuild.h"

#include <bit>

#include <fmt/format.h>

#include "bausatz/lookups.h"
#include "bild/png.h"
#include "bild/png_size.h"
#include "dds/dds.h"
#include "textur/mip_encode.h"

namespace bs {
namespace {

// An absent payload becomes an empty span, so the PNG functions get zero bytes instead of a null
// dereference. The span borrows from the item.
std::span<const std::uint8_t> payload_of(const AssetItem& item) {
  if (!item.payload) return {};
  return *item.payload;
}

std::unexpected<std::string> size_error(std::string_view row, std::string_view what, std::uint32_t found_width,
                                        std::uint32_t found_height, std::uint32_t width, std::uint32_t height) {
  return std::unexpected(
      fmt::format("{}: {} ist {}x{}, erwartet {}x{}", row, what, found_width, found_height, width, height));
}

}  // namespace

// The result points into the caller's span and is valid only as long as those items stay in place.
const AssetItem* find_picture(std::span<const AssetItem> pictures, std::string_view name) {
  for (const AssetItem& item : pictures) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

std::optional<std::string_view> picture_base_name(std::string_view name, std::string_view prefix) {
  constexpr std::string_view kSuffix = ".png";
  // The length test also keeps the subtraction below from wrapping. "hud.png" with the prefix
  // "hud." passes both other tests by sharing the dot, but 7 is less than 4 + 4, so it gives none.
  if (name.size() < prefix.size() + kSuffix.size() || !name.starts_with(prefix) || !name.ends_with(kSuffix)) {
    return std::nullopt;
  }
  return name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
}

std::expected<OldSheet, std::string> read_old_sheet(const UmdArchive& archive, std::string_view entry_name,
                                                    std::string_view row) {
  std::size_t cursor = 0;
  const UmdEntry* entry = find_entry_ignore_case(archive.entries, entry_name, cursor);
  if (entry == nullptr) return std::unexpected(fmt::format("{} steht nicht im Container", entry_name));
  auto bytes = read_umd_entry(archive, *entry);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", row, debug_archive_error(bytes.error())));
  auto dds = read_dds(*bytes);
  if (!dds) return std::unexpected(fmt::format("{}: {}", row, dds.error()));
  // The entry's own spelling is kept, which may differ in case from the requested name.
  return OldSheet{entry->name, std::move(*bytes), std::move(*dds)};
}

std::expected<RgbaImage, std::string> decode_picture_of_size(const AssetItem& picture, std::string_view row,
                                                             std::uint32_t width, std::uint32_t height,
                                                             std::string_view what) {
  const auto png = payload_of(picture);
  // When no size can be read from the header, control falls through, so that the decoder supplies
  // the error text.
  if (const auto declared = read_png_size(png); declared && (declared->width != width || declared->height != height)) {
    return size_error(row, what, declared->width, declared->height, width, height);
  }
  auto image = decode_png(png);
  if (!image) return std::unexpected(fmt::format("{}: {}", row, image.error()));
  // Checked again on the decoded pixels, because the first test is skipped for an unreadable
  // header. A returned image therefore has the wanted size in every case.
  if (image->width != width || image->height != height) {
    return size_error(row, what, image->width, image->height, width, height);
  }
  return std::move(*image);
}

std::expected<void, std::string> check_power_of_two(std::string_view row, std::uint32_t width,
                                                    std::uint32_t height) {
  // A power of two has exactly one bit set: 512x256 passes, while 512x384 fails because 384 is 256
  // + 128.
  if (std::has_single_bit(width) && std::has_single_bit(height)) return {};
  return std::unexpected(fmt::format("{}: {}x{} ist keine Zweierpotenz", row, width, height));
}

std::expected<NewSheet, std::string> encode_like_old_sheet(const RgbaImage& picture, const OldSheet& old,
                                                           std::uint32_t min_side, std::string_view row) {
  auto levels = build_mip_chain(picture, old.dds.format, min_side);
  if (!levels) return std::unexpected(fmt::format("{}: {}", row, levels.error()));
  TextureRecord record;
  record.mips = std::move(*levels);
  record.usize = static_cast<std::int32_t>(picture.width);
  record.vsize = static_cast<std::int32_t>(picture.height);
  record.format = old.dds.format;
  auto bytes = write_dds_from_template(record, old.bytes);
  if (!bytes) return std::unexpected(fmt::format("{}: {}", row, bytes.error()));
  // The level count comes from the record, since the chain was moved out of `levels` above.
  return NewSheet{std::move(*bytes), record.mips.size()};
}

}  // namespace bs
