/*
 * Converts rows of pixel bytes to PNG-filtered rows and back, in arithmetic modulo 256 that makes
 * the two directions exact inverses. For reading, unfilter_row picks a routine by the filter byte
 * and restores the row in place; the row above must already be restored, so rows go from top to
 * bottom. Pixels of three or four bytes take SSE2 versions of Sub, Average and Paeth where
 * available, with the same results as the scalar loops. For writing, filter_row_adaptive builds
 * four candidates next to the raw row, scores the five and copies out the winner.
 */
#include "bild/png_filter.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bs::png {
namespace {

// Picks whichever of left (a), above (b) and above-left (c) lies nearest to a + b - c. The
// distances simplify, as (a + b - c) - a is b - c. With a = 10, b = 20, c = 12 they are 8, 2 and
// 6, so b wins. Ties go to a, then b; reader and writer must agree on that.
inline std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

void unfilter_sub(std::uint8_t* row, std::size_t length, unsigned bpp) {
  // Has to run upwards: row[i - bpp] must already hold its restored value. The first pixel has no
  // left neighbour and stays as it is.
  for (std::size_t i = bpp; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
}

void unfilter_up(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
}

void unfilter_average(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, unsigned bpp) {
  // Caps the first-pixel loop when the row is shorter than one pixel.
  const std::size_t lead = bpp < length ? bpp : length;
  for (std::size_t i = 0; i < lead; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
  // The sum is formed in int, so its ninth bit survives the shift: (255 + 255) >> 1 is 255.
  for (std::size_t i = bpp; i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
}

void unfilter_paeth(std::uint8_t* row, const std::uint8_t* prior, std::size_t length, unsigned bpp) {
  const std::size_t lead = bpp < length ? bpp : length;
  // With left and above-left both 0, the Paeth predictor always yields the byte above, so the
  // first pixel needs no call.
  for (std::size_t i = 0; i < lead; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
  for (std::size_t i = bpp; i < length; ++i)
    row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
}

#if defined(__SSE2__)
// Three- and four-byte pixels (8-bit RGB and RGBA, the pictures the program reads most) carry
// a dependency from pixel to pixel along the row, so these work on one whole pixel per step
// with its bytes side by side in 16-bit lanes. Both build targets are x86-64, where SSE2 is
// always there.
template <unsigned Bpp>
inline __m128i load_pixel(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Copies exactly Bpp bytes, so the last pixel of a row is not read past its end; the unused byte
  // for Bpp 3 stays 0.
  std::memcpy(&v, p, Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <unsigned Bpp>
inline void store_pixel(std::uint8_t* p, __m128i lanes) {
  // Packing saturates instead of wrapping, so callers mask the lanes to 0..255 first.
  const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes)));
  std::memcpy(p, &v, Bpp);
}

template <unsigned Bpp>
void unfilter_sub_simd(std::uint8_t* row, std::size_t length) {
  const __m128i mask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    // `a` is the restored pixel to the left, zero before the first. The mask gives the wrap of
    // byte arithmetic: 200 + 100 = 300 becomes 44, where packing alone would store 255.
    a = _mm_and_si128(_mm_add_epi16(a, load_pixel<Bpp>(row + i)), mask);
    store_pixel<Bpp>(row + i, a);
  }
}

template <unsigned Bpp>
void unfilter_average_simd(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
  const __m128i mask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  // Steps over whole pixels only, so `length` has to be a multiple of Bpp.
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    const __m128i b = load_pixel<Bpp>(prior + i);
    // 16-bit lanes hold the full sum, at most 510, so halving rounds down just as in the scalar
    // loop.
    const __m128i avg = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
    a = _mm_and_si128(_mm_add_epi16(avg, load_pixel<Bpp>(row + i)), mask);
    store_pixel<Bpp>(row + i, a);
  }
}

// SSE2 has no 16-bit absolute value; the larger of x and -x serves instead.
inline __m128i abs_epi16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// Chooses per lane; `mask` must be all ones or all zeros in each lane, as the compare instructions
// produce.
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

template <unsigned Bpp>
void unfilter_paeth_simd(std::uint8_t* row, const std::uint8_t* prior, std::size_t length) {
  const __m128i mask = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128();
  // Zero `a` and `c` make the first pixel predict from the one above, so no separate lead loop is
  // needed.
  __m128i c = _mm_setzero_si128();
  for (std::size_t i = 0; i + Bpp <= length; i += Bpp) {
    const __m128i b = load_pixel<Bpp>(prior + i);
    const __m128i b_minus_c = _mm_sub_epi16(b, c);
    const __m128i a_minus_c = _mm_sub_epi16(a, c);
    const __m128i pa = abs_epi16(b_minus_c);
    const __m128i pb = abs_epi16(a_minus_c);
    // (b - c) + (a - c) equals a + b - 2c, the third distance in paeth.
    const __m128i pc = abs_epi16(_mm_add_epi16(b_minus_c, a_minus_c));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // a when pa is the smallest, else b when pb is, else c: the predictor's order of ties.
    const __m128i nearest =
        select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
    a = _mm_and_si128(_mm_add_epi16(nearest, load_pixel<Bpp>(row + i)), mask);
    store_pixel<Bpp>(row + i, a);
    // The pixel above this one is the above-left of the next.
    c = b;
  }
}
#endif

}  // namespace

bool unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t length,
                  unsigned bpp) {
  // RowFilter has a fixed underlying type, so casting a byte above 4 is well defined; it matches
  // no case and reaches the final return.
  switch (static_cast<RowFilter>(filter)) {
    case RowFilter::None: return true;
    case RowFilter::Sub:
#if defined(__SSE2__)
      // The comma runs the void routine, then returns true.
      if (bpp == 4) return unfilter_sub_simd<4>(row, length), true;
      if (bpp == 3) return unfilter_sub_simd<3>(row, length), true;
#endif
      unfilter_sub(row, length, bpp);
      return true;
    case RowFilter::Up: unfilter_up(row, prior, length); return true;
    case RowFilter::Average:
#if defined(__SSE2__)
      if (bpp == 4) return unfilter_average_simd<4>(row, prior, length), true;
      if (bpp == 3) return unfilter_average_simd<3>(row, prior, length), true;
#endif
      unfilter_average(row, prior, length, bpp);
      return true;
    case RowFilter::Paeth:
#if defined(__SSE2__)
      if (bpp == 4) return unfilter_paeth_simd<4>(row, prior, length), true;
      if (bpp == 3) return unfilter_paeth_simd<3>(row, prior, length), true;
#endif
      unfilter_paeth(row, prior, length, bpp);
      return true;
  }
  return false;
}

namespace {

// Sum of the filtered bytes read as signed values, the measure of how far a row is from zero.
std::uint64_t signed_sum(const std::uint8_t* data, std::size_t length) {
  std::uint64_t sum = 0;
  // 200 stands for -56 and adds 56; 255 adds 1; 128 adds 128.
  for (std::size_t i = 0; i < length; ++i) sum += data[i] < 128 ? data[i] : 256u - data[i];
  return sum;
}

}  // namespace

// Predictions read only `raw` and `prior`, never the candidates, so `out` and `scratch` must not
// overlap either of them.
void filter_row_adaptive(const std::uint8_t* raw, const std::uint8_t* prior, std::size_t length, unsigned bpp,
                         std::uint8_t* out, std::uint8_t* scratch) {
  std::uint8_t* sub = scratch;
  std::uint8_t* up = scratch + length;
  std::uint8_t* average = scratch + 2 * length;
  std::uint8_t* paeth_row = scratch + 3 * length;
  const std::size_t lead = bpp < length ? bpp : length;
  for (std::size_t i = 0; i < lead; ++i) {
    sub[i] = raw[i];
    up[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
    average[i] = static_cast<std::uint8_t>(raw[i] - (prior[i] >> 1));
    paeth_row[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
  }
  for (std::size_t i = lead; i < length; ++i) {
    sub[i] = static_cast<std::uint8_t>(raw[i] - raw[i - bpp]);
    up[i] = static_cast<std::uint8_t>(raw[i] - prior[i]);
    average[i] = static_cast<std::uint8_t>(raw[i] - ((raw[i - bpp] + prior[i]) >> 1));
  }
  for (std::size_t i = lead; i < length; ++i)
    paeth_row[i] = static_cast<std::uint8_t>(raw[i] - paeth(raw[i - bpp], prior[i], prior[i - bpp]));

  // The index is written as the filter byte, so this order must match the values of RowFilter.
  const std::uint8_t* candidates[5] = {raw, sub, up, average, paeth_row};
  std::size_t best = 0;
  std::uint64_t best_sum = signed_sum(raw, length);
  for (std::size_t f = 1; f < 5; ++f) {
    const std::uint64_t sum = signed_sum(candidates[f], length);
    // Strictly less, so a tie keeps the lower filter number; an all-zero row stays at None.
    if (sum < best_sum) {
      best_sum = sum;
      best = f;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, candidates[best], length);
}

}  // namespace bs::png
