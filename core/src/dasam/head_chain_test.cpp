#include "dasam/head_chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dasam/head_testing.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::HeadModel;

// A strip of places along x: 0 is well fitting, 1 in between, 2 and 3 far chain points; 4 and
// 5 share a place away from the strip (4 fits well, 5 is a chain point); 6 is a chain point on
// no triangle; 7 to 10 miss one condition of a chain point each.
struct ChainScene {
  HeadModel h;

  ChainScene() {
    h.add({at(0, 0, 0), {h.on("B Spine2", 255)}, {}, {}, 0.5f, 20});
    h.add({at(1, 0, 0), {h.on("B Spine1", 255)}, {}, {}, 2.0f, 20});
    h.add({at(2, 0, 0), {h.on("B Head", 200), h.on("B Spine2", 55)}, {}, {}, 3.0f, 20});
    h.add({at(3, 0, 0), {h.on("B Head", 200), h.on("BF Jaw", 55)}, {}, {}, 4.0f, 20});
    h.add({at(10, 0, 0), {h.on("B Pelvis", 255)}, {}, {}, 0.5f, 20});
    h.add({at(10, 0, 0), {h.on("B Head", 255)}, {}, {}, 5.0f, 20});
    h.add({at(20, 0, 0), {h.on("B Neck", 100), h.on("BF Jaw", 50)}, {}, {}, 3.0f, 20});
    h.add({at(30, 0, 0), {h.on("B Head", 255)}, {}, {}, 3.0f, 12.0});                  // spread not above 12
    h.add({at(31, 0, 0), {h.on("B Head", 255)}, {}, {}, 2.5f, 20});                    // not farther than 2.5
    h.add({at(32, 0, 0), {h.on("B Head", 255)}, {}, {}, 3.0f, 20, /*eyeball=*/true});  // an eyeball
    h.add({at(33, 0, 0), {h.on("B Spine2", 255)}, {}, {}, 3.0f, 20});                  // no head weight
    h.triangle(0, 1, 2);
    h.triangle(1, 2, 3);
  }
};

TEST(HeadChainTest, ChainPointsGiveUpHeadWeightAndWhollyLostOnesTakeTheirSourcesBinding) {
  ChainScene s;
  HeadModel& h = s.h;
  const std::vector<InfluenceList> before = h.model.binding;
  ASSERT_TRUE(h.run(head_chain));

  std::vector<InfluenceList> expected = before;
  expected[2] = {h.on("B Spine2", 255)};  // the heaviest remaining bone takes the head's weight
  expected[3] = before[0];                // reached from place 0 along the strip
  expected[5] = before[4];                // its own place is a source
  expected[6] = {{0, 150}};               // reached from nowhere
  EXPECT_EQ(h.model.binding, expected);
  EXPECT_EQ(h.model.report, std::vector<std::string>{"  Kopfkette umgehaengt: 4 Punkte (davon 3 Vollverlierer) bei x "
                                                     "2.0..20.0, y 0.0..0.0, z 0.0..0.0, Erbdistanz 3.0..5.0"});
  EXPECT_TRUE(h.diagnostics.empty());
}

TEST(HeadChainTest, WithoutChainPointsNothingIsReported) {
  HeadModel h;
  h.add({at(0, 0, 0), {h.on("B Head", 255)}, {}, {}, 3.0f, 11.0});
  h.add({at(1, 0, 0), {h.on("B Head", 255)}, {}, {}, 0.5f, 20});
  h.expect_unchanged(head_chain);
}

TEST(HeadChainTest, TracesGoToTheDiagnosticsBeforeAnyChange) {
  ChainScene s;
  ASSERT_TRUE(s.h.run(head_chain, {{"KETTE_KASTEN", " 0.5, -1,-1 , 3,1,1"}, {"KETTE", ""}}));
  const std::vector<std::string> expected{
      "ZEUGEN (  1.0,  0.0,  0.0) lokal  20.0 dist  2.0      [B Spine1:100%]",
      "ZEUGEN (  2.0,  0.0,  0.0) lokal  20.0 dist  3.0 ->2f [B Head:78%, B Spine2:22%]",
      "ZEUGEN (  3.0,  0.0,  0.0) lokal  20.0 dist  4.0 ->2f [B Head:78%, BF Jaw:22%]",
      "KETTE (2.0,0.0,0.0) lokal 20.0 dist 3.0 [B Head:200, B Spine2:55]",
      "KETTE (3.0,0.0,0.0) lokal 20.0 dist 4.0 [B Head:200, BF Jaw:55]",
      "KETTE (10.0,0.0,0.0) lokal 20.0 dist 5.0 [B Head:255]",
      "KETTE (20.0,0.0,0.0) lokal 20.0 dist 3.0 [B Neck:100, BF Jaw:50]",
  };
  EXPECT_EQ(s.h.diagnostics, expected);
  EXPECT_EQ(s.h.model.report.size(), 1u);

  // A box needs exactly six numbers; a bone beyond the skeleton is named "?".
  ChainScene five;
  five.h.model.binding[2].push_back({250, 1});
  ASSERT_TRUE(five.h.run(head_chain, {{"KETTE_KASTEN", "0.5,-1,-1,3,1"}, {"KETTE", "x"}}));
  ASSERT_EQ(five.h.diagnostics.size(), 4u);
  EXPECT_EQ(five.h.diagnostics[0], "KETTE (2.0,0.0,0.0) lokal 20.0 dist 3.0 [B Head:200, B Spine2:55, ?:1]");
}

// One place per x along the x axis.
Places path_places(std::initializer_list<float> xs) {
  std::vector<SkinVertex> points;
  for (const float x : xs) points.push_back(at(x, 0, 0));
  return number_places(points);
}

TEST(HeadChainTest, TheQueueTakesTheLargerPlaceFirstAmongEqualLengths) {
  // Place 1 lies 1.0 from both sources 0 and 2: the entry of the larger source place comes first
  // and keeps it.
  const Places places = path_places({0, 1, 2});
  const std::vector<std::vector<std::uint32_t>> neighbours{{1}, {0, 2}, {1}};
  const std::vector<std::uint32_t> sources{0, 2};
  const auto from = nearest_sources(places, neighbours, sources);
  EXPECT_EQ(from, (std::vector<std::optional<std::uint32_t>>{0, 2, 2}));
}

TEST(HeadChainTest, AShorterPathLaterTakesThePlaceOverAndItsNeighbours) {
  // Place 2 is first reached from source 0 at 3.0, then from source 1 over place 3 at 2.0; its
  // neighbour 4 must follow the later, shorter path. Place 5 is on no edge.
  const std::vector<SkinVertex> points{at(0, 0, 0), at(4, 0, 0), at(3, 0, 1), at(4, 0, 1), at(3, 0, 2), at(50, 0, 0)};
  const Places places = number_places(points);
  const std::vector<std::vector<std::uint32_t>> neighbours{{2}, {3}, {0, 3, 4}, {1, 2}, {2}, {}};
  const auto from = nearest_sources(places, neighbours, std::vector<std::uint32_t>{0, 1});
  EXPECT_EQ(from, (std::vector<std::optional<std::uint32_t>>{0, 1, 1, 1, 1, std::nullopt}));
}

}  // namespace
}  // namespace bs
