// Arbitrary bytes as the high-detail pistol data: the read either fails with its one text or
// returns data that keeps every promise of the format and accounts for every byte it was given.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "neuwaffen/pistol_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto pistol = bs::read_pistol_data(std::span<const std::uint8_t>(data, size));
  if (!pistol) {
    if (pistol.error() != bs::kPistolDataDamaged) std::abort();
    return 0;
  }
  if (!std::has_single_bit(pistol->sheet_size) || pistol->sheet_size < 256 || pistol->sheet_size > 4096) std::abort();
  if (!(pistol->scale > 0) || !std::isfinite(pistol->scale)) std::abort();
  std::size_t held = 16;
  for (const auto& part : pistol->parts) {
    for (const bs::PartTriangle& t : part) {
      if (t.kind >= 21) std::abort();
    }
    held += 4 + 101 * part.size();
  }
  if (held != size) std::abort();
  return 0;
}
