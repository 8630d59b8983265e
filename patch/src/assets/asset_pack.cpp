/*
 * Serialises a list of assets into one byte buffer: a fixed header, then one record after another,
 * each holding its payload as its own zlib stream. The small writers append to the same growing
 * vector, so the order of the calls is the file layout. Ids and names are written as given;
 * AssetStore::open is what compares them with the tables.
 */
#include "assets/asset_pack.h"

#include <zlib.h>

#include <stdexcept>

namespace bs {

namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::vector<std::uint8_t> deflate_bytes(const std::vector<std::uint8_t>& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> out(size);
  // The size goes in as the buffer's capacity and comes back as the length written, hence the
  // resize below.
  if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress an asset");
  }
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::uint8_t> pack_asset_store(const std::vector<PackedAsset>& entries) {
  std::vector<std::uint8_t> out = {'B', 'S', 'A', 'S'};
  put_u32(out, 1);
  put_u32(out, static_cast<std::uint32_t>(entries.size()));
  for (const PackedAsset& entry : entries) {
    const std::vector<std::uint8_t> stored = deflate_bytes(entry.payload);
    put_u32(out, entry.id);
    put_u16(out, static_cast<std::uint16_t>(entry.name.size()));
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    put_u32(out, static_cast<std::uint32_t>(entry.payload.size()));
    put_u32(out, static_cast<std::uint32_t>(stored.size()));
    out.insert(out.end(), stored.begin(), stored.end());
  }
  return out;
}

}  // namespace bs
