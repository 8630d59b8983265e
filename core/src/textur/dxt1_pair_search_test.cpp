#include "textur/dxt1_pair_search.h"

#include <gtest/gtest.h>

#include <functional>

namespace bs {
namespace {

struct Random {
  std::uint32_t seed;
  std::uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
  std::uint8_t byte() { return static_cast<std::uint8_t>(next() >> 24); }
  float channel() { return static_cast<float>(next() >> 8) / static_cast<float>(1 << 24) * 255.0f; }
};

// Kinds of block: noise (many texels far from any palette, so the 16-bit sums saturate),
// two colours, a ramp, and a near-grey block with small steps (many equal errors, so ties).
BlockTexels block_of(int kind, Random& random) {
  BlockTexels texels;
  const std::array<std::uint8_t, 4> a = {random.byte(), random.byte(), random.byte(), 255};
  const std::array<std::uint8_t, 4> b = {random.byte(), random.byte(), random.byte(), 255};
  for (std::size_t i = 0; i < 16; ++i) {
    auto& t = texels[i];
    switch (kind) {
      case 0: t = {random.byte(), random.byte(), random.byte(), 255}; break;
      case 1: t = random.next() % 2 ? a : b; break;
      case 2:
        for (int c = 0; c < 3; ++c) t[c] = static_cast<std::uint8_t>((a[c] * (15 - i) + b[c] * i) / 15);
        t[3] = 255;
        break;
      default: {
        const auto v = static_cast<std::uint8_t>(120 + random.next() % 6);
        t = {v, static_cast<std::uint8_t>(v + random.next() % 2), v, 255};
      }
    }
  }
  return texels;
}

TEST(Dxt1PairSearch, Avx2FindsThePlainSearchsPair) {
  if (!dxt1_pair_search_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  Random random{2024};
  for (int round = 0; round < 3000; ++round) {
    const int kind = round % 4;
    const BlockTexels texels = block_of(kind, random);
    // Candidate lists around arbitrary points, or around the block's own colours (the usual case);
    // corners of the colour cube give the shortened lists.
    const auto around = [&](const std::array<std::uint8_t, 4>& t) {
      return round % 3 == 0 ? dxt1_candidates_around(random.channel(), random.channel(), random.channel())
             : round % 3 == 1 ? dxt1_candidates_around(t[0], t[1], t[2])
                              : dxt1_candidates_around(random.next() % 2 ? 0.0f : 255.0f, t[1], random.next() % 2 ? 0.0f : 255.0f);
    };
    const Dxt1CandidateList low = around(texels[0]), high = around(texels[15]);
    for (const bool keep_hue : {true, false})
      ASSERT_EQ(choose_dxt1_pair_avx2(texels, low, high, keep_hue), choose_dxt1_pair(texels, low, high, keep_hue))
          << "round " << round << " keep_hue " << keep_hue;
  }
}

// Magenta texels against candidates around yellow and green: every pair errs by more than 2^23
// in all with the keep-hue measure, and the yellow list has one red value only, so whole groups
// of pairs do not occur.
TEST(Dxt1PairSearch, Avx2FindsThePlainSearchsPairFarFromEveryCandidate) {
  if (!dxt1_pair_search_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  BlockTexels texels;
  texels.fill({255, 0, 255, 255});
  texels[5] = {250, 10, 240, 255};
  const Dxt1CandidateList yellow = dxt1_candidates_around(255, 255, 0), green = dxt1_candidates_around(0, 255, 0);
  ASSERT_EQ(yellow.red_count, 1u);
  for (const bool keep_hue : {true, false}) {
    EXPECT_EQ(choose_dxt1_pair_avx2(texels, yellow, green, keep_hue), choose_dxt1_pair(texels, yellow, green, keep_hue))
        << "keep_hue " << keep_hue;
    EXPECT_EQ(choose_dxt1_pair_avx2(texels, green, yellow, keep_hue), choose_dxt1_pair(texels, green, yellow, keep_hue))
        << "swapped, keep_hue " << keep_hue;
  }
}

TEST(Dxt1PairSearch, Avx2ChoosesThePlainIndices) {
  if (!dxt1_pair_search_has_avx2()) GTEST_SKIP() << "no AVX2 on this processor";
  Random random{77};
  for (int round = 0; round < 2000; ++round) {
    const BlockTexels texels = block_of(round % 4, random);
    // Ends anywhere, ends taken from the block itself, and one end twice (entries 0 to 3 can then
    // tie, and the earliest must win).
    const Rgb a = round % 3 == 1 ? Rgb{texels[0][0], texels[0][1], texels[0][2]} : Rgb{random.byte(), random.byte(), random.byte()};
    const Rgb b = round % 3 == 2 ? a : round % 3 == 1 ? Rgb{texels[15][0], texels[15][1], texels[15][2]} : Rgb{random.byte(), random.byte(), random.byte()};
    const DxtPalette palette = four_colour_palette(a, b);
    for (const bool keep_hue : {true, false})
      ASSERT_EQ(dxt1_indices_avx2(texels, palette, keep_hue), dxt1_indices(texels, palette, keep_hue))
          << "round " << round << " keep_hue " << keep_hue;
  }
}

TEST(Dxt1PairSearch, CandidatesStayInsideTheirRanges) {
  const Dxt1CandidateList top = dxt1_candidates_around(255, 255, 255);
  EXPECT_EQ(top.size, 2u);  // red 31, green 62 and 63, blue 31
  EXPECT_EQ(top.items[0].word, 0xFFDF);
  EXPECT_EQ(top.items[1].word, 0xFFFF);
  const Dxt1CandidateList bottom = dxt1_candidates_around(0, 0, 0);
  EXPECT_EQ(bottom.size, 2u * 3u * 2u);  // green 0, 1 and 2
  const Dxt1CandidateList middle = dxt1_candidates_around(100, 100, 100);
  EXPECT_EQ(middle.size, 16u);
  EXPECT_EQ(middle.items[5].word, pack_565(12, 24 + 1, 12 + 1));  // red r0, green g0, blue b0 + 1
}

}  // namespace
}  // namespace bs
