#pragma once
// The bytes of the asset store that the build packed and linked into the program.

#include <cstdint>
#include <span>

namespace bs {

std::span<const std::uint8_t> embedded_asset_store();

}  // namespace bs
