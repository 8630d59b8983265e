#pragma once
// The HUD sheets that may be replaced, with the size each new picture must have, and the binary
// layouts that announce the sheets' sizes. Built-in data.

#include <array>
#include <cstdint>
#include <string_view>

namespace bs {

struct HudSheet {
  std::string_view name;  // pictures "hud/<name>[.modern|.weich].png"; entry "...\Textures\HUD\<name>.dds"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool soft_variant = false;  // a soft picture "hud/<name>.weich.png" may be chosen
  bool mip_chain = false;     // levels down to a side of 4 instead of a single one
};

namespace hud {

// In the order in which sheets are built, reported and returned.
extern const std::array<HudSheet, 66> VERBESSERT;

// The layouts patched to the new sizes, in this order.
extern const std::array<std::string_view, 12> LAYOUTS;

}  // namespace hud
}  // namespace bs
