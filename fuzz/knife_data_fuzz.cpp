// Arbitrary bytes as the high-detail knife data: the read either fails with its one text or
// returns data that keeps every promise of the format and accounts for every byte it was given.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "neuwaffen/knife_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto knife = bs::read_knife_data(std::span<const std::uint8_t>(data, size));
  if (!knife) {
    if (knife.error() != bs::kKnifeDataDamaged) std::abort();
    return 0;
  }
  if (!std::has_single_bit(knife->sheet_size) || knife->sheet_size < 256 || knife->sheet_size > 4096) std::abort();
  if (!(knife->scale > 0) || !std::isfinite(knife->scale)) std::abort();
  for (const bs::PartTriangle& t : knife->triangles) {
    // Only the kinds that the five stored indices map to.
    if (t.kind != 12 && t.kind != 17 && t.kind != 19 && t.kind != 0 && t.kind != 20) std::abort();
  }
  if (20 + 101 * knife->triangles.size() != size) std::abort();
  return 0;
}
