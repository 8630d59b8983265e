/*
 * Finds a block's two end colours by trying every pairing of two short candidate lists, in scalar
 * code. dxt1_candidates_around turns each end of the colour line into up to 16 nearby 5:6:5
 * values, choose_dxt1_pair builds the four-colour palette of each low and high pairing and keeps
 * the one with the least summed error, and dxt1_indices maps the texels onto a palette. Ties go to
 * the earliest entry or pair throughout, and the AVX2 search must reproduce that order.
 */
#include "textur/dxt1_pair_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace bs {

int dxt1_palette_error(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue, int limit) {
  int sum = 0;
  for (const auto& t : texels) {
    int least = dxt1_colour_error(t, palette[0], keep_hue);
    for (std::size_t k = 1; k < 4; ++k) least = std::min(least, dxt1_colour_error(t, palette[k], keep_hue));
    sum += least;
    // Errors are never negative, so the sum can only grow. A result at or above `limit` may
    // therefore be partial and means only "not better".
    if (sum >= limit) break;
  }
  return sum;
}

std::uint32_t dxt1_indices(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue) {
  std::uint32_t indices = 0;
  for (std::uint32_t t = 0; t < 16; ++t) {
    std::uint32_t index = 0;
    int least = dxt1_colour_error(texels[t], palette[0], keep_hue);
    for (std::uint32_t k = 1; k < 4; ++k) {
      const int error = dxt1_colour_error(texels[t], palette[k], keep_hue);
      // Strictly less, so equal palette entries keep the lowest index: a black block with four
      // black entries gets all zeros.
      if (error < least) least = error, index = k;
    }
    indices |= index << (2 * t);
  }
  return indices;
}

namespace {

// The list of every combination of the given channel values. Called with constant counts for
// full lists, which nearly every block has, so that the loops unroll.
template <class RedCount, class GreenCount, class BlueCount>
void fill_candidates(Dxt1CandidateList& list, const std::array<int, 2>& reds, const std::array<int, 4>& greens,
                     const std::array<int, 2>& blues, RedCount red_count, GreenCount green_count, BlueCount blue_count) {
  list.red_count = red_count, list.green_count = green_count, list.blue_count = blue_count;
  // Rounds to the nearest 8-bit value: red 16 gives (4080 + 15) / 31 = 132.
  for (std::size_t r = 0; r < red_count; ++r) list.red[r] = (reds[r] * 255 + 15) / 31;
  for (std::size_t g = 0; g < green_count; ++g) list.green[g] = (greens[g] * 255 + 31) / 63;
  for (std::size_t b = 0; b < blue_count; ++b) list.blue[b] = (blues[b] * 255 + 15) / 31;
  list.size = 0;
  // Item (r, g, b) lands at (r · green_count + g) · blue_count + b, a place the AVX2 search
  // computes directly, so the nesting must stay.
  for (std::size_t r = 0; r < red_count; ++r)
    for (std::size_t g = 0; g < green_count; ++g)
      for (std::size_t b = 0; b < blue_count; ++b)
        list.items[list.size++] = {pack_565(reds[r], greens[g], blues[b]),
                                   {list.red[r], list.green[g], list.blue[b]},
                                   static_cast<std::uint8_t>(r),
                                   static_cast<std::uint8_t>(g),
                                   static_cast<std::uint8_t>(b)};
}

}  // namespace

Dxt1CandidateList dxt1_candidates_around(float red, float green, float blue) {
  const int r0 = static_cast<int>(std::floor(red * 31.0f / 255.0f));
  const int g0 = static_cast<int>(std::floor(green * 63.0f / 255.0f));
  const int b0 = static_cast<int>(std::floor(blue * 31.0f / 255.0f));
  std::array<int, 2> reds{}, blues{};
  std::array<int, 4> greens{};
  std::size_t red_count = 0, green_count = 0, blue_count = 0;
  // Only the top is clamped, so red and blue must not be negative. White gives r0 = 31, g0 = 63,
  // b0 = 31 and just two candidates, greens 62 and 63.
  for (int r = r0; r <= std::min(r0 + 1, 31); ++r) reds[red_count++] = r;
  for (int g = std::max(g0 - 1, 0); g <= std::min(g0 + 2, 63); ++g) greens[green_count++] = g;
  for (int b = b0; b <= std::min(b0 + 1, 31); ++b) blues[blue_count++] = b;

  Dxt1CandidateList list;
  if (red_count == 2 && green_count == 4 && blue_count == 2)
    fill_candidates(list, reds, greens, blues, std::integral_constant<std::size_t, 2>{},
                    std::integral_constant<std::size_t, 4>{}, std::integral_constant<std::size_t, 2>{});
  else
    fill_candidates(list, reds, greens, blues, red_count, green_count, blue_count);
  return list;
}

Dxt1Pair choose_dxt1_pair(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high,
                          bool keep_hue) {
  int best = std::numeric_limits<int>::max();
  Dxt1Pair chosen;
  for (std::size_t i = 0; i < low.size; ++i)
    for (std::size_t j = 0; j < high.size; ++j) {
      const DxtPalette palette = four_colour_palette(low.items[i].colour, high.items[j].colour);
      // Passing `best` as the limit abandons a losing pair early; its partial sum still fails the
      // test below.
      const int error = dxt1_palette_error(texels, palette, keep_hue, best);
      if (error < best) best = error, chosen = {i, j};
    }
  return chosen;
}

}  // namespace bs
