// SHA-256 compression on the x86 SHA extensions. The functions carry their own target
// attributes, so the rest of the program is built for the baseline CPU and this code only
// runs after the CPU has said it supports the instructions.

#include "sha256/sha256_engines.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace bs::sha256_detail {

bool cpu_has_sha_extensions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool ssse3 = (ecx & bit_SSSE3) != 0;
  const bool sse41 = (ecx & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  const bool sha = (ebx & bit_SHA) != 0;
  return ssse3 && sse41 && sha;
}

__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_extensions(std::uint32_t* state,
                                                                         const std::uint8_t* blocks,
                                                                         std::size_t count) {
  // Big-endian message words from little-endian loads.
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

  // The instructions keep the state as the word pairs ABEF and CDGH.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;

    // w[k] holds message words 4k..4k+3 of the current group, modulo four groups.
    __m128i w[4];
    for (int k = 0; k < 4; ++k) {
      w[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * k)), byte_swap);
    }

#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
      if (group >= 4) {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16] for four words at once.
        const __m128i oldest = w[group & 3];
        const __m128i next = w[(group + 1) & 3];
        const __m128i middle = w[(group + 2) & 3];
        const __m128i newest = w[(group + 3) & 3];
        __m128i x = _mm_sha256msg1_epu32(oldest, next);
        x = _mm_add_epi32(x, _mm_alignr_epi8(newest, middle, 4));
        w[group & 3] = _mm_sha256msg2_epu32(x, newest);
      }
      __m128i msg = _mm_add_epi32(
          w[group & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
    }

    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

}  // namespace bs::sha256_detail

#else

namespace bs::sha256_detail {

bool cpu_has_sha_extensions() { return false; }

void compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks, std::size_t count) {
  compress_portable(state, blocks, count);
}

}  // namespace bs::sha256_detail

#endif
