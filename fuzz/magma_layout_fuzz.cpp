// Arbitrary bytes into the Magma layout reader; what reads is patched to other sheet sizes, which
// must change nothing but the size fields, and read back with the new sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "hud/magma_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto sheets = bs::read_magma_layout(bytes);
  if (!sheets) return 0;
  // Every sheet gets a replacement of its own name and a new size (an empty name matches every
  // entry, so only the first replacement counts for each layout sheet, as in the installer).
  std::vector<bs::SheetSize> sizes;
  for (const bs::MagmaSheet& s : *sheets) {
    sizes.push_back({"Textures\\HUD\\" + s.name, static_cast<std::uint32_t>(s.width ^ 1u), s.height});
  }
  std::vector<std::uint8_t> patched(bytes.begin(), bytes.end());
  auto lines = bs::patch_layout_sheet_sizes(patched, sizes);
  if (!lines) std::abort();
  auto again = bs::read_magma_layout(patched);
  if (!again || again->size() != sheets->size()) std::abort();
  std::vector<bool> size_byte(size, false);
  for (const bs::MagmaSheet& s : *again) {
    for (std::size_t i = 0; i < 4; ++i) size_byte[s.size_offset + i] = true;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (!size_byte[i] && patched[i] != bytes[i]) std::abort();
  }
  return 0;
}
