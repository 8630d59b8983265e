#include "assets/embedded_store.h"

// Start and end of the packed store, placed by the assembler file the build generates.
extern "C" const std::uint8_t bs_asset_store_begin[];
extern "C" const std::uint8_t bs_asset_store_end[];

namespace bs {

std::span<const std::uint8_t> embedded_asset_store() {
  return {bs_asset_store_begin, static_cast<std::size_t>(bs_asset_store_end - bs_asset_store_begin)};
}

}  // namespace bs
