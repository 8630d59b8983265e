// Arbitrary bytes as a skin block: it reads or fails with one of its three texts, never reads
// outside the bytes, and never allocates for counts that the bytes cannot hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dasam/hautblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto block = bs::read_hautblock(std::span<const std::uint8_t>(data, size));
  if (!block) {
    const std::string& text = block.error();
    if (text != "kein Hautblock" && text != "Hautblock zu kurz" && text != "Dreiecksliste zu kurz") std::abort();
    return 0;
  }
  if (8 + 36 * block->points.size() + 4 + 8 * block->triangles.size() > size) std::abort();
  return 0;
}
