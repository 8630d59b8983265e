#pragma once
// The pair search of the colour-true DXT1 compressor: of the candidate 5:6:5 values around the
// two ends of a block's colour line, the pair whose four-colour palette gives the least summed
// error, the earliest pair (low candidates outer, high candidates inner) on ties. A plain
// version, and one for processors with AVX2 that finds the same pair for every block; the
// compressor takes the AVX2 one where the processor has it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "textur/dxt_block.h"

namespace bs {

struct Dxt1Candidate {
  std::uint16_t word;
  Rgb colour;  // expanded to 8 bits per channel
  // The candidate's place among the list's red, green and blue values.
  std::uint8_t red_at, green_at, blue_at;
};

// Every combination of up to 2 red, 4 green and 2 blue values (expanded to 8 bits), red
// outermost and blue innermost, each ascending.
struct Dxt1CandidateList {
  std::array<Dxt1Candidate, 16> items;
  std::size_t size = 0;
  std::array<int, 2> red{};
  std::array<int, 4> green{};
  std::array<int, 2> blue{};
  std::size_t red_count = 0, green_count = 0, blue_count = 0;
};

// The candidates around one end of a block's colour line (channels 0..255): red r0 and r0 + 1,
// green g0 − 1 to g0 + 2, blue b0 and b0 + 1, each kept inside its range, where
// r0 = floor(red · 31 / 255), g0 = floor(green · 63 / 255), b0 = floor(blue · 31 / 255).
Dxt1CandidateList dxt1_candidates_around(float red, float green, float blue);

// Indices of the chosen pair in the low and the high list.
struct Dxt1Pair {
  std::size_t low = 0;
  std::size_t high = 0;

  friend bool operator==(const Dxt1Pair&, const Dxt1Pair&) = default;
};

// The error between a texel and a palette colour: dR² + dG² + dB², with `keep_hue` plus
// 3 · ((dB − dG)² + (dR − dG)²).
inline int dxt1_colour_error(const std::array<std::uint8_t, 4>& texel, const Rgb& colour, bool keep_hue) {
  const int dr = texel[0] - colour[0], dg = texel[1] - colour[1], db = texel[2] - colour[2];
  const int plain = dr * dr + dg * dg + db * db;
  if (!keep_hue) return plain;
  return 3 * ((db - dg) * (db - dg) + (dr - dg) * (dr - dg)) + plain;
}

// The summed least error of the texels against the palette, stopped once it reaches `limit`.
int dxt1_palette_error(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue, int limit);

Dxt1Pair choose_dxt1_pair(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high,
                          bool keep_hue);

// The 2-bit palette index of every texel (texel t in bits 2t and 2t + 1): the entry with the
// least error, the earliest on ties.
std::uint32_t dxt1_indices(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue);

// Whether this processor runs choose_dxt1_pair_avx2.
bool dxt1_pair_search_has_avx2();

// The same pair as choose_dxt1_pair; only to be called where dxt1_pair_search_has_avx2().
Dxt1Pair choose_dxt1_pair_avx2(const BlockTexels& texels, const Dxt1CandidateList& low,
                               const Dxt1CandidateList& high, bool keep_hue);

// The same indices as dxt1_indices; only to be called where dxt1_pair_search_has_avx2().
std::uint32_t dxt1_indices_avx2(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue);

}  // namespace bs
