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

#include <array>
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

// Sums the 16 lanes of each of eight vectors: biased to signed, pairs added by madd, then
// horizontal adds.
BS_AVX2 void sum_eight(const Lanes* m, std::int32_t* out) {
  const Lanes bias = _mm256_set1_epi16(static_cast<short>(0x8000)), ones = _mm256_set1_epi16(1);
  Lanes v[8];
  for (int i = 0; i < 8; ++i) v[i] = _mm256_madd_epi16(_mm256_xor_si256(m[i], bias), ones);
  const Lanes h01 = _mm256_hadd_epi32(v[0], v[1]), h23 = _mm256_hadd_epi32(v[2], v[3]);
  const Lanes h45 = _mm256_hadd_epi32(v[4], v[5]), h67 = _mm256_hadd_epi32(v[6], v[7]);
  const Lanes h0123 = _mm256_hadd_epi32(h01, h23), h4567 = _mm256_hadd_epi32(h45, h67);
  const __m128i low = _mm_add_epi32(_mm256_castsi256_si128(h0123), _mm256_extracti128_si256(h0123, 1));
  const __m128i high = _mm_add_epi32(_mm256_castsi256_si128(h4567), _mm256_extracti128_si256(h4567, 1));
  const __m128i unbias = _mm_set1_epi32(16 * 32768);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi32(low, unbias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_add_epi32(high, unbias));
}

int mix(int a, int b) { return (2 * a + b + 1) / 3; }

// The per-block tables. A combination of a channel's low and high value is numbered
// low × 2 + high for red and blue and low × 4 + high for green; tables are green-major.
struct Tables {
  // Parts of palette entries 2 (index 0) and 3 (index 1) per green and red (or blue) combination.
  Lanes red_green[2][16][4], blue[2][16][4];
  // The whole error against every low and high candidate (entries 0 and 1).
  Lanes to_low[16], to_high[16];
  // Lower bounds per combination: the summed least part over the four entries.
  alignas(16) std::int32_t red_green_bound[16 * 4], blue_bound[16 * 4];
};

BS_AVX2 void build_tables(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high,
                          bool keep_hue, Tables& t) {
  alignas(32) std::int16_t lanes[3][16];
  for (std::size_t i = 0; i < 16; ++i)
    for (std::size_t c = 0; c < 3; ++c) lanes[c][i] = texels[i][c];
  const Lanes sr = _mm256_load_si256(reinterpret_cast<const Lanes*>(lanes[0]));
  const Lanes sg = _mm256_load_si256(reinterpret_cast<const Lanes*>(lanes[1]));
  const Lanes sb = _mm256_load_si256(reinterpret_cast<const Lanes*>(lanes[2]));

  // Parts against the ends' own values (entries 0 and 1), per green and red (blue) value.
  Lanes low_red_green[4][2], low_blue[4][2], high_red_green[4][2], high_blue[4][2];
  const auto end_parts = [&](const Dxt1CandidateList& list, Lanes (&rg)[4][2], Lanes (&b)[4][2]) BS_AVX2 {
    for (std::size_t g = 0; g < list.green_count; ++g) {
      const Lanes dg = offsets(sg, list.green[g]);
      for (std::size_t r = 0; r < list.red_count; ++r) rg[g][r] = red_green_part(offsets(sr, list.red[r]), dg, keep_hue);
      for (std::size_t c = 0; c < list.blue_count; ++c) b[g][c] = blue_part(offsets(sb, list.blue[c]), dg, keep_hue);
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
  // The least parts per texel; combinations that do not occur stay 0 and are never asked for.
  Lanes least_red_green[16 * 4], least_blue[16 * 4];
  for (std::size_t n = 0; n < 64; ++n) least_red_green[n] = least_blue[n] = _mm256_setzero_si256();
  for (std::size_t ga = 0; ga < low.green_count; ++ga)
    for (std::size_t gb = 0; gb < high.green_count; ++gb) {
      const std::size_t gg = ga * 4 + gb;
      Lanes dg[2], dg2[2];
      for (int k = 0; k < 2; ++k) {
        dg[k] = offsets(sg, k == 0 ? mix(low.green[ga], high.green[gb]) : mix(high.green[gb], low.green[ga]));
        dg2[k] = squared(dg[k]);
      }
      for (std::size_t ra = 0; ra < low.red_count; ++ra)
        for (std::size_t rb = 0; rb < high.red_count; ++rb) {
          const std::size_t rr = ra * 2 + rb;
          for (int k = 0; k < 2; ++k) {
            const Lanes plain = add(dr2[k][rr], dg2[k]);
            t.red_green[k][gg][rr] = keep_hue ? add(plain, hue_term(dr[k][rr], dg[k])) : plain;
          }
          least_red_green[gg * 4 + rr] = least(least(low_red_green[ga][ra], high_red_green[gb][rb]),
                                               least(t.red_green[0][gg][rr], t.red_green[1][gg][rr]));
        }
      for (std::size_t ba = 0; ba < low.blue_count; ++ba)
        for (std::size_t bb = 0; bb < high.blue_count; ++bb) {
          const std::size_t cc = ba * 2 + bb;
          for (int k = 0; k < 2; ++k) t.blue[k][gg][cc] = keep_hue ? add(db2[k][cc], hue_term(db[k][cc], dg[k])) : db2[k][cc];
          least_blue[gg * 4 + cc] = least(least(low_blue[ga][ba], high_blue[gb][bb]), least(t.blue[0][gg][cc], t.blue[1][gg][cc]));
        }
    }
  // Saturated lanes only make a bound smaller, so it stays a bound.
  const std::size_t used = ((low.green_count - 1) * 4 + high.green_count) * 4;
  for (std::size_t n = 0; n < used; n += 8) {
    sum_eight(least_red_green + n, t.red_green_bound + n);
    sum_eight(least_blue + n, t.blue_bound + n);
  }
}

// The best pair so far, compared by (error, place in the search order): a later pair must be
// strictly better, an earlier one at least as good.
struct Best {
  int error = std::numeric_limits<int>::max();
  std::size_t order = 0;
  Dxt1Pair pair;

  bool beaten_by(int other, std::size_t other_order) const {
    return other < error || (other == error && other_order < order);
  }
};

// Up to eight pairs with the least error of each texel; settling them measures their sums.
class PairBatch {
 public:
  BS_AVX2 PairBatch(const BlockTexels& texels, const Dxt1CandidateList& low, const Dxt1CandidateList& high,
                    bool keep_hue)
      : low_(low), high_(high), keep_hue_(keep_hue) {
    alignas(32) std::int32_t lanes[3][16];
    for (std::size_t i = 0; i < 16; ++i)
      for (std::size_t c = 0; c < 3; ++c) lanes[c][i] = texels[i][c];
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t half = 0; half < 2; ++half)
        wide_[c][half] = _mm256_load_si256(reinterpret_cast<const Lanes*>(lanes[c] + half * 8));
  }

  // The exact summed error against a palette, in 32-bit lanes, eight texels at a time.
  BS_AVX2 int exact_error(const DxtPalette& palette) const {
    Lanes sum = _mm256_setzero_si256();
    for (std::size_t half = 0; half < 2; ++half) {
      Lanes lowest = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
      for (const Rgb& colour : palette) {
        const Lanes dr = _mm256_sub_epi32(wide_[0][half], _mm256_set1_epi32(colour[0]));
        const Lanes dg = _mm256_sub_epi32(wide_[1][half], _mm256_set1_epi32(colour[1]));
        const Lanes db = _mm256_sub_epi32(wide_[2][half], _mm256_set1_epi32(colour[2]));
        Lanes e = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dr, dr), _mm256_mullo_epi32(dg, dg)),
                                   _mm256_mullo_epi32(db, db));
        if (keep_hue_) {
          const Lanes x = _mm256_sub_epi32(db, dg), y = _mm256_sub_epi32(dr, dg);
          const Lanes hue = _mm256_add_epi32(_mm256_mullo_epi32(x, x), _mm256_mullo_epi32(y, y));
          e = _mm256_add_epi32(e, _mm256_add_epi32(hue, _mm256_add_epi32(hue, hue)));
        }
        lowest = _mm256_min_epi32(lowest, e);
      }
      sum = _mm256_add_epi32(sum, lowest);
    }
    const __m128i four = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    const __m128i two = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
    return _mm_cvtsi128_si32(_mm_add_epi32(two, _mm_shuffle_epi32(two, 0xB1)));
  }

  BS_AVX2 void add_pair(std::size_t order, Dxt1Pair pair, Lanes least_error) {
    order_[count_] = order;
    pairs_[count_] = pair;
    least_[count_] = least_error;
    any_saturated_ = _mm256_or_si256(any_saturated_, _mm256_cmpeq_epi16(least_error, _mm256_set1_epi16(-1)));
    if (++count_ == 8) settle();
  }

  BS_AVX2 void settle() {
    if (count_ == 0) return;
    const Lanes saturated = _mm256_set1_epi16(-1);
    for (std::size_t n = count_; n < 8; ++n) least_[n] = _mm256_setzero_si256();
    std::int32_t sums[8];
    sum_eight(least_, sums);
    const bool clipped = !_mm256_testz_si256(any_saturated_, saturated);
    for (std::size_t n = 0; n < count_; ++n) {
      int error = sums[n];
      if (!best.beaten_by(error, order_[n])) continue;
      // A saturated texel makes the sum too small, never too large: only a sum that could
      // still win is measured again.
      if (clipped && !_mm256_testz_si256(_mm256_cmpeq_epi16(least_[n], saturated), saturated)) {
        error = exact_error(four_colour_palette(low_.items[pairs_[n].low].colour, high_.items[pairs_[n].high].colour));
      }
      if (best.beaten_by(error, order_[n])) best = {error, order_[n], pairs_[n]};
    }
    count_ = 0;
    any_saturated_ = _mm256_setzero_si256();
  }

  Best best;

 private:
  Lanes wide_[3][2];  // the texels' channels as 32-bit numbers, texels 0 to 7 and 8 to 15
  const Dxt1CandidateList& low_;
  const Dxt1CandidateList& high_;
  bool keep_hue_;
  std::array<std::size_t, 8> order_{};
  std::array<Dxt1Pair, 8> pairs_{};
  Lanes least_[8];
  Lanes any_saturated_ = Lanes{};
  std::size_t count_ = 0;
};

}  // namespace

bool dxt1_pair_search_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

BS_AVX2 Dxt1Pair choose_dxt1_pair_avx2(const BlockTexels& texels, const Dxt1CandidateList& low,
                                       const Dxt1CandidateList& high, bool keep_hue) {
  Tables t;
  build_tables(texels, low, high, keep_hue, t);

  // Every pair's bound in search order, sixteen high candidates at a time (the places of the
  // unused ones point at slot 0 and are never read back).
  alignas(32) std::int32_t high_red_green[16] = {}, high_blue[16] = {};
  for (std::size_t j = 0; j < high.size; ++j) {
    high_red_green[j] = static_cast<std::int32_t>(high.items[j].green_at * 4u + high.items[j].red_at);
    high_blue[j] = static_cast<std::int32_t>(high.items[j].green_at * 4u + high.items[j].blue_at);
  }
  alignas(32) std::int32_t bounds[256 + 16];
  for (std::size_t i = 0; i < low.size; ++i) {
    const Dxt1Candidate& a = low.items[i];
    const std::int32_t* red_green = t.red_green_bound + a.green_at * 16u + a.red_at * 2u;
    const std::int32_t* blue = t.blue_bound + a.green_at * 16u + a.blue_at * 2u;
    for (std::size_t half = 0; half < 16; half += 8) {
      const Lanes rg = _mm256_i32gather_epi32(red_green, _mm256_load_si256(reinterpret_cast<const Lanes*>(high_red_green + half)), 4);
      const Lanes b = _mm256_i32gather_epi32(blue, _mm256_load_si256(reinterpret_cast<const Lanes*>(high_blue + half)), 4);
      _mm256_storeu_si256(reinterpret_cast<Lanes*>(bounds + i * high.size + half), _mm256_add_epi32(rg, b));
    }
  }
  const std::size_t pairs = low.size * high.size;
  for (std::size_t n = pairs; n % 8 != 0; ++n) bounds[n] = std::numeric_limits<std::int32_t>::max();
  // The first pair with the least bound.
  Lanes least_bound = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::max());
  for (std::size_t n = 0; n < pairs; n += 8)
    least_bound = _mm256_min_epi32(least_bound, _mm256_load_si256(reinterpret_cast<const Lanes*>(bounds + n)));
  least_bound = _mm256_min_epi32(least_bound, _mm256_shuffle_epi32(least_bound, 0x4E));
  least_bound = _mm256_min_epi32(least_bound, _mm256_shuffle_epi32(least_bound, 0xB1));
  least_bound = _mm256_min_epi32(least_bound, _mm256_permute2x128_si256(least_bound, least_bound, 1));
  std::size_t first = 0;
  for (std::size_t n = 0; n < pairs; n += 8) {
    const Lanes equal = _mm256_cmpeq_epi32(least_bound, _mm256_load_si256(reinterpret_cast<const Lanes*>(bounds + n)));
    const auto mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(equal)));
    if (mask != 0) {
      first = n + static_cast<std::size_t>(__builtin_ctz(mask));
      break;
    }
  }

  PairBatch batch(texels, low, high, keep_hue);
  const auto measure = [&](std::size_t order) BS_AVX2 {
    const std::size_t i = order / high.size, j = order - i * high.size;
    const Dxt1Candidate &a = low.items[i], &b = high.items[j];
    const std::size_t gg = a.green_at * 4u + b.green_at, rr = a.red_at * 2u + b.red_at, cc = a.blue_at * 2u + b.blue_at;
    const Lanes e2 = add(t.red_green[0][gg][rr], t.blue[0][gg][cc]);
    const Lanes e3 = add(t.red_green[1][gg][rr], t.blue[1][gg][cc]);
    batch.add_pair(order, {i, j}, least(least(t.to_low[i], t.to_high[j]), least(e2, e3)));
  };
  // The pair with the least bound first, then every pair whose bound could still beat the best,
  // eight bounds at a time against the best as it stood before them (a stale best only lets
  // more pairs through).
  measure(first);
  batch.settle();
  for (std::size_t order = 0; order < pairs; order += 8) {
    const Best best = batch.best;
    // Bounds below the best, or equal to it and earlier in the search order.
    const Lanes eight = _mm256_load_si256(reinterpret_cast<const Lanes*>(bounds + order));
    const Lanes below = _mm256_cmpgt_epi32(_mm256_set1_epi32(best.error), eight);
    const Lanes equal = _mm256_cmpeq_epi32(_mm256_set1_epi32(best.error), eight);
    unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(below))) |
                    (static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(equal))) &
                     (best.order > order ? (1u << std::min<std::size_t>(best.order - order, 8)) - 1 : 0u));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t n = order + static_cast<std::size_t>(__builtin_ctz(mask));
      if (n != first) measure(n);
    }
  }
  batch.settle();
  return batch.best.pair;
}

}  // namespace bs

#else

namespace bs {

bool dxt1_pair_search_has_avx2() { return false; }

Dxt1Pair choose_dxt1_pair_avx2(const BlockTexels& texels, const Dxt1CandidateList& low,
                               const Dxt1CandidateList& high, bool keep_hue) {
  return choose_dxt1_pair(texels, low, high, keep_hue);
}

}  // namespace bs

#endif
