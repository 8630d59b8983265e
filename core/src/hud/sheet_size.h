#pragma once
// A replaced sheet as the layout patchers see it.

#include <cstdint>
#include <string>

namespace bs {

// A replaced HUD sheet: its container entry name and its new size in pixels.
struct SheetSize {
  std::string entry;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const SheetSize&, const SheetSize&) = default;
};

}  // namespace bs
