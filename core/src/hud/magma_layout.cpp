/*
 * Reads the sheet table of a MAGMA buffer into records that carry the file offset of each size,
 * then uses those offsets to write new sizes over the old ones. Patching starts with a full read,
 * so a malformed table is refused before a byte is changed. A patch overwrites two-byte fields and
 * moves nothing, so the offsets taken at the start stay good to the end.
 */
#include "hud/magma_layout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "text/utf8.h"

namespace bs {
namespace {

constexpr std::size_t kMinLayoutSize = 32;
constexpr std::size_t kAtN = 14;

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  // The casts come before the shifts: a plain byte would be promoted to int, and a top byte of
  // 0x80 or more shifted by 24 would reach the sign bit.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::uint64_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void put_u16(std::vector<std::uint8_t>& bytes, std::uint64_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::expected<std::vector<MagmaSheet>, std::string> read_magma_layout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMinLayoutSize || std::memcmp(bytes.data(), "MAGMA", 5) != 0) {
    return std::unexpected(std::string("kein MAGMA-Layout"));
  }
  const std::string cut_off = "Layout abgeschnitten";
  const std::uint64_t length = bytes.size();
  const std::uint64_t n = u32_at(bytes, kAtN);
  // N is held in 64 bits, so N = 0xFFFFFFFF gives 4294967321 here instead of wrapping to 25.
  if (n + 26 > length) return std::unexpected(cut_off);
  const std::uint32_t count = u32_at(bytes, n + 22);
  if (count > kMaxMagmaSheets) return std::unexpected(fmt::format("{} Blaetter -- das ist kein Layout", count));

  std::vector<MagmaSheet> sheets;
  sheets.reserve(count);
  std::uint64_t c = n + 26;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (length - c < 8) return std::unexpected(cut_off);
    const std::uint64_t name_length = u32_at(bytes, c + 4);
    // The name and the 8 bytes after it; c + 8 <= length holds, so nothing here overflows.
    if (name_length > length - c - 8 || length - c - 8 - name_length < 8) return std::unexpected(cut_off);
    const auto* name = reinterpret_cast<const char*>(bytes.data() + c + 8);
    // name_length counts the raw bytes in the file. The decoded name can be longer, so its size
    // must not be used for offsets.
    const std::uint64_t size_offset = c + 12 + name_length;
    sheets.push_back({utf8_lossy(std::string_view(name, name_length)), size_offset, u16_at(bytes, size_offset),
                      u16_at(bytes, size_offset + 2)});
    // The checks above left room for these 16 + L bytes, which keeps c at or below length, so
    // length - c cannot go below zero. With N = 6 and a 5-byte name, c goes from 32 to 53.
    c += 16 + name_length;
  }
  return sheets;
}

std::expected<std::vector<std::string>, std::string> patch_layout_sheet_sizes(std::vector<std::uint8_t>& bytes,
                                                                              std::span<const SheetSize> sheets) {
  auto layout = read_magma_layout(bytes);
  if (!layout) return std::unexpected(layout.error());
  std::vector<std::string> lower_entries;
  lower_entries.reserve(sheets.size());
  for (const SheetSize& s : sheets) lower_entries.push_back(ascii_lower(s.entry));

  std::vector<std::string> lines;
  for (const MagmaSheet& sheet : *layout) {
    const std::string lower = ascii_lower(sheet.name);
    const auto match = std::find_if(lower_entries.begin(), lower_entries.end(),
                                    [&lower](const std::string& entry) { return entry.ends_with(lower); });
    if (match == lower_entries.end()) continue;
    // lower_entries runs parallel to sheets, so the position of the match is also the index of the
    // size.
    const SheetSize& next = sheets[static_cast<std::size_t>(match - lower_entries.begin())];
    if (next.width == sheet.width && next.height == sheet.height) continue;
    constexpr std::uint32_t kMaxSide = std::numeric_limits<std::uint16_t>::max();
    // Must come before the casts below, which would turn 65536 into 0.
    if (next.width > kMaxSide || next.height > kMaxSide) {
      return std::unexpected(fmt::format("{}: {}x{} passt nicht in die Tabelle", sheet.name, next.width, next.height));
    }
    put_u16(bytes, sheet.size_offset, static_cast<std::uint16_t>(next.width));
    put_u16(bytes, sheet.size_offset + 2, static_cast<std::uint16_t>(next.height));
    lines.push_back(fmt::format("    Layout: {} {}x{} -> {}x{}", sheet.name, sheet.width, sheet.height, next.width,
                                next.height));
  }
  return lines;
}

}  // namespace bs
