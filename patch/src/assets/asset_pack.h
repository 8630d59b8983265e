#pragma once
// The asset store's file form, written by the asset packer at build time and read by the
// program. Payloads are stored zlib-compressed; that is all the "enciphering" the store has:
// there is no key, the payloads are the program's own data.
//
//   "BSAS", u32 version (1), u32 entry count, then per entry:
//   u32 id, u16 name length, name bytes, u32 plain size, u32 stored size, stored bytes
// All integers little-endian. This file needs only the standard library and zlib.

#include <cstdint>
#include <string>
#include <vector>

namespace bs {

struct PackedAsset {
  std::uint32_t id = 0;
  std::string name;
  std::vector<std::uint8_t> payload;  // plain bytes
};

// The store's bytes for the entries, in the order given.
std::vector<std::uint8_t> pack_asset_store(const std::vector<PackedAsset>& entries);

}  // namespace bs
