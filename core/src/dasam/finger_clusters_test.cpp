#include "dasam/finger_clusters.h"

#include <gtest/gtest.h>

#include <vector>

namespace bs {
namespace {

// A hand along +x: knuckles at x = 10, palm 5, skeleton fingers 0 to 3 at y = -6, -2, 0, 2.
struct Hand {
  std::vector<Vec3> positions;
  std::vector<HautTriangle> triangles;

  std::uint16_t point(Vec3 p) {
    positions.push_back(p);
    return static_cast<std::uint16_t>(positions.size() - 1);
  }

  // A strip of two rows (y - 0.2 and y + 0.2) from x = 10 to 16, joined by triangles; returns
  // the first point of each row.
  std::array<std::uint16_t, 2> finger(float y) {
    std::vector<std::uint16_t> low, high;
    for (int k = 0; k <= 12; ++k) {
      const float x = 10.0f + 0.5f * static_cast<float>(k);
      low.push_back(point({x, y - 0.2f, 0}));
      high.push_back(point({x, y + 0.2f, 0}));
    }
    for (std::size_t k = 0; k + 1 < low.size(); ++k) {
      triangles.push_back({{low[k], low[k + 1], high[k]}, 0});
      triangles.push_back({{high[k], low[k + 1], high[k + 1]}, 0});
    }
    return {low[0], high[0]};
  }

  std::optional<FingerClusters> assign(std::size_t segment_count = 9) const {
    std::vector<FingerSegment> segments{{{5, 0, 0}, 1, {10, -1.5f, 0}}};
    std::uint8_t bone = 2;
    for (const float y : {-6.0f, -2.0f, 0.0f, 2.0f}) {
      segments.push_back({{10, y, 0}, bone++, {13, y, 0}});
      segments.push_back({{13, y, 0}, bone++, {16, y, 0}});
    }
    segments.resize(segment_count);
    return assign_finger_clusters(positions, triangles, segments, 1.0f, 5.0f, 10.0f);
  }
};

TEST(FingerClustersTest, FingersAreDealtAcrossTheKnuckleRow) {
  struct Case {
    const char* name;
    std::vector<float> rows;  // y of each finger tube, in mesh order
    std::vector<std::uint64_t> fingers;  // in knuckle-row order
  };
  const Case cases[] = {
      {"five with a thumb", {0.5f, -6.0f, 2.5f, -2.5f, -1.5f}, {0, 1, 2, 2, 3}},
      {"three without a thumb", {2.0f, 0.0f, -2.0f}, {1, 2, 3}},
      {"a thumb candidate nearer finger 1", {-1.8f, 0.0f, 2.0f}, {1, 2, 3}},
      {"a thumb and two: the cheapest pair", {-6.0f, -2.0f, 2.0f}, {0, 1, 3}},
      {"a thumb and two near one finger", {-6.0f, 0.0f, 0.6f}, {0, 2, 2}},
  };
  for (const Case& c : cases) {
    Hand hand;
    for (const float y : c.rows) hand.finger(y);
    const auto record = hand.assign();
    ASSERT_TRUE(record) << c.name;
    EXPECT_EQ(record->fingers, c.fingers) << c.name;
    EXPECT_EQ(record->threshold, 10.0f) << c.name;
    EXPECT_EQ(record->cluster_of_position.size(), 26 * c.rows.size()) << c.name;
    EXPECT_EQ(record->finger_of_position.at(PositionKey::of({16.0f, c.rows[0] + 0.2f, 0})),
              record->fingers[record->cluster_of_position.at(PositionKey::of({16.0f, c.rows[0] + 0.2f, 0}))])
        << c.name;
  }
  Hand five;
  for (const float y : {-6.0f, -2.5f, -1.5f, 0.5f, 2.5f}) five.finger(y);
  EXPECT_EQ(five.assign()->lines[0], "26 Orte um (13.0/-6.0/0.0) -> Finger0");
}

TEST(FingerClustersTest, TooFewFingersOrSegmentsGiveNothing) {
  Hand two;
  two.finger(-2);
  two.finger(2);
  EXPECT_FALSE(two.assign());
  Hand three;
  for (const float y : {-2.0f, 0.0f, 2.0f}) three.finger(y);
  EXPECT_TRUE(three.assign());
  EXPECT_FALSE(three.assign(7));
}

TEST(FingerClustersTest, DuplicatePositionsAreOnePlaceAndJoinTheirTriangles) {
  // Two half tubes joined only through a copy of one point (a texture seam): one cluster.
  Hand hand;
  for (const float y : {-2.0f, 2.0f}) hand.finger(y);
  const auto rows = hand.finger(0.0f);
  // At the tips, so that every cutting plane sees the join.
  const std::uint16_t copy = hand.point(hand.positions[rows[1] + 24]);
  const auto other = hand.finger(-1.0f);
  hand.triangles.push_back({{copy, static_cast<std::uint16_t>(other[0] + 24), static_cast<std::uint16_t>(other[1] + 24)}, 0});
  const auto record = hand.assign();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->fingers.size(), 3u);
  EXPECT_EQ(record->cluster_of_position.size(), 4u * 26u);  // the copy adds no position
}

TEST(FingerClustersTest, TheFirstPlaneWithFourIsTakenWhenALaterOneKeepsSix) {
  // Six tubes; below x = 10.5 bridges join the first two and the next two.
  Hand hand;
  std::vector<std::array<std::uint16_t, 2>> starts;
  for (const float y : {-5.0f, -3.0f, -1.0f, 1.0f, 3.0f, 5.0f}) starts.push_back(hand.finger(y));
  for (const std::size_t pair : {0, 2}) {
    const std::uint16_t bridge = hand.point({10.25f, hand.positions[starts[pair][1]].y + 1.0f, 0});
    hand.triangles.push_back({{starts[pair][1], bridge, starts[pair + 1][0]}, 0});
  }
  const auto record = hand.assign();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->threshold, 10.0f);
  EXPECT_EQ(record->fingers.size(), 4u);
}

TEST(FingerClustersTest, DistanceSumTakesTheNearerSegmentOfTheFinger) {
  std::vector<FingerSegment> segments(9);
  segments[3] = {{0, 0, 0}, 0, {2, 0, 0}};
  segments[4] = {{2, 0, 0}, 0, {4, 0, 0}};
  const std::vector<Vec3> points{{1, 3, 0}, {3, 0, 2}, {-4, 3, 0}, {4, 0, 0}};
  EXPECT_EQ(finger_segment_distance_sum(points, segments, 1), 3.0f + 2.0f + 5.0f + 0.0f);
  EXPECT_EQ(finger_segment_distance_sum({}, segments, 1), 0.0f);
}

}  // namespace
}  // namespace bs
