#pragma once
// The asset store built into the program: named payloads (models, part data, pictures) in eight
// tables. Entries whose payload this build does not have are simply absent; callers meet that as
// an absent handle or a smaller (possibly empty) set. Payloads are shared by reference counting,
// so the content build's passes read the same sets without copying them.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_tables.h"
#include "bausatz/build_context.h"  // AssetHandle, AssetItem, AssetSet

namespace bs {

class AssetStore {
 public:
  // Reads the store's index from its bytes, which must outlive the store. Every entry must carry
  // the id and name that the tables give it.
  static std::expected<AssetStore, std::string> open(std::span<const std::uint8_t> bytes);

  // The store linked into this program.
  static std::expected<AssetStore, std::string> built_in();

  // The payload of the entry with exactly this name, or nothing when the table has no such
  // entry or this build lacks its payload.
  std::optional<AssetHandle> find_asset(AssetTable table, std::string_view name) const;

  // Every present entry of a table, in id order (an asset set).
  AssetSet read_table(AssetTable table) const;

  // Whether the store carries the entry with exactly this name, or any entry of the table,
  // without unpacking a payload.
  bool holds(AssetTable table, std::string_view name) const;
  bool holds_any(AssetTable table) const;

  std::size_t size() const { return entries_.size(); }

 private:
  struct Stored {
    std::string name;
    std::uint32_t plain_size = 0;
    std::span<const std::uint8_t> stored;
  };
  AssetHandle inflate(const Stored& entry) const;

  std::map<std::uint32_t, Stored> entries_;  // by id
};

}  // namespace bs
