/*
 * Turns the bytes of a packed sheet into a PackedSheet, and tests whether mip chains end at given
 * stop sizes. Parsing takes magic, header and levels strictly in the order they lie in the data
 * and gives up at the first mismatch with one shared error text, so a caller gets a whole sheet or
 * none. The fit test looks only at level sizes, not at their blocks.
 */
#include "neuwaffen/launcher_sheet.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "reader/byte_reader.h"

namespace bs {

namespace {

constexpr std::string_view kMagic = "BSBLATT1";
constexpr std::uint32_t kLargestSide = 4096;
constexpr std::uint32_t kMostLevels = 16;

std::unexpected<std::string> damaged() { return std::unexpected(std::string(kLauncherSheetDamaged)); }

// 8 bytes per 4 × 4 block. In 64 bits, so that a forged level width cannot wrap the product
// into a small count that a short level would then match.
std::uint64_t dxt1_level_bytes(std::uint32_t width, std::uint32_t height) {
  // Rounds a row up to whole blocks: a width of 5 gives 16 & ~7 = 16 bytes, two blocks, and a
  // width of 1 gives 8. A zero side counts as 1, so the expected count is never 0.
  const std::uint64_t w = std::max<std::uint32_t>(width, 1);
  const std::uint64_t h = std::max<std::uint32_t>(height, 1);
  return ((w * 2 + 6) & ~std::uint64_t{7}) * ((h + 3) / 4);
}

bool reaches_stop(const TextureMip& level, std::uint32_t stop) { return level.usize <= stop || level.vsize <= stop; }

bool sheet_fits(const PackedSheet& sheet, std::uint32_t stop) {
  // The empty test has to come first, since back() here and end() - 1 below need a level.
  if (sheet.mips.empty() || !reaches_stop(sheet.mips.back(), stop)) return false;
  return std::none_of(sheet.mips.begin(), sheet.mips.end() - 1,
                      [stop](const TextureMip& level) { return reaches_stop(level, stop); });
}

}  // namespace

std::expected<PackedSheet, std::string> read_launcher_sheet(std::span<const std::uint8_t> data) {
  // The magic's 8 bytes and three header words make 20, so memcmp stays within the data.
  if (data.size() < 20 || std::memcmp(data.data(), kMagic.data(), kMagic.size()) != 0) return damaged();
  ByteReader reader(data, kMagic.size());
  const auto word = [&reader]() -> std::optional<std::uint32_t> {
    auto value = reader.read_u32();
    return value ? std::optional(*value) : std::nullopt;
  };
  PackedSheet sheet;
  const auto width = word();
  const auto height = word();
  const auto levels = word();
  if (!width || !height || !levels) return damaged();
  // Zero has no bit set, so a zero side is refused here as well.
  if (!std::has_single_bit(*width) || *width > kLargestSide || !std::has_single_bit(*height) ||
      *height > kLargestSide || *levels < 1 || *levels > kMostLevels) {
    return damaged();
  }
  sheet.width = *width;
  sheet.height = *height;
  for (std::uint32_t l = 0; l < *levels; ++l) {
    const auto level_width = word();
    const auto level_height = word();
    const auto byte_count = word();
    if (!level_width || !level_height || !byte_count) return damaged();
    // Comparing with what remains before reading keeps a stated count from asking for more than
    // the input holds.
    if (*byte_count != dxt1_level_bytes(*level_width, *level_height) || *byte_count > reader.remaining()) {
      return damaged();
    }
    auto bytes = reader.read_bytes(*byte_count);
    if (!bytes) return damaged();
    sheet.mips.push_back({{bytes->begin(), bytes->end()}, *level_width, *level_height, 0});
  }
  if (reader.remaining() != 0) return damaged();
  // The header check demanded at least one level, so front() is valid.
  if (sheet.mips.front().usize != sheet.width || sheet.mips.front().vsize != sheet.height) return damaged();
  return sheet;
}

bool packed_sheets_fit(const PackedSheetSet& sheets, const StopSizes& stop_sizes) {
  for (std::size_t k = 0; k < sheets.size(); ++k) {
    if (!sheet_fits(sheets[k], stop_sizes[k])) return false;
  }
  return true;
}

}  // namespace bs
