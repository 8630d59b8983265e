/*
 * Tests the bundle part parser on valid, truncated and damaged bytes, and the lookup of an entry
 * by name. The test kit turns a described part into bytes, so the expected values stand next to
 * the input. Truncation is tried at every length, while damaged counts are also watched for the
 * size of the allocations they cause.
 */
#include "dagent/bundle_part.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "testkit/allocation_probe.h"
#include "testkit/da_mesh_kit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;

testkit::KitBundlePart two_triangles() {
  return {{{1, 2, 3, 0.25f, 0.5f, 0x11, 0x22, 0x33}, {4, 5, 6, -1, 2, 0x44, 0x55, 0x66}, {7, 8, 9, 0, 0, 1, 2, 3}},
          {0, 1, 2, 2, 1, 0},
          {{1, "FN2000new"}, {1, "Glas\xC3\xA4"}}};
}

TEST(ParseBundlePart, ReadsVerticesIndicesAndSections) {
  Bytes bytes = testkit::bundle_part_bytes(two_triangles());
  bytes.push_back(0xEE);  // bytes after the last section are not looked at
  const auto part = parse_bundle_part(bytes);
  ASSERT_TRUE(part) << part.error();
  ASSERT_EQ(part->vertices.size(), 3u);
  // Here u and v come before x, y and z, as the vertex type declares them; in the bytes the
  // position comes first.
  const StaticMeshVertex want{0.25f, 0.5f, 1, 2, 3, {0x11}, {0x22}, {0x33}};
  EXPECT_EQ(part->vertices[0], want);
  EXPECT_EQ(part->vertices[1].u, -1.0f);
  EXPECT_EQ(part->indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 1, 0}));
  EXPECT_EQ(part->sections, (std::vector<DaSection>{{1, "FN2000new"}, {1, "Glas\xC3\xA4"}}));

  // The sections are not tied to the indices.
  testkit::KitBundlePart loose = two_triangles();
  // A section of 40 triangles is accepted although the part has indices for only two.
  loose.sections = {{40, "x"}};
  EXPECT_TRUE(parse_bundle_part(testkit::bundle_part_bytes(loose)));
}

// Every prefix of a valid part fails: with "Buendel zu kurz" where a count is cut off, "kurz"
// where a vertex, an index or a section's name is.
TEST(ParseBundlePart, EveryTruncatedPrefixFailsWithItsText) {
  const Bytes bytes = testkit::bundle_part_bytes(two_triangles());
  // With three vertices, six indices and a nine-byte first name the counts start at 0, 100, 116,
  // 120 and 134. A prefix of 100 to 103 bytes therefore lacks the index count, while one of 104
  // already fails on the indices.
  const std::size_t index_count_at = 4 + 3 * 32;
  const std::size_t section_count_at = index_count_at + 4 + 6 * 2;
  const std::size_t second_section_at = section_count_at + 4 + 4 + 1 + 9;
  const auto count_cut = [&](std::size_t n) {
    for (const std::size_t at : {std::size_t{0}, index_count_at, section_count_at, section_count_at + 4,
                                 second_section_at}) {
      if (n >= at && n < at + 4) return true;
    }
    return false;
  };
  // The full length is left out, since that prefix would be valid.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    // A fresh allocation of exactly the prefix, so that the sanitizer sees any read past it.
    const auto prefix = std::make_unique<std::uint8_t[]>(n);
    std::copy_n(bytes.begin(), n, prefix.get());
    const auto got = parse_bundle_part({prefix.get(), n});
    ASSERT_FALSE(got) << n;
    EXPECT_EQ(got.error(), count_cut(n) ? "Buendel zu kurz" : "kurz") << n;
  }
}

TEST(ParseBundlePart, DamagedCountsAndNames) {
  const auto with_u32 = [](std::vector<std::uint32_t> words) {
    Bytes out;
    for (const auto w : words) testkit::put_u32(out, w);
    return out;
  };
  struct Case {
    std::string_view label;
    Bytes bytes;
    std::string want;
  };
  Bytes bad_name = with_u32({0, 0, 1, 0});
  // 0xC3 opens a two-byte character, but 0x28 cannot continue one.
  bad_name.insert(bad_name.end(), {2, 0xC3, 0x28});
  Bytes surrogate = with_u32({0, 0, 1, 0});
  // The three bytes encode U+D800, a surrogate, which UTF-8 does not allow.
  surrogate.insert(surrogate.end(), {3, 0xED, 0xA0, 0x80});
  // In the case of two sections, the first takes its triangle count and then one zero byte as the
  // length of an empty name. Three bytes remain, too few for the second count. The huge section
  // count gets as far as its first section, whose name length is missing.
  const std::vector<Case> cases = {
      {"huge vertex count", with_u32({0xFFFF'FFFF, 1, 2}), "kurz"},
      {"huge index count", with_u32({0, 0xFFFF'FFFF, 7}), "kurz"},
      {"huge section count", with_u32({0, 0, 0xFFFF'FFFF, 1}), "kurz"},
      {"section count beyond its sections", with_u32({0, 0, 2, 0, 0}), "Buendel zu kurz"},
      {"a name that is no UTF-8", bad_name, "Sectionname kaputt"},
      {"an encoded surrogate", surrogate, "Sectionname kaputt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::expected<DaPart, std::string> got;
    const auto largest = testkit::largest_allocation_during([&] { got = parse_bundle_part(c.bytes); });
    EXPECT_EQ(got, std::unexpected(c.want));
    // Nothing is reserved for what the bytes cannot hold.
    if (largest) {
      // Reserving 0xFFFFFFFF vertices of 32 bytes would ask for about 128 GiB. The probe may give
      // no figure, in which case only the error text is checked.
      EXPECT_LT(*largest, 4096u);
    }
  }
}

TEST(ReadBundlePart, FindsTheExactEntry) {
  const auto part_bytes = std::make_shared<const std::vector<std::uint8_t>>(testkit::bundle_part_bytes(two_triangles()));
  // The names differ only in case and the entry without a payload comes first, so a lookup that
  // ignored case would pick the wrong one.
  const std::vector<AssetItem> bundle = {{"teil/Google_SC4", nullptr}, {"teil/google_SC4", part_bytes}};
  const auto part = read_bundle_part(bundle, "google_SC4");
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(part->sections.size(), 2u);
  EXPECT_EQ(read_bundle_part(bundle, "google"), std::unexpected(std::string("teil/google nicht im Buendel")));
  EXPECT_EQ(read_bundle_part(bundle, "Google_SC4"), std::unexpected(std::string("Buendel zu kurz")));

  std::size_t pos = 2;
  const Bytes four = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(read_bundle_u32(four, pos), 0x06050403u);
  EXPECT_EQ(pos, 6u);
  // No bytes are left at position 6, and the failed read must not move it.
  EXPECT_EQ(read_bundle_u32(four, pos), std::unexpected(std::string("Buendel zu kurz")));
  EXPECT_EQ(pos, 6u);
}

}  // namespace
}  // namespace bs
