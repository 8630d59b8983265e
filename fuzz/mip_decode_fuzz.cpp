// Arbitrary bytes as one mip level: the first four bytes choose the format, the size (up to
// 64 × 64) and the palette's length, the rest is the level's data. A level of a decoded format
// must give a picture of its size; that picture must encode in every written format and decode
// again to its size (exactly, for RGBA8), and the colour-true compressor must give one block per
// 4 × 4 pixels.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "textur/dxt1_colour_true.h"
#include "textur/mip_decode.h"
#include "textur/mip_encode.h"

namespace {

bool decoded_format(bs::TextureFormatTag tag) {
  using T = bs::TextureFormatTag;
  return tag == T::P8 || tag == T::DXT1 || tag == T::DXT3 || tag == T::DXT5 || tag == T::RGB8 || tag == T::RGBA8 ||
         tag == T::L8 || tag == T::V8U8;
}

bs::RgbaImage decode_or_abort(const bs::TextureRecord& record, const bs::PaletteRecord* palette) {
  auto image = bs::decode_texture_level(record, 0, palette);
  const bs::TextureMip& mip = record.mips[0];
  if (!image || image->width != std::max<std::uint32_t>(mip.usize, 1) ||
      image->height != std::max<std::uint32_t>(mip.vsize, 1) ||
      image->pixels.size() != std::size_t{image->width} * image->height * 4)
    std::abort();
  return *image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  bs::TextureRecord record;
  record.format = bs::TextureFormat::from_byte(static_cast<std::uint8_t>(data[0] % 14));
  record.mips.push_back({std::vector<std::uint8_t>(data + 4, data + size), data[1] % 65u, data[2] % 65u, 0});
  bs::PaletteRecord palette;
  for (std::uint8_t i = 0; i < data[3]; ++i) palette.colours.push_back({i, static_cast<std::uint8_t>(255 - i), 7, 255});
  if (!decoded_format(record.format.tag)) {
    if (bs::decode_texture_level(record, 0, &palette)) std::abort();
    return 0;
  }
  const bs::RgbaImage image = decode_or_abort(record, &palette);

  using T = bs::TextureFormatTag;
  for (const T format : {T::DXT1, T::DXT3, T::DXT5, T::RGBA8, T::L8}) {
    bs::TextureRecord again;
    again.format = bs::TextureFormat::of(format);
    again.mips.push_back({bs::encode_texture_level(image, again.format).value(), image.width, image.height, 0});
    const bs::RgbaImage decoded = decode_or_abort(again, nullptr);
    if (format == T::RGBA8 && !(decoded == image)) std::abort();
  }
  const std::vector<std::uint8_t> colour_true = bs::compress_dxt1(image, (data[3] & 1) != 0);
  if (colour_true.size() != std::size_t{(image.width + 3) / 4} * ((image.height + 3) / 4) * 8) std::abort();
  return 0;
}
