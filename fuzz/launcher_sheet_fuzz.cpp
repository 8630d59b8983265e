// Arbitrary bytes as a packed launcher sheet: the read either fails with its one text or returns
// a sheet whose levels hold exactly the DXT1 bytes of their sizes and account for every byte.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "neuwaffen/launcher_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto sheet = bs::read_launcher_sheet(std::span<const std::uint8_t>(data, size));
  if (!sheet) {
    if (sheet.error() != bs::kLauncherSheetDamaged) std::abort();
    return 0;
  }
  if (!std::has_single_bit(sheet->width) || sheet->width > 4096) std::abort();
  if (!std::has_single_bit(sheet->height) || sheet->height > 4096) std::abort();
  if (sheet->mips.empty() || sheet->mips.size() > 16) std::abort();
  if (sheet->mips[0].usize != sheet->width || sheet->mips[0].vsize != sheet->height) std::abort();
  std::size_t held = 20;
  for (const bs::TextureMip& mip : sheet->mips) {
    const std::uint64_t blocks_w = (std::max<std::uint64_t>(mip.usize, 1) + 3) / 4;
    const std::uint64_t blocks_h = (std::max<std::uint64_t>(mip.vsize, 1) + 3) / 4;
    if (mip.data.size() != 8 * blocks_w * blocks_h || mip.jump_mark != 0) std::abort();
    held += 12 + mip.data.size();
  }
  if (held != size) std::abort();
  return 0;
}
