// Arbitrary bytes into the delta routine. The first byte says how many of the following bytes
// are the original; the rest is the delta. Whatever the delta claims, the result must have
// exactly its stored length, and a failure must be a message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "stages/prebuilt_delta.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t original_size = std::min<std::size_t>(data[0], size - 1);
  const std::span<const std::uint8_t> original(data + 1, original_size);
  const std::span<const std::uint8_t> delta(data + 1 + original_size, size - 1 - original_size);
  auto result = bs::apply_prebuilt_delta(original, delta);
  if (!result) {
    if (result.error().empty()) std::abort();
    return 0;
  }
  const std::uint32_t stored = static_cast<std::uint32_t>(delta[8]) | static_cast<std::uint32_t>(delta[9]) << 8 |
                               static_cast<std::uint32_t>(delta[10]) << 16 |
                               static_cast<std::uint32_t>(delta[11]) << 24;
  if (result->size() != stored) std::abort();
  return 0;
}
