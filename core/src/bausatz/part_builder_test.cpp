/*
 * Tests a list of named build steps: which entries survive when one, both or neither of two
 * weapons is chosen, and how a failing step reports its error. The first test counts references to
 * a shared integer to see that dropped entries also free what their callbacks hold. The second
 * calls one entry three times, changing the mesh and then the entry in between, so its checks
 * depend on their order.
 */
#include "bausatz/part_builder.h"

#include <gtest/gtest.h>

#include <memory>

namespace bs {
namespace {

std::vector<std::string> parts_of(const std::vector<PartBuilder>& list) {
  std::vector<std::string> parts;
  for (const PartBuilder& entry : list) parts.push_back(entry.part);
  return parts;
}

TEST(PartBuilders, KeepOnlyThePartsOfTheWeaponsBeingBuiltAndReleaseTheRest) {
  auto tracker = std::make_shared<int>(0);
  const auto make_list = [&] {
    std::vector<PartBuilder> list;
    for (const char* part : {"FN2000_SAM_Frame", "FN57_SAM_Frame", "FN57", "FN5", "FN2000_SAM_Scope"}) {
      // Each builder owns a reference, so a released builder shows in the count.
      push_part_builder(list, part, [tracker](StaticMeshRecord&) -> std::expected<void, std::string> { return {}; });
    }
    return list;
  };
  struct Case {
    bool rifle, pistol;
    std::vector<std::string> kept;
  };
  // FN5 is one character short of FN57 and stays with the rifle, so the split has to look for all
  // four characters.
  const Case cases[] = {
      {true, false, {"FN2000_SAM_Frame", "FN5", "FN2000_SAM_Scope"}},
      {false, true, {"FN57_SAM_Frame", "FN57"}},
      {true, true, {"FN2000_SAM_Frame", "FN57_SAM_Frame", "FN57", "FN5", "FN2000_SAM_Scope"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    auto list = make_list();
    retain_fn57_entries(list, c.rifle, c.pistol);
    EXPECT_EQ(parts_of(list), c.kept) << c.rifle << c.pistol;
    // The local tracker holds one reference itself, so three kept entries give 4 and an emptied
    // list gives 1.
    EXPECT_EQ(tracker.use_count(), static_cast<long>(1 + c.kept.size()));
  }
}

TEST(PartBuilders, AFailingFirstStepStopsTheBuilderWithItsDebugForm) {
  std::vector<PartBuilder> list;
  int built = 0;
  push_part_builder(list, "FN57_SAM_Frame", [&built](StaticMeshRecord& mesh) -> std::expected<void, std::string> {
    ++built;
    if (mesh.indices.empty()) return std::unexpected(std::string("keine Dreiecke"));
    mesh.indices.push_back(7);
    return {};
  });
  StaticMeshRecord mesh;
  EXPECT_EQ(call_part_builder(list[0], mesh).error(), "keine Dreiecke");
  mesh.indices = {1, 2, 3};
  EXPECT_TRUE(call_part_builder(list[0], mesh).has_value());
  EXPECT_EQ(mesh.indices.size(), 4u);

  list[0].first = [](StaticMeshRecord&) -> std::expected<void, MeshError> {
    return std::unexpected(MeshError::format("Restblock fehlt"));
  };
  EXPECT_EQ(call_part_builder(list[0], mesh).error(), "Format(\"Restblock fehlt\")");
  // Still 2 after three calls: the failing first step kept the builder from running again.
  EXPECT_EQ(built, 2);

  EXPECT_EQ(format_part_variant_name("FN57_SAM_Frame", 3), "FN57_SAM_Frame_3");
  EXPECT_EQ(format_part_variant_name("FN2000_SAM_FCS", "S"), "FN2000_SAM_FCS_S");
}

}  // namespace
}  // namespace bs
