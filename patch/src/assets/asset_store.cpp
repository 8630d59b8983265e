/*
 * Reads a packed store into an index by id and unpacks payloads on demand. Opening walks the
 * records with a bounds-checked cursor and keeps views of the compressed bytes, so it inflates
 * nothing. Lookups turn a table and name into an id (first id plus position in the name list),
 * find that id in the map and inflate a fresh copy on each call.
 */
#include "assets/asset_store.h"

#include <fmt/format.h>
#include <zlib.h>

#include "assets/embedded_store.h"

namespace bs {

namespace {

struct Cursor {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;

  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    // Comparing with the bytes left, not adding n to pos, keeps a huge length from overflowing.
    // pos never passes the end, so the subtraction cannot wrap.
    if (n > bytes.size() - pos) return false;
    out = bytes.subspan(pos, n);
    pos += n;
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::span<const std::uint8_t> b;
    if (!take(4, b)) return false;
    // Bytes promote to int, so the top one is widened to unsigned before it is shifted into the
    // sign bit.
    v = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
    return true;
  }
  bool u16(std::uint16_t& v) {
    std::span<const std::uint8_t> b;
    if (!take(2, b)) return false;
    v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    return true;
  }
};

// The table and position of an id, or nothing when no table holds it.
std::optional<std::pair<AssetTable, std::size_t>> locate_id(std::uint32_t id) {
  for (const AssetTable table : kAllAssetTables) {
    const std::uint32_t first = asset_table_first_id(table);
    // The first test keeps the unsigned subtraction from wrapping. Id 4060 gives Hud position 60;
    // 2024 is one past the 24 FiveSeven names and belongs to no table.
    if (id >= first && id - first < asset_table_names(table).size()) return std::pair{table, id - first};
  }
  return std::nullopt;
}

}  // namespace

std::expected<AssetStore, std::string> AssetStore::open(std::span<const std::uint8_t> bytes) {
  Cursor in{bytes};
  std::span<const std::uint8_t> magic;
  std::uint32_t version = 0, count = 0;
  if (!in.take(4, magic) || std::string_view(reinterpret_cast<const char*>(magic.data()), 4) != "BSAS" ||
      !in.u32(version) || version != 1 || !in.u32(count)) {
    return std::unexpected(std::string("The asset store is damaged: no store header."));
  }
  AssetStore store;
  // Nothing is reserved from count, so an inflated count just ends at the first record that cannot
  // be read.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t id = 0, plain = 0, stored_size = 0;
    std::uint16_t name_size = 0;
    std::span<const std::uint8_t> name, stored;
    if (!in.u32(id) || !in.u16(name_size) || !in.take(name_size, name) || !in.u32(plain) || !in.u32(stored_size) ||
        !in.take(stored_size, stored)) {
      return std::unexpected(fmt::format("The asset store is damaged: entry {} is cut short.", i));
    }
    const std::string text(name.begin(), name.end());
    const auto place = locate_id(id);
    if (!place || asset_table_names(place->first)[place->second] != text) {
      return std::unexpected(fmt::format("The asset store is damaged: entry {} ({}) is not in its tables.", id, text));
    }
    // The map holds one entry per id: a repeated id replaces the earlier one.
    store.entries_[id] = Stored{text, plain, stored};
  }
  return store;
}

std::expected<AssetStore, std::string> AssetStore::built_in() { return open(embedded_asset_store()); }

AssetHandle AssetStore::inflate(const Stored& entry) const {
  auto plain = std::make_shared<std::vector<std::uint8_t>>(entry.plain_size);
  uLongf size = entry.plain_size;
  const int rc = uncompress(plain->data(), &size, entry.stored.data(), static_cast<uLong>(entry.stored.size()));
  // A stream that unpacks to fewer bytes than the record states is refused too, so a handle that
  // is not null holds exactly plain_size bytes.
  if (rc != Z_OK || size != entry.plain_size) return nullptr;
  return plain;
}

std::optional<AssetHandle> AssetStore::find_asset(AssetTable table, std::string_view name) const {
  const auto& names = asset_table_names(table);
  const std::uint32_t first = asset_table_first_id(table);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != name) continue;
    const auto it = entries_.find(first + static_cast<std::uint32_t>(i));
    if (it == entries_.end()) return std::nullopt;
    AssetHandle payload = inflate(it->second);
    // A payload that fails to unpack looks the same to the caller as an absent one, so a returned
    // optional never wraps a null handle.
    if (!payload) return std::nullopt;
    return payload;
  }
  return std::nullopt;
}

bool AssetStore::holds(AssetTable table, std::string_view name) const {
  const auto& names = asset_table_names(table);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return entries_.contains(asset_table_first_id(table) + static_cast<std::uint32_t>(i));
  }
  return false;
}

bool AssetStore::holds_any(AssetTable table) const {
  const std::uint32_t first = asset_table_first_id(table);
  // The first id at or after the table's start decides. If only 6000 is present, asking for Knife
  // lands on 6000, which is not below 5210, so the answer is false.
  const auto it = entries_.lower_bound(first);
  return it != entries_.end() && it->first < first + static_cast<std::uint32_t>(asset_table_names(table).size());
}

AssetSet AssetStore::read_table(AssetTable table) const {
  auto items = std::make_shared<std::vector<AssetItem>>();
  const std::uint32_t first = asset_table_first_id(table);
  const std::uint32_t end = first + static_cast<std::uint32_t>(asset_table_names(table).size());
  for (auto it = entries_.lower_bound(first); it != entries_.end() && it->first < end; ++it) {
    // Entries that do not unpack are left out, so the set can be smaller than the number of ids
    // present.
    if (AssetHandle payload = inflate(it->second)) items->push_back({it->second.name, std::move(payload)});
  }
  return items;
}

}  // namespace bs
