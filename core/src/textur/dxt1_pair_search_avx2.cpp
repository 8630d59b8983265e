// The pair search with the 16 texels of a block in the 16 lanes of one AVX2 register. Errors
// are summed as unsigned 16-bit values that saturate at 65535: a pair none of whose texels
// reaches 65535 has its exact sum, and a pair with a saturated texel whose sum could still win
// is measured again exactly. So the chosen pair is the plain search's, for every block.
//
// Every error splits into a red-green part, dR² + dG² (+ 3 (dR − dG)² with the keep-hue
// measure), and a blue part, dB² (+ 3 (dB − dG)²). The palette entries 2 and 3 of a pair
// depend, channel by channel, only on that channel's values at both ends, so their parts come
// from tables per red-green and blue-green combination, built once per block. The same parts
// give each pair a lower bound: the least red-green part plus the least blue part, texel by
// texel. Pairs whose bound cannot beat the best pair so far are never measured, and the pair
// with the least bound is measured first.
#include "textur/dxt1_pair_search.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace bs {
namespace {

#define BS_AVX2 __attribute__((target("avx2")))

using Lanes = __m256i;

BS_AVX2 Lanes squared(Lanes d) { return _mm256_mullo_epi16(d, d); }
BS_AVX2 Lanes add(Lanes a, Lanes b) { return _mm256_adds_epu16(a, b); }
BS_AVX2 Lanes least(Lanes a, Lanes b) { return _mm256_min_epu16(a, b); }

// 3 · min(|a − b|, 255)²: a difference beyond 255 saturates the sum anyway (256² alone exceeds it).
BS_AVX2 Lanes hue_term(Lanes a, Lanes b) {
  const Lanes x = least(_mm256_abs_epi16(_mm256_sub_epi16(a, b)), _mm256_set1_epi16(255));
  const Lanes x2 = squared(x);
  return add(add(x2, x2), x2);
}

BS_AVX2 Lanes offsets(Lanes samples, int value) {
  return _mm256_sub_epi16(samples, _mm256_set1_epi16(static_cast<short>(value)));
}

// The two parts of the error of every texel against a colour, from the texels' offsets.
BS_AVX2 Lanes red_green_part(Lanes dr, Lanes dg, bool keep_hue) {
  const Lanes plain = add(squared(dr), squared(dg));
  return keep_hue ? add(plain, hue_term(dr, dg)) : plain;
}
BS_AVX2 Lanes blue_part(Lanes db, Lanes dg, bool keep_hue) {
  return keep_hue ? add(squared(db), hue_term(db, dg)) : squared(db);
}

// Sums the 16 lanes of each of eight vectors into lanes 0 to 7: biased to signed, pairs added
// by madd, then horizontal adds.
BS_AVX2 Lanes sum_eight(const Lanes* m) {
  const Lanes bias = _mm256_set1_epi16(static_cast<short>(0x8000)), ones = _mm256_set1_epi16(1);
  Lanes v[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm256_madd_epi16(_mm256_xor_si256(m[i], bias), ones);
  const Lanes h01 = _mm256_hadd_epi32(v[0], v[1]), h23 = _mm256_hadd_epi32(v[2], v[3]);
  const Lanes h45 = _mm256_hadd_epi32(v[4], v[5]), h67 = _mm256_hadd_epi32(v[6], v[7]);
  const Lanes h0123 = _mm256_hadd_epi32(h01, h23), h4567 = _mm256_hadd_epi32(h45, h67);
  const Lanes sums = _mm256_add_epi32(_mm256_permute2x128_si256(h0123, h4567, 0x20),
                                      _mm256_permute2x128_si256(h0123, h4567, 0x31));
  return _mm256_add_epi32(sums, _mm256_set1_epi32(16 * 32768));
}

int mix(int a, int b) { return (2 * a + b + 1) / 3; }

// The texels' channels as 32-bit numbers, texels 0 to 7 (half 0) and 8 to 15 (half 1).
struct WideTexels {
  Lanes channel[3][2];
};

BS_AVX2 WideTexels widen(const BlockTexels& texels) {
  static_assert(sizeof(BlockTexels) == 64);
  const Lanes byte = _mm256_set1_epi32(0xFF);
  WideTexels w;
  for (std::size_t half = 0; half < 2; ++half) {
    const Lanes rgba = _mm256_loadu_si256(reinterpret_cast<const Lanes*>(texels.data() + half * 8));
    for (int c = 0; c < 3; ++c) w.channel[c][half] = _mm256_and_si256(_mm256_srli_epi32(rgba, 8 * c), byte);
  }
  return w;
}

// The texels' channels in 16-bit lanes, texel t in lane t.
BS_AVX2 Lanes narrow(const WideTexels& w, int c) {
  return _mm256_permute4x64_epi64(_mm256_packus_epi32(w.channel[c][0], w.channel[c][1]), 0xD8);
}

// The exact error of eight texels against a colour, in 32-bit lanes.
BS_AVX2 Lanes exact_errors(const WideTexels& w, std::size_t half, const Rgb& colour, bool keep_hue) {
  const Lanes dr = _mm256_sub_epi32(w.channel[0][half], _mm256_set1_epi32(colour[0]));
  const Lanes dg = _mm256_sub_epi32(w.channel[1][half], _mm256_set1_epi32(colour[1]));
  const Lanes db = _mm256_sub_epi32(w.channel[2][half], _mm256_set1_epi32(colour[2]));
  const Lanes e = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dr, dr), _mm256_mullo_epi32(dg, dg)),
                                   _mm256_mullo_epi32(db, db));
  if (!keep_hue) return e;
  const Lanes x = _mm256_sub_epi32(db, dg), y = _mm256_sub_epi32(dr, dg);
  const Lanes hue = _mm256_add_epi32(_mm256_mullo_epi32(x, x), _mm256_mullo_epi32(y, y));
  return _mm256_add_epi32(e, _mm256_add_epi32(hue, _mm256_add_epi32(hue, hue)));
}

// The per-block tables. A combination of a channel's low and high value is numbered
// low × 2 + high for red and blue and low × 4 + high for green; tables are green-major.
struct Tables {
  // Parts of palette entries 2 (index 0) and 3 (index 1) per green value and red (or blue)
  // combination. An entry's parts depend only on its own channel values, and different green
  // combinations often give entry 2 (or 3) the same green value, so the parts are made once per
  // value: `green_slot` holds the slot of each green combination's value.
  Lanes red_green[2][16][4], blue[2][16][4];
  std::uint8_t green_slot[2][16];
  // The whole error against every low and high candidate (entries 0 and 1).
  Lanes to_low[16], to_high[16];
  // Every pair's key per green combination, at red combination × 4 + blue combination: its
  // lower bound × 256 + its place in the search order. The bound is the summed least red-green
  // part over the four entries plus the summed least blue part; a pair's own key, its error ×
  // 256 + its place, is never below it, and the least key is the pair the search must choose:
  // the least error, the earliest on ties. Combinations that do not occur have the largest int.
  alignas(32) std::int32_t keys[16][16];
  // The largest int in the lanes of combinations that do not occur, 0 elsewhere, per half.
  Lanes missing[2];
};

// Places in the search order are below 256, and sums of 16 saturated 16-bit parts below 2^21.
constexpr int kOrderBits = 8;

// With the plain measure the blue parts do not depend on green, so they are made once per blue
// combination instead of once per green combination as well.
template <bool kKeepHue>
BS_AVX2 void build_tables(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high,
                          Tables& t) {
  const WideTexels wide = widen(texels);
  const Lanes sr = narrow(wide, 0), sg = narrow(wide, 1), sb = narrow(wide, 2);

  // Parts against the ends' own values (entries 0 and 1), per green and red (blue) value.
  Lanes low_red_green[4][2], low_blue[4][2], high_red_green[4][2], high_blue[4][2];
  const auto end_parts = [&](const Dxt1CandidateList& list, Lanes (&rg)[4][2], Lanes (&b)[4][2]) BS_AVX2 {
    for (std::size_t g = 0; g < list.green_count; ++g) {
      const Lanes dg = offsets(sg, list.green[g]);
      for (std::size_t r = 0; r < list.red_count; ++r) rg[g][r] = red_green_part(offsets(sr, list.red[r]), dg, kKeepHue);
      for (std::size_t c = 0; c < list.blue_count; ++c)
        b[g][c] = kKeepHue || g == 0 ? blue_part(offsets(sb, list.blue[c]), dg, kKeepHue) : b[0][c];
    }
  };
  end_parts(low, low_red_green, low_blue);
  end_parts(high, high_red_green, high_blue);
  for (std::size_t i = 0; i < low.size; ++i) {
    const Dxt1Candidate& a = low.items[i];
    t.to_low[i] = add(low_red_green[a.green_at][a.red_at], low_blue[a.green_at][a.blue_at]);
  }
  for (std::size_t j = 0; j < high.size; ++j) {
    const Dxt1Candidate& b = high.items[j];
    t.to_high[j] = add(high_red_green[b.green_at][b.red_at], high_blue[b.green_at][b.blue_at]);
  }

  // Entry 2 lies nearer the low candidate, entry 3 nearer the high one. Offsets and their
  // squares per channel combination first, shared by every combination they take part in.
  Lanes dr[2][4], dr2[2][4], db[2][4], db2[2][4];
  for (int k = 0; k < 2; ++k)
    for (std::size_t a = 0; a < 2; ++a)
      for (std::size_t b = 0; b < 2; ++b) {
        const std::size_t c = a * 2 + b;
        if (a < low.red_count && b < high.red_count) {
          dr[k][c] = offsets(sr, k == 0 ? mix(low.red[a], high.red[b]) : mix(high.red[b], low.red[a]));
          dr2[k][c] = squared(dr[k][c]);
        }
        if (a < low.blue_count && b < high.blue_count) {
          db[k][c] = offsets(sb, k == 0 ? mix(low.blue[a], high.blue[b]) : mix(high.blue[b], low.blue[a]));
          db2[k][c] = squared(db[k][c]);
        }
      }
  // Lane n of the bounds of a green combination: red combination n / 4, blue combination n % 4.
  alignas(32) std::int32_t missing[16];
  for (std::size_t n = 0; n < 16; ++n) {
    const std::size_t rr = n / 4, cc = n % 4;
    const bool occurs = rr / 2 < low.red_count && rr % 2 < high.red_count && cc / 2 < low.blue_count &&
                        cc % 2 < high.blue_count;
    missing[n] = occurs ? 0 : std::numeric_limits<std::int32_t>::max();
  }
  t.missing[0] = _mm256_load_si256(reinterpret_cast<const Lanes*>(missing));
  t.missing[1] = _mm256_load_si256(reinterpret_cast<const Lanes*>(missing + 8));
  // Places in the search order: lane n of half h has red h of the low list and red n / 4,
  // blue (n / 2) % 2 of it and blue n % 2 of the high list; the green combination adds the rest.
  const Lanes lane_places = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1),
                                          _mm256_set1_epi32(static_cast<int>(high.green_count * high.blue_count))),
                       _mm256_mullo_epi32(_mm256_setr_epi32(0, 0, 1, 1, 0, 0, 1, 1), _mm256_set1_epi32(static_cast<int>(high.size)))),
      _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1));

  // The parts of entry k with green value `green` (offsets dg, squares dg2) into slot `slot`.
  const auto entry_parts = [&](int k, std::size_t slot, Lanes dg, Lanes dg2) BS_AVX2 {
    for (std::size_t ra = 0; ra < low.red_count; ++ra)
      for (std::size_t rb = 0; rb < high.red_count; ++rb) {
        const std::size_t rr = ra * 2 + rb;
        const Lanes plain = add(dr2[k][rr], dg2);
        t.red_green[k][slot][rr] = kKeepHue ? add(plain, hue_term(dr[k][rr], dg)) : plain;
      }
    if (kKeepHue || slot == 0)
      for (std::size_t ba = 0; ba < low.blue_count; ++ba)
        for (std::size_t bb = 0; bb < high.blue_count; ++bb) {
          const std::size_t cc = ba * 2 + bb;
          t.blue[k][slot][cc] = kKeepHue ? add(db2[k][cc], hue_term(db[k][cc], dg)) : db2[k][cc];
        }
  };
  // Slots per entry in order of first use, found by the value's distance from the entry's least
  // green value, mix of the two lists' least greens. The greens of a list are four steps of 255 / 63
  // at most, spanning at most 13, and mix(a + 13, b + 13) = mix(a, b) + 13, so 16 places suffice.
  std::array<std::uint8_t, 16> slot_at[2];
  std::size_t slots[2] = {0, 0};
  for (auto& s : slot_at) s.fill(0xFF);
  const int least_green[2] = {mix(low.green[0], high.green[0]), mix(high.green[0], low.green[0])};

  // With the plain measure the blue sums are the same for every green combination.
  Lanes plain_blue_sums = _mm256_setzero_si256();
  const auto blue_least_parts = [&](std::size_t ga, std::size_t gb, std::size_t s0, std::size_t s1, Lanes* least_parts) BS_AVX2 {
    for (std::size_t ba = 0; ba < low.blue_count; ++ba)
      for (std::size_t bb = 0; bb < high.blue_count; ++bb) {
        const std::size_t cc = ba * 2 + bb;
        least_parts[4 + cc] = least(least(low_blue[ga][ba], high_blue[gb][bb]), least(t.blue[0][s0][cc], t.blue[1][s1][cc]));
      }
  };

  for (std::size_t ga = 0; ga < low.green_count; ++ga)
    for (std::size_t gb = 0; gb < high.green_count; ++gb) {
      const std::size_t gg = ga * 4 + gb;
      std::size_t slot[2];
      for (int k = 0; k < 2; ++k) {
        const int green = k == 0 ? mix(low.green[ga], high.green[gb]) : mix(high.green[gb], low.green[ga]);
        std::uint8_t& at = slot_at[k][static_cast<std::size_t>(green - least_green[k])];
        if (at == 0xFF) {
          at = static_cast<std::uint8_t>(slots[k]++);
          const Lanes dg = offsets(sg, green);
          entry_parts(k, at, dg, squared(dg));
        }
        slot[k] = at;
        t.green_slot[k][gg] = at;
      }
      // The least parts per texel: red-green combinations in 0 to 3, blue ones in 4 to 7; those
      // that do not occur stay 0 and their sums are masked out below.
      Lanes least_parts[8];
      for (Lanes& l : least_parts) l = _mm256_setzero_si256();
      for (std::size_t ra = 0; ra < low.red_count; ++ra)
        for (std::size_t rb = 0; rb < high.red_count; ++rb) {
          const std::size_t rr = ra * 2 + rb;
          least_parts[rr] = least(least(low_red_green[ga][ra], high_red_green[gb][rb]),
                                  least(t.red_green[0][slot[0]][rr], t.red_green[1][slot[1]][rr]));
        }
      Lanes sums;
      if constexpr (kKeepHue) {
        blue_least_parts(ga, gb, slot[0], slot[1], least_parts);
        sums = sum_eight(least_parts);
      } else {
        if (gg == 0) {
          Lanes blue_parts[8];
          for (Lanes& l : blue_parts) l = _mm256_setzero_si256();
          blue_least_parts(0, 0, 0, 0, blue_parts);
          plain_blue_sums = sum_eight(blue_parts);
        }
        sums = _mm256_blend_epi32(sum_eight(least_parts), plain_blue_sums, 0xF0);
      }
      // Saturated lanes only make a bound smaller, so it stays a bound. The sums come out as
      // red-green 0 to 3 and blue 0 to 3; every red-green sum is added to every blue one.
      const Lanes blue_sums = _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7));
      for (std::size_t half = 0; half < 2; ++half) {
        const int r = static_cast<int>(2 * half);
        const Lanes red_green_sums = _mm256_permutevar8x32_epi32(sums, _mm256_setr_epi32(r, r, r, r, r + 1, r + 1, r + 1, r + 1));
        const auto place = static_cast<int>(((half * low.green_count + ga) * low.blue_count) * high.size + gb * high.blue_count);
        const Lanes places = _mm256_add_epi32(lane_places, _mm256_set1_epi32(place));
        const Lanes keys = _mm256_or_si256(_mm256_slli_epi32(_mm256_add_epi32(red_green_sums, blue_sums), kOrderBits), places);
        _mm256_store_si256(reinterpret_cast<Lanes*>(t.keys[gg] + 8 * half), _mm256_max_epi32(keys, t.missing[half]));
      }
    }
}

// The exact summed error against a palette, in 32-bit lanes, eight texels at a time.
BS_AVX2 int exact_error(const WideTexels& wide, const DxtPalette& palette, bool keep_hue) {
  Lanes sum = _mm256_setzero_si256();
  for (std::size_t half = 0; half < 2; ++half) {
    Lanes lowest = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
    for (const Rgb& colour : palette) lowest = _mm256_min_epi32(lowest, exact_errors(wide, half, colour, keep_hue));
    sum = _mm256_add_epi32(sum, lowest);
  }
  const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
  return _mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1)));
}

// The least of eight keys.
BS_AVX2 std::int32_t least_key(Lanes keys) {
  keys = _mm256_min_epi32(keys, _mm256_shuffle_epi32(keys, 0x4E));
  keys = _mm256_min_epi32(keys, _mm256_shuffle_epi32(keys, 0xB1));
  keys = _mm256_min_epi32(keys, _mm256_permute2x128_si256(keys, keys, 1));
  return _mm256_cvtsi256_si32(keys);
}

template <bool kKeepHue>
BS_AVX2 Dxt1Pair search(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high) {
  Tables t;
  build_tables<kKeepHue>(texels, low, high, t);

  // The best key so far, error × 256 + place; 64 bits, as an exact error can exceed 2^23.
  std::int64_t best = std::numeric_limits<std::int64_t>::max();
  const Lanes saturated = _mm256_set1_epi16(-1);
  // Measures the eight pairs of half `half` of green combination `gg` (lanes of combinations
  // that do not occur read an occurring combination's parts and are then dropped).
  const auto measure = [&](std::size_t gg, std::size_t half) BS_AVX2 {
    const std::size_t ga = gg / 4, gb = gg % 4, s0 = t.green_slot[0][gg], s1 = t.green_slot[1][gg];
    const std::size_t ra = std::min(half, low.red_count - 1);
    Lanes least_errors[8];
    Lanes any_saturated = _mm256_setzero_si256();
    for (std::size_t lane = 0; lane < 8; ++lane) {
      const std::size_t rb = std::min(lane / 4, high.red_count - 1), ba = std::min(lane / 2 % 2, low.blue_count - 1),
                        bb = std::min(lane % 2, high.blue_count - 1);
      const std::size_t rr = ra * 2 + rb, cc = ba * 2 + bb;
      const std::size_t i = (ra * low.green_count + ga) * low.blue_count + ba;
      const std::size_t j = (rb * high.green_count + gb) * high.blue_count + bb;
      const Lanes e2 = add(t.red_green[0][s0][rr], t.blue[0][kKeepHue ? s0 : 0][cc]);
      const Lanes e3 = add(t.red_green[1][s1][rr], t.blue[1][kKeepHue ? s1 : 0][cc]);
      least_errors[lane] = least(least(t.to_low[i], t.to_high[j]), least(e2, e3));
      any_saturated = _mm256_or_si256(any_saturated, _mm256_cmpeq_epi16(least_errors[lane], saturated));
    }
    const Lanes bounds = _mm256_load_si256(reinterpret_cast<const Lanes*>(t.keys[gg] + 8 * half));
    const Lanes places = _mm256_and_si256(bounds, _mm256_set1_epi32((1 << kOrderBits) - 1));
    const Lanes keys = _mm256_max_epi32(_mm256_or_si256(_mm256_slli_epi32(sum_eight(least_errors), kOrderBits), places),
                                        t.missing[half]);
    if (_mm256_testz_si256(any_saturated, saturated)) {
      best = std::min<std::int64_t>(best, least_key(keys));
      return;
    }
    // A saturated texel makes a sum too small, never too large: only a pair whose sum could
    // still win is measured again, exactly.
    alignas(32) std::int32_t clipped[8];
    _mm256_store_si256(reinterpret_cast<Lanes*>(clipped), keys);
    for (std::size_t lane = 0; lane < 8; ++lane) {
      if (clipped[lane] == std::numeric_limits<std::int32_t>::max() || clipped[lane] >= best) continue;
      if (_mm256_testz_si256(_mm256_cmpeq_epi16(least_errors[lane], saturated), saturated)) {
        best = clipped[lane];
        continue;
      }
      const std::int32_t place = clipped[lane] & ((1 << kOrderBits) - 1);
      const std::size_t i = static_cast<std::size_t>(place) / high.size, j = static_cast<std::size_t>(place) % high.size;
      const int error = exact_error(widen(texels), four_colour_palette(low.items[i].colour, high.items[j].colour), kKeepHue);
      best = std::min(best, std::int64_t{error} << kOrderBits | place);
    }
  };

  // Eights in the order of their least keys, until the next least key is at or above the best
  // key: a key at or above it belongs to a pair whose error is larger, or equal and later in
  // the search order, so it cannot be chosen. Eight n is half n % 2 of green combination n / 2.
  // The largest int marks eights already measured and those with no pair at all: every real
  // bound key is below 2^30, while the best key can exceed the largest int (an error above
  // 2^23), so the loop also ends when only marked eights are left.
  alignas(32) std::int32_t least_keys[32];
  std::fill(std::begin(least_keys), std::end(least_keys), std::numeric_limits<std::int32_t>::max());
  for (std::size_t ga = 0; ga < low.green_count; ++ga)
    for (std::size_t gb = 0; gb < high.green_count; ++gb)
      for (std::size_t half = 0; half < 2; ++half)
        least_keys[(ga * 4 + gb) * 2 + half] = least_key(_mm256_load_si256(reinterpret_cast<const Lanes*>(t.keys[ga * 4 + gb] + 8 * half)));
  for (;;) {
    Lanes quarters[4];
    for (std::size_t q = 0; q < 4; ++q) quarters[q] = _mm256_load_si256(reinterpret_cast<const Lanes*>(least_keys + 8 * q));
    const std::int32_t next = least_key(_mm256_min_epi32(_mm256_min_epi32(quarters[0], quarters[1]), _mm256_min_epi32(quarters[2], quarters[3])));
    if (next == std::numeric_limits<std::int32_t>::max() || next >= best) break;
    const Lanes wanted = _mm256_set1_epi32(next);
    std::uint32_t found = 0;
    for (std::size_t q = 0; q < 4; ++q)
      found |= static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(quarters[q], wanted)))) << (8 * q);
    const auto n = static_cast<std::size_t>(__builtin_ctz(found));
    least_keys[n] = std::numeric_limits<std::int32_t>::max();
    measure(n / 2, n % 2);
  }
  const auto place = static_cast<std::size_t>(best & ((1 << kOrderBits) - 1));
  return {place / high.size, place % high.size};
}

}  // namespace

bool dxt1_pair_search_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

BS_AVX2 Dxt1Pair choose_dxt1_pair_avx2(const BlockTexels& texels, const Dxt1CandidateList& low,
                                       const Dxt1CandidateList& high, bool keep_hue) {
  return keep_hue ? search<true>(texels, low, high) : search<false>(texels, low, high);
}

BS_AVX2 std::uint32_t dxt1_indices_avx2(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue) {
  const WideTexels wide = widen(texels);
  std::uint32_t indices = 0;
  for (std::size_t half = 0; half < 2; ++half) {
    Lanes least_error = exact_errors(wide, half, palette[0], keep_hue), index = _mm256_setzero_si256();
    for (int k = 1; k < 4; ++k) {
      const Lanes error = exact_errors(wide, half, palette[k], keep_hue);
      index = _mm256_blendv_epi8(index, _mm256_set1_epi32(k), _mm256_cmpgt_epi32(least_error, error));
      least_error = _mm256_min_epi32(least_error, error);
    }
    // Each texel's index moved to its two bits; the bits of different lanes do not overlap.
    const Lanes placed = _mm256_sllv_epi32(index, _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14));
    __m128i bits = _mm_or_si128(_mm256_castsi256_si128(placed), _mm256_extracti128_si256(placed, 1));
    bits = _mm_or_si128(bits, _mm_shuffle_epi32(bits, 0x4E));
    bits = _mm_or_si128(bits, _mm_shuffle_epi32(bits, 0xB1));
    indices |= static_cast<std::uint32_t>(_mm_cvtsi128_si32(bits)) << (16 * half);
  }
  return indices;
}

}  // namespace bs

#else

namespace bs {

bool dxt1_pair_search_has_avx2() { return false; }

Dxt1Pair choose_dxt1_pair_avx2(const BlockTexels& texels, const Dxt1CandidateList& low,
                               const Dxt1CandidateList& high, bool keep_hue) {
  return choose_dxt1_pair(texels, low, high, keep_hue);
}

std::uint32_t dxt1_indices_avx2(const BlockTexels& texels, const DxtPalette& palette, bool keep_hue) {
  return dxt1_indices(texels, palette, keep_hue);
}

}  // namespace bs

#endif
