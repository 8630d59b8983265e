#include <algorithm>

#include "bild/image_filters.h"
#include "neuwaffen/sheet_packing.h"
#include "textur/dxt1_colour_true.h"

namespace bs {

std::vector<TextureMip> build_sheet_mips(const RgbaImage& image, bool normal_map, std::uint32_t stop_size,
                                         unsigned threads) {
  // A halved side of 1 stays 1, so a stop size of 0 would never end the chain.
  const std::uint32_t stop = std::max(stop_size, 1u);
  std::vector<TextureMip> mips;
  // A colour sheet's top level is compressed and halved straight from the picture; only a normal
  // map, renormalised in place, needs a copy of its own.
  RgbaImage owned = normal_map ? image : RgbaImage{};
  const RgbaImage* level = normal_map ? &owned : &image;
  for (;;) {
    if (normal_map) renormalise_normal_map(owned);
    mips.push_back({compress_dxt1(*level, !normal_map, threads), level->width, level->height, 0});
    if (level->width <= stop || level->height <= stop) return mips;
    owned = halve_image(*level);
    level = &owned;
  }
}

PackedSheet pack_sheet_job(const RgbaImage& image, bool normal_map, std::uint32_t stop_size, unsigned threads) {
  return {image.width, image.height, build_sheet_mips(image, normal_map, stop_size, threads)};
}

}  // namespace bs
