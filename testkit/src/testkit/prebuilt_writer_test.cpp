#include "testkit/prebuilt_writer.h"

#include <gtest/gtest.h>

#include "sha256/sha256.h"
#include "stages/prebuilt_delta.h"

namespace bs::testkit {
namespace {

Bytes pattern(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  for (std::uint8_t& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

TEST(EncodeDelta, RoundTripsThroughTheDeltaReader) {
  const Bytes original = pattern(5000, 1);
  Bytes grown = original;
  grown.insert(grown.begin() + 1200, 300, 0xAB);
  Bytes moved(original.begin() + 2500, original.end());
  moved.insert(moved.end(), original.begin(), original.begin() + 2500);
  Bytes patched = original;
  patched[10] ^= 1;
  patched[4000] ^= 1;
  const std::pair<Bytes, Bytes> cases[] = {
      {original, original}, {original, grown}, {original, moved}, {original, patched},
      {original, {}},       {{}, original},    {{}, {}},          {bytes_of("short"), bytes_of("shorter")},
  };
  for (const auto& [from, to] : cases) {
    const Bytes delta = encode_delta(from, to);
    const auto result = apply_prebuilt_delta(from, delta);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, to);
  }
  // Runs of the original come back as copies, not as carried bytes.
  EXPECT_LT(encode_delta(original, grown).size(), 400u);
  EXPECT_LT(encode_delta(original, moved).size(), 100u);
}

TEST(MakePrebuiltEntry, CarriesTheDigestsOfBothEnds) {
  const Bytes before = pattern(100, 7);
  const Bytes after = pattern(120, 8);
  const PrebuiltEntry entry = make_prebuilt_entry("x.usx", "Obj", before, after);
  EXPECT_EQ(entry.original_digest, sha256(std::span<const std::uint8_t>(before)));
  EXPECT_EQ(entry.result_digest, sha256(std::span<const std::uint8_t>(after)));
  EXPECT_EQ(apply_prebuilt_delta(before, entry.delta).value(), after);
}

}  // namespace
}  // namespace bs::testkit
