// Arbitrary bytes as the high-detail rifle data: the read either fails with its one text or
// returns data that keeps every promise of the format and accounts for every byte it was given.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "neuwaffen/hd_rifle_data.h"

namespace {

// Aborts rather than asserts, so the checks still hold in a build with NDEBUG, and libFuzzer
// records the input as a crash.
void require(bool holds) {
  if (!holds) std::abort();
}

bool finite_corners(const bs::PartTriangle& t) {
  for (const bs::Vec3& p : t.position)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

// Checks one picture and returns the bytes it takes up in the input: 4 besides the pixels, so 2 x
// 3 at 3 bytes per pixel gives 4 + 18 = 22.
std::size_t picture_bytes(std::uint32_t width, std::uint32_t height, std::size_t pixels, std::size_t per_pixel) {
  require(width >= 1 && width <= 4096 && height >= 1 && height <= 4096);
  require(pixels == std::size_t{width} * height * per_pixel);
  return 4 + pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto rifle = bs::read_hd_rifle_data(std::span<const std::uint8_t>(data, size));
  if (!rifle) {
    require(rifle.error() == bs::kRifleDataDamaged);
    return 0;
  }
  require(rifle->finish < 5);
  // Starts at 57, the part whose length does not depend on any count; 48 of it is six entries of 8
  // bytes.
  std::size_t held = 8 + 1 + 6 * 8;
  for (const bs::RifleSheetEntry& sheet : rifle->sheets) {
    require(std::has_single_bit(sheet.size) && sheet.size >= 256 && sheet.size <= 4096);
    // The comparison is false for NaN too; isfinite is needed to rule out infinity.
    require(std::isfinite(sheet.scale) && sheet.scale > 0);
  }
  for (const bs::RiflePart& part : rifle->parts) {
    require(part.sheet < 6 && part.details.size() == part.triangles.size());
    for (const bs::PartTriangle& t : part.triangles) require(t.kind < 21 && finite_corners(t));
    for (const bs::RifleTriangleDetail& d : part.details) require(d.image_set < 5 || d.image_set == 255);
    // Each triangle and its detail together take 73 bytes, so a part of 10 triangles adds 736.
    held += 6 + 73 * part.triangles.size();
  }
  for (const auto* list : {&rifle->glass, &rifle->glow}) {
    for (const bs::PartTriangle& t : *list) require(t.kind == 10 && t.group == 0 && finite_corners(t));
    held += 4 + 96 * list->size();
  }
  held += 1;
  for (const bs::RifleImageSet& set : rifle->image_sets)
    for (const bs::RgbImage* p : {&set.colour, &set.normal, &set.specular})
      held += picture_bytes(p->width, p->height, p->pixels.size(), 3);
  for (const bs::RgbaImage* p : {&rifle->reflex_colour, &rifle->reflex_normal})
    held += picture_bytes(p->width, p->height, p->pixels.size(), 4);
  // Equality rather than an upper bound: a reader that ignores even one trailing byte fails here.
  require(held == size);
  return 0;
}
