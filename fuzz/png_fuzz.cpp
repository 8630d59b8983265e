// Arbitrary bytes into the PNG reader: every input must give a picture or an error text, never
// a crash, a hang or a huge allocation. A picture that reads must hold width x height x 4 bytes,
// and writing it and reading that back must give the same picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "bild/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = bs::decode_png(std::span<const std::uint8_t>(data, size));
  if (!image) return 0;
  if (image->pixels.size() != std::uint64_t{image->width} * image->height * 4) std::abort();
  auto encoded = bs::encode_png(*image);
  if (!encoded) std::abort();
  auto again = bs::decode_png(*encoded);
  if (!again || !(*again == *image)) std::abort();
  return 0;
}
