/*
 * Serialises named byte blocks into one flat buffer and parses them back. The writer makes two
 * passes, the first to validate lengths and add up the size, the second to append, so a refused
 * list produces no partial output. The reader walks the buffer with a single position that never
 * passes the end, and it gives up at the first field that does not fit. Both sides share the magic
 * and the little-endian helpers, so a change of layout must be made in writer and reader together.
 */
#include "hudbackup/hud_backup.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "text/utf8.h"

namespace bs {
namespace {

constexpr std::uint8_t kMagic[4] = {'H', 'U', 'D', 'B'};
constexpr std::uint64_t kMaxField = std::numeric_limits<std::uint32_t>::max();

// Lowest byte first, whatever the host's byte order: 300 is stored as 2C 01 00 00.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 24));
}

// Does no bounds check: the caller must make sure that four bytes exist from `pos`. Each byte is
// widened before its shift, because a promoted signed int could not hold a top byte of 0x80 or
// more shifted by 24.
std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t pos) {
  return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> write_hud_backup(std::span<const HudBackupEntryRef> entries) {
  // Every length is checked before anything is allocated or copied.
  if (entries.size() > kMaxField) {
    return std::unexpected(fmt::format("HUD-Sicherung: {} Eintraege passen nicht in die Zaehlung", entries.size()));
  }
  // Starts with magic and count, 4 + 4 bytes. Each entry adds two length fields plus its contents,
  // so "abc" with 5 data bytes gives 8 + 8 + 3 + 5 = 24.
  std::uint64_t total = 8;
  for (const HudBackupEntryRef& e : entries) {
    if (e.name.size() > kMaxField) {
      return std::unexpected(fmt::format("HUD-Sicherung: Name ist zu gross ({} Bytes)", e.name.size()));
    }
    if (e.data.size() > kMaxField) {
      return std::unexpected(fmt::format("HUD-Sicherung: {} ist zu gross ({} Bytes)", e.name, e.data.size()));
    }
    total += 8 + static_cast<std::uint64_t>(e.name.size()) + e.data.size();
  }
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  for (const HudBackupEntryRef& e : entries) {
    put_u32(out, static_cast<std::uint32_t>(e.name.size()));
    out.insert(out.end(), e.name.begin(), e.name.end());
    put_u32(out, static_cast<std::uint32_t>(e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> write_hud_backup(std::span<const HudBackupEntry> entries) {
  std::vector<HudBackupEntryRef> refs;
  refs.reserve(entries.size());
  // The refs only borrow from `entries`, so no name or data is copied before the writer builds its
  // output.
  for (const HudBackupEntry& e : entries) refs.push_back({e.name, e.data});
  return write_hud_backup(std::span<const HudBackupEntryRef>(refs));
}

std::expected<std::vector<HudBackupEntry>, std::string> read_hud_backup(std::span<const std::uint8_t> bytes) {
  // The size test must come first, as the magic and the count together read bytes 0 to 7.
  if (bytes.size() < 8 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    return std::unexpected(std::string("keine HUD-Sicherung"));
  }
  const std::uint32_t count = get_u32(bytes, 4);
  const std::string cut_off = "HUD-Sicherung abgeschnitten";
  std::vector<HudBackupEntry> entries;
  // Every entry takes at least its two length fields: the stored count is trusted only that far.
  entries.reserve(std::min<std::size_t>(count, (bytes.size() - 8) / 8));
  std::size_t pos = 8;
  for (std::uint32_t i = 0; i < count; ++i) {
    HudBackupEntry entry;
    if (bytes.size() - pos < 4) return std::unexpected(cut_off);
    const std::uint32_t name_len = get_u32(bytes, pos);
    pos += 4;
    // Compared with the bytes left instead of adding to `pos`, so a huge length cannot overflow
    // the sum. Since `pos` never exceeds the size, the subtraction cannot wrap either.
    if (name_len > bytes.size() - pos) return std::unexpected(cut_off);
    // Decoding can lengthen a name, so `pos` advances by the stored length and not by that of the
    // decoded string.
    entry.name = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data() + pos), name_len));
    pos += name_len;
    if (bytes.size() - pos < 4) return std::unexpected(cut_off);
    const std::uint32_t data_len = get_u32(bytes, pos);
    pos += 4;
    if (data_len > bytes.size() - pos) return std::unexpected(cut_off);
    entry.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                      bytes.begin() + static_cast<std::ptrdiff_t>(pos + data_len));
    pos += data_len;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace bs
