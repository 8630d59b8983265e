#pragma once
// The HUD backup file ("HUD-Sicherung"): the original bytes of a group of container entries
// (HUD sheets, map pictures or loading pictures), saved before a container rebuild replaced
// them, so that the container can later be rebuilt with the originals again.
//
// Layout, little-endian: "HUDB", u32 entry count, then per entry u32 name length, the name
// (UTF-8, no terminator), u32 data length and the data. Nothing follows the last entry.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bs {

struct HudBackupEntry {
  std::string name;                // container entry name
  std::vector<std::uint8_t> data;  // the entry's original bytes

  friend bool operator==(const HudBackupEntry&, const HudBackupEntry&) = default;
};

// A borrowed entry for the writer, so that callers need not copy what they already hold.
struct HudBackupEntryRef {
  std::string_view name;
  std::span<const std::uint8_t> data;
};

// The bytes of a backup file holding the entries in list order (no sorting, no deduplication).
// Its length fields are u32: a name or data of 4 GiB or more, or more than 2^32 - 1 entries,
// cannot be stored and gives "HUD-Sicherung: {} ist zu gross ({} Bytes)" (or the count text)
// instead of a file that would read back wrong.
std::expected<std::vector<std::uint8_t>, std::string> write_hud_backup(std::span<const HudBackupEntryRef> entries);
std::expected<std::vector<std::uint8_t>, std::string> write_hud_backup(std::span<const HudBackupEntry> entries);

// The entries of a backup file in file order; names decoded as UTF-8 with U+FFFD for bad bytes.
// "keine HUD-Sicherung" for fewer than 8 bytes or a wrong magic; "HUD-Sicherung abgeschnitten"
// when a field does not fit into the bytes left. Bytes after the last entry are ignored.
std::expected<std::vector<HudBackupEntry>, std::string> read_hud_backup(std::span<const std::uint8_t> bytes);

}  // namespace bs
