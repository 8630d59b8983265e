/*
 * Checks the strip builder in two ways: small inputs against exact strips, and larger meshes by
 * decoding the strip under the strip rule and comparing the drawn triangles with the input. Both
 * sides of that comparison are brought to one form by canonical and sorted, so neither triangle
 * order nor corner rotation matters, but winding and number do. Settings come from a map through
 * env_of, so the real process environment plays no part. Further cases cover the setting parser,
 * the look-ahead's choice, sections sharing one list and the probe line.
 */
#include "samkopf/strip_weaving.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

#include <fmt/format.h>

namespace bs {
namespace {

using Strip = std::vector<std::uint16_t>;

EnvLookup env_of(std::map<std::string, std::string> values) {
  // The lookup owns its map, so it may outlive the argument. A missing name gives nullopt and an
  // empty text gives an empty string, which WEBEPROBE tells apart.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

Strip weave(const std::vector<StripTriangle>& triangles, std::map<std::string, std::string> env = {},
            std::vector<std::string>* lines = nullptr) {
  Strip strip;
  weave_triangle_strips(triangles, strip, 0, env_of(std::move(env)), [&](std::string_view line) {
    // Without a lines pointer the diagnostics are dropped, though the callback is still set.
    if (lines) lines->emplace_back(line);
  });
  return strip;
}

// The triangle turned so that its smallest corner comes first, its winding kept.
StripTriangle canonical(StripTriangle t) {
  // Rotation alone cannot hide a flipped triangle: (2, 0, 1) becomes (0, 1, 2), but (2, 1, 0)
  // becomes (0, 2, 1).
  const auto smallest = std::min_element(t.begin(), t.end()) - t.begin();
  std::rotate(t.begin(), t.begin() + smallest, t.end());
  return t;
}

// The triangles a strip draws from `base` on, by the strip rule, degenerate ones left out.
std::vector<StripTriangle> decode(const Strip& strip, std::size_t base) {
  std::vector<StripTriangle> drawn;
  // Adding on the left keeps the unsigned test valid for strips of fewer than three indices, which
  // draw nothing.
  for (std::size_t k = 0; base + k + 2 < strip.size(); ++k) {
    const std::uint16_t a = strip[base + k], b = strip[base + k + 1], c = strip[base + k + 2];
    if (a == b || b == c || a == c) continue;
    // k counts from base, so the swap on odd windows follows the section's own parity.
    drawn.push_back(canonical(k % 2 == 0 ? StripTriangle{a, b, c} : StripTriangle{b, a, c}));
  }
  std::sort(drawn.begin(), drawn.end());
  return drawn;
}

// Duplicates are kept, so a triangle drawn twice or lost makes the lists differ even when the mesh
// contains equal triangles.
std::vector<StripTriangle> sorted_canonical(std::vector<StripTriangle> triangles) {
  for (StripTriangle& t : triangles) t = canonical(t);
  std::sort(triangles.begin(), triangles.end());
  return triangles;
}

// A grid of w x h quads, two triangles each, wound alike.
std::vector<StripTriangle> grid(std::uint16_t w, std::uint16_t h) {
  std::vector<StripTriangle> out;
  // A row has w + 1 vertices. The two triangles of a quad run its diagonal in opposite directions,
  // which is what makes them neighbours in the edge map.
  const auto at = [&](int x, int y) { return static_cast<std::uint16_t>(y * (w + 1) + x); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      out.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      out.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
    }
  }
  return out;
}

std::vector<StripTriangle> fan(std::uint16_t spokes) {
  std::vector<StripTriangle> out;
  // The modulo closes the ring: with 40 spokes the last triangle is (0, 40, 1). All triangles meet
  // at hub 0 and the rim edges have no neighbour, so a run of plain steps covers at most three
  // triangles before a turn or restart is needed.
  for (std::uint16_t k = 1; k <= spokes; ++k) out.push_back({0, k, static_cast<std::uint16_t>(k % spokes + 1)});
  return out;
}

std::vector<StripTriangle> random_mesh(std::uint32_t seed, std::size_t count, std::uint16_t vertices) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> corner(0, vertices - 1);
  std::vector<StripTriangle> out;
  while (out.size() < count) {
    const StripTriangle t{static_cast<std::uint16_t>(corner(random)), static_cast<std::uint16_t>(corner(random)),
                          static_cast<std::uint16_t>(corner(random))};
    // Triangles with a repeated corner are rejected because decode leaves them out and the
    // comparison would then fail.
    if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) out.push_back(t);
  }
  return out;
}

TEST(StripWeavingTest, SmallSectionsGiveTheirKnownStrips) {
  struct Case {
    const char* name;
    std::vector<StripTriangle> triangles;
    std::map<std::string, std::string> env;
    Strip expected;
  };
  // The one-way pair can be traced by hand: both triangles run 0 to 1, so neither finds the other
  // through a reversed edge. The higher number leads with 0 1 3, the join adds 3 0 0, and (0, 1,
  // 2) then starts at odd position 5, so 2 comes before 1.
  const Case cases[] = {
      {"nothing", {}, {}, {}},
      {"one triangle in stored order", {{4, 9, 2}}, {}, {4, 9, 2}},
      {"a wound pair: the second's rotation 2 leads", {{0, 1, 2}, {2, 1, 3}}, {}, {3, 2, 1, 0}},
      {"a pair whose shared edge runs one way in both is two strips", {{0, 1, 2}, {0, 1, 3}}, {}, {0, 1, 3, 3, 0, 0, 2, 1}},
      // Lone triangles: the seed scores tie and the first candidate (top of degree bucket 0, the
      // highest number) wins; without seeds the lowest unused triangle starts in stored order.
      {"seeds from the buckets", {{5, 6, 7}, {0, 1, 2}}, {}, {0, 1, 2, 2, 5, 5, 7, 6}},
      {"WEBESAAT=0", {{5, 6, 7}, {0, 1, 2}}, {{"WEBESAAT", "0"}}, {5, 6, 7, 7, 0, 0, 2, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(weave(c.triangles, c.env), c.expected) << c.name;
  }
}

TEST(StripWeavingTest, VariablesTakeOnlyPlainDecimalValues) {
  struct Case {
    std::map<std::string, std::string> env;
    WeaveSettings expected;
  };
  // The two long numbers sit on either side of the 64-bit limit: the largest value is kept, one
  // more falls back to 24. The byte 0xff is not valid UTF-8, so the probe stays off.
  const Case cases[] = {
      {{}, {128, 24, false}},
      {{{"WEBESAAT", "abc"}, {"WEBETIEFE", "-5"}}, {128, 24, false}},
      {{{"WEBESAAT", "-5"}, {"WEBETIEFE", "+"}}, {128, 24, false}},
      {{{"WEBESAAT", "+"}, {"WEBETIEFE", ""}}, {128, 24, false}},
      {{{"WEBESAAT", "+7"}, {"WEBETIEFE", "0"}, {"WEBEPROBE", ""}}, {7, 0, true}},
      {{{"WEBESAAT", "18446744073709551615"}, {"WEBETIEFE", "18446744073709551616"}}, {~std::uint64_t{0}, 24, false}},
      {{{"WEBESAAT", " 3"}, {"WEBEPROBE", "\xff"}}, {128, 24, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_weave_settings(env_of(c.env)), c.expected);
}

TEST(StripWeavingTest, HugeSeedCountsGiveTheSameStrip) {
  const std::vector<StripTriangle> triangles = random_mesh(7, 300, 60);
  // 300 seeds already cover all 300 triangles, so more cannot change the choice. The huge value
  // also shows that the candidate list is reserved by triangle count, as reserving that many
  // entries would throw.
  EXPECT_EQ(weave(triangles, {{"WEBESAAT", "18446744073709551615"}}), weave(triangles, {{"WEBESAAT", "300"}}));
}

// After the first triangle (0, 1, 2) the plain step across 1-2 reaches (2, 1, 3), which only a
// turn can leave; the turn across 0-2 reaches (0, 2, 4) and a run of three more.
TEST(StripWeavingTest, ATurnIsTakenOnlyWhenTheLookAheadFindsItCheaper) {
  const std::vector<StripTriangle> triangles = {{0, 1, 2}, {2, 1, 3}, {3, 1, 8}, {0, 2, 4}, {0, 4, 5}, {5, 4, 6}, {5, 6, 7}};
  const StripWeaver weaver(triangles);
  // The weaver has not taken triangle 0, yet the tail cannot lead back into it: its edges are 0-1,
  // 1-2 and 2-0, while the lookups here ask for 2-1 and 0-2.
  const StripTail tail = StripTail::of(Strip{0, 1, 2}, 0);
  std::vector<std::uint32_t> excluded;
  struct Case {
    std::uint64_t depth;
    std::uint32_t count;
    std::uint32_t triangle;
  };
  // Depth 1 ties (2 against 2), and a tie keeps the plain step.
  for (const Case c : {Case{0, 1, 1}, Case{1, 1, 1}, Case{24, 3, 3}}) {
    // At depth 24 the plain path ends after (3, 1, 8) and costs (1 + 3) / 2 = 2 indices per
    // triangle, while the turn costs (3 + 3) / 4 = 1.5.
    const std::optional<StripExtension> next = weaver.extend_strip(tail, c.depth, excluded);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->count, c.count) << c.depth;
    EXPECT_EQ(next->triangle, c.triangle) << c.depth;
    EXPECT_TRUE(excluded.empty());
  }
  EXPECT_EQ(weaver.extend_strip(tail, 24, excluded)->indices, (std::array<std::uint16_t, 3>{2, 0, 4}));
  // Excluded triangles are not taken; a strip shorter than one triangle has no extension.
  excluded = {1};
  // With triangle 1 excluded there is no plain step left, so even depth 0 yields the turn.
  EXPECT_EQ(weaver.extend_strip(tail, 0, excluded)->triangle, 3u);
  EXPECT_FALSE(weaver.extend_strip(StripTail::of(Strip{0, 1}, 0), 0, excluded));
}

TEST(StripWeavingTest, EveryTriangleComesBackOnceWithItsWinding) {
  struct Case {
    const char* name;
    std::vector<StripTriangle> triangles;
    std::map<std::string, std::string> env;
  };
  // The dense mesh spreads 1800 directed edges over only 25 * 24 = 600 vertex pairs, about three
  // triangles per directed edge, which exercises shared edges far beyond those of a regular
  // surface.
  const Case cases[] = {
      {"grid", grid(17, 9), {}},
      {"grid without look-ahead", grid(17, 9), {{"WEBETIEFE", "0"}}},
      {"grid without seeds", grid(12, 12), {{"WEBESAAT", "0"}}},
      {"fan", fan(40), {}},
      {"random", random_mesh(1, 800, 120), {}},
      {"random dense", random_mesh(2, 600, 25), {{"WEBESAAT", "5"}, {"WEBETIEFE", "3"}}},
  };
  for (const Case& c : cases) {
    const Strip strip = weave(c.triangles, c.env);
    EXPECT_EQ(decode(strip, 0), sorted_canonical(c.triangles)) << c.name;
  }
}

TEST(StripWeavingTest, SectionsWovenIntoOneListNeverJoin) {
  const std::vector<StripTriangle> first = grid(6, 4);
  std::vector<StripTriangle> second = random_mesh(3, 200, 40);
  for (StripTriangle& t : second) {
    // The first grid uses vertices 0 to 34, so the shift by 100 makes it possible to tell from an
    // index which section it belongs to.
    for (std::uint16_t& corner : t) corner = static_cast<std::uint16_t>(corner + 100);
  }
  Strip strip;
  weave_triangle_strips(first, strip, 0, {}, {});
  const std::size_t base = strip.size();
  weave_triangle_strips(second, strip, base, {}, {});

  EXPECT_EQ(decode(Strip(strip.begin(), strip.begin() + base), 0), sorted_canonical(first));
  EXPECT_EQ(decode(strip, base), sorted_canonical(second));
  // The second section opens with its seed's three corners, no join to the first.
  EXPECT_TRUE(std::all_of(strip.begin() + base, strip.begin() + base + 3, [](std::uint16_t v) { return v >= 100; }));
  EXPECT_NE(strip[base], strip[base + 1]);

  // Odd bases: a section behind an odd-length list keeps its parity relative to its own base.
  Strip odd{9};
  weave_triangle_strips(first, odd, 1, {}, {});
  EXPECT_EQ(Strip(odd.begin() + 1, odd.end()), Strip(strip.begin(), strip.begin() + base));
}

TEST(StripWeavingTest, ProbeLineOnlyAboveAThousandTriangles) {
  std::vector<StripTriangle> thousand = grid(25, 20);
  ASSERT_EQ(thousand.size(), 1000u);
  std::vector<std::string> lines;
  weave(thousand, {{"WEBEPROBE", ""}}, &lines);
  EXPECT_TRUE(lines.empty());

  // The grid's vertices end at 26 * 21 - 1 = 545, so this triangle touches none of them and only
  // lifts the count over the limit.
  thousand.push_back({900, 901, 902});
  const Strip strip = weave(thousand, {{"WEBEPROBE", "1"}}, &lines);
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 matches only at the start of the line, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind(fmt::format("  weben: 1001 Dreiecke -> {} Indizes (", strip.size()), 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" Ansaetze (je 4 Aufschlag), "), std::string::npos);
  EXPECT_NE(lines[0].find(", Drehung ["), std::string::npos);

  lines.clear();
  weave(thousand, {}, &lines);
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace bs
