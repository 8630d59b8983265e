// Arbitrary bytes into the DDS reader; what reads is written again, fresh and over the input as
// template, and must read back to the same texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dds/dds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto texture = bs::read_dds(bytes);
  if (!texture) return 0;
  auto fresh = bs::write_dds(*texture);
  if (!fresh) std::abort();
  auto again = bs::read_dds(*fresh);
  if (!again || !(*again == *texture)) std::abort();
  auto from_template = bs::write_dds_from_template(*texture, bytes);
  if (!from_template) std::abort();
  auto kept = bs::read_dds(*from_template);
  if (!kept || kept->mips != texture->mips) std::abort();
  return 0;
}
