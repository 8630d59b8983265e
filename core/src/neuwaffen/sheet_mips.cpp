#include <algorithm>

#include "bild/image_filters.h"
#include "neuwaffen/sheet_packing.h"
#include "textur/dxt1_colour_true.h"

namespace bs {

std::vector<TextureMip> build_sheet_mips(const RgbaImage& image, bool normal_map, std::uint32_t stop_size) {
  // A halved side of 1 stays 1, so a stop size of 0 would never end the chain.
  const std::uint32_t stop = std::max(stop_size, 1u);
  std::vector<TextureMip> mips;
  RgbaImage level = image;
  for (;;) {
    if (normal_map) renormalise_normal_map(level);
    // One thread per level: the sheet jobs already keep every core busy.
    mips.push_back({compress_dxt1(level, !normal_map, 1), level.width, level.height, 0});
    if (level.width <= stop || level.height <= stop) return mips;
    level = halve_image(level);
  }
}

PackedSheet pack_sheet_job(const RgbaImage& image, bool normal_map, std::uint32_t stop_size) {
  return {image.width, image.height, build_sheet_mips(image, normal_map, stop_size)};
}

}  // namespace bs
