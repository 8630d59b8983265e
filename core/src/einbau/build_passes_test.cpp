/*
 * Runs plan_build_passes over a table of weapon choices and compares the whole plan: the single
 * flag, the passes and the base's variant. Passes are flattened to tuples, so one comparison
 * covers their number, order, variant and flags. A separate field of the context shows that the
 * rest is carried over.
 */
#include "einbau/build_passes.h"

#include <gtest/gtest.h>

#include <tuple>

namespace bs {
namespace {

// (variant, rifle, pistol, knife) of one pass.
using PassShape = std::tuple<int, int, int, int>;

// Keeps the plan's order, so swapped rifle and pistol passes fail the comparison.
std::vector<PassShape> shapes(const BuildPasses& plan) {
  std::vector<PassShape> out;
  for (const BuildContext& p : plan.passes) out.emplace_back(p.variant, p.for_rifle, p.for_pistol, p.for_knife);
  return out;
}

TEST(BuildPasses, EachWeaponChoiceGivesItsPasses) {
  struct Case {
    const char* what;
    std::uint8_t rifle, pistol, knife;
    bool single;
    std::vector<PassShape> passes;
    // For a single plan this is the merged variant, even 0 for the empty choice.
    int base_variant;
  };
  // The options' own variant is 1 unless a pass takes Double Agent parts.
  const Case cases[] = {
      {"nothing", 0, 0, 0, true, {{0, 0, 0, 0}}, 0},
      {"Double Agent rifle, game pistol", 5, 0, 0, true, {{5, 1, 0, 0}}, 5},
      {"Double Agent rifle and knife", 5, 0, 1, true, {{5, 1, 0, 1}}, 5},
      {"FiveSeven alone", 0, 4, 0, true, {{4, 0, 1, 0}}, 4},
      {"one variant for both", 5, 5, 1, true, {{5, 1, 1, 1}}, 5},
      {"full rifle rebuild with a new-design pistol", 2, 4, 0, true, {{4, 1, 1, 0}}, 4},
      {"full rifle rebuild with the service pistol", 2, 3, 0, true, {{3, 1, 1, 0}}, 3},
      {"Double Agent rifle, new-design pistol", 5, 3, 0, false, {{5, 1, 0, 0}, {3, 0, 1, 0}}, 5},
      {"new-design rifle variant with a rebuilt pistol", 4, 2, 0, false, {{4, 1, 0, 0}, {2, 0, 1, 0}}, 1},
      {"knife rides on the Double Agent pistol", 2, 5, 1, false, {{2, 1, 0, 0}, {5, 0, 1, 1}}, 5},
      {"Double Agent knife alone", 0, 0, 1, false, {{5, 0, 0, 1}}, 5},
      {"knife beside one other variant", 3, 3, 1, false, {{3, 1, 0, 0}, {3, 0, 1, 0}, {5, 0, 0, 1}}, 5},
  };
  for (const Case& c : cases) {
    BuildOptions options;
    options.rifle_variant = c.rifle;
    options.pistol_variant = c.pistol;
    options.da_knife = c.knife;
    // The planning code never sets this field, so the value can reach the base and the passes only
    // through copies of the context.
    options.context.rifle_sides = 36;
    const BuildPasses plan = plan_build_passes(options);
    // EXPECT lets the remaining rows run after a mismatch, and `what` tells which row failed.
    EXPECT_EQ(plan.single, c.single) << c.what;
    EXPECT_EQ(shapes(plan), c.passes) << c.what;
    EXPECT_EQ(plan.base.variant, c.base_variant) << c.what;
    // The base and every pass carry the rest of the options' context.
    EXPECT_EQ(plan.base.rifle_sides, 36u) << c.what;
    for (const BuildContext& pass : plan.passes) EXPECT_EQ(pass.rifle_sides, 36u) << c.what;
  }
}

}  // namespace
}  // namespace bs
