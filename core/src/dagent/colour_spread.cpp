/*
 * Fills the colour of transparent pixels from their opaque neighbours, ring by ring outwards.
 * alpha_mask decides which pixels count as covered at the start; spread_colours then computes a
 * whole ring before writing it, and builds the next ring from the pixels just written.
 */
#include "dagent/colour_spread.h"

#include <array>
#include <cstddef>

namespace bs {
namespace {

// An alpha of 15 still counts as uncovered, 16 as covered.
constexpr std::uint8_t kCoverageAlpha = 15;

struct Noted {
  std::size_t pixel;
  std::array<std::uint8_t, 3> rgb;
};

}  // namespace

std::vector<std::uint8_t> alpha_mask(std::span<const std::uint8_t> pixels) {
  std::vector<std::uint8_t> mask(pixels.size() / 4);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = pixels[4 * i + 3] > kCoverageAlpha ? 1 : 0;
  return mask;
}

void spread_colours(RgbaImage& image) {
  const std::size_t width = image.width;
  const std::size_t height = image.height;
  const std::size_t count = width * height;
  // Leaves the picture alone if it has fewer bytes than its size calls for, since the loops index
  // by width and height.
  if (count == 0 || image.pixels.size() < count * 4) return;
  std::vector<std::uint8_t> covered = alpha_mask(image.pixels);

  // The pixels a pass visits: uncovered pixels next to a covered one, each listed once. `listed`
  // holds the pass number for which a pixel was last listed, so a list needs no clearing.
  std::vector<std::size_t> frontier;
  std::vector<std::uint32_t> listed(count, 0);
  // Starts at 1 because 0 in `listed` means never listed.
  std::uint32_t pass = 1;
  auto list_neighbours_of = [&](std::size_t i, std::vector<std::size_t>& into) {
    const std::size_t x = i % width;
    const std::size_t y = i / width;
    auto take = [&](std::size_t n) {
      if (!covered[n] && listed[n] != pass) {
        listed[n] = pass;
        into.push_back(n);
      }
    };
    // The edge tests keep a row's first pixel from taking the last pixel of the row above as its
    // left neighbour.
    if (x > 0) take(i - 1);
    if (x + 1 < width) take(i + 1);
    if (y > 0) take(i - width);
    if (y + 1 < height) take(i + width);
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (covered[i]) list_neighbours_of(i, frontier);
  }

  std::vector<Noted> noted;
  std::vector<std::size_t> next;
  while (!frontier.empty()) {
    noted.clear();
    for (const std::size_t i : frontier) {
      const std::size_t x = i % width;
      const std::size_t y = i / width;
      std::array<unsigned, 3> sum{};
      unsigned n = 0;
      auto add = [&](std::size_t j) {
        if (!covered[j]) return;
        for (std::size_t c = 0; c < 3; ++c) sum[c] += image.pixels[4 * j + c];
        ++n;
      };
      if (x > 0) add(i - 1);
      if (x + 1 < width) add(i + 1);
      if (y > 0) add(i - width);
      if (y + 1 < height) add(i + width);
      if (n == 0) continue;
      // Red values of 100 and 201 from two covered neighbours give 301 / 2 = 150.
      noted.push_back({i, {static_cast<std::uint8_t>(sum[0] / n), static_cast<std::uint8_t>(sum[1] / n),
                           static_cast<std::uint8_t>(sum[2] / n)}});
    }
    // Writing waits until the whole ring is computed; otherwise the result would depend on the
    // order of visits.
    for (const Noted& p : noted) {
      for (std::size_t c = 0; c < 3; ++c) image.pixels[4 * p.pixel + c] = p.rgb[c];
      covered[p.pixel] = 1;
    }
    ++pass;
    next.clear();
    // Other uncovered pixels have no covered neighbour yet, so looking around the new ones is
    // enough. The loop ends once no uncovered pixel borders them.
    for (const Noted& p : noted) list_neighbours_of(p.pixel, next);
    frontier.swap(next);
  }
}

}  // namespace bs
