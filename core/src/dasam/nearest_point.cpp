/*
 * Answers nearest-candidate queries either by walking a tree of boxes or by a plain scan. The
 * constructor copies the candidates' coordinates as doubles and lets build() group their numbers
 * into leaf ranges of order_; nearest() then walks nodes_ depth first with its own stack. An empty
 * nodes_ is the signal for scan(), so the constructor's early returns need no separate flag. Both
 * paths compare squared_distance_f64 values and settle ties by the lowest point number, which is
 * what makes their answers agree.
 */
#include "dasam/nearest_point.h"

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

constexpr std::uint32_t kLeafSize = 8;

std::array<double, 3> coordinates(const SkinVertex& p) { return {p.x, p.y, p.z}; }

bool finite(const std::array<double, 3>& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Whether (d, point) comes before the best so far.
bool better(double d, std::uint32_t point, const std::optional<std::uint32_t>& best, double best_distance) {
  // The number must be compared explicitly, since leaves hand over points in the order nth_element
  // left them, not ascending.
  return !best || d < best_distance || (d == best_distance && point < *best);
}

}  // namespace

double squared_distance_f64(const SkinVertex& a, const SkinVertex& b) {
  // Widening comes before subtracting, so the difference is not rounded to float and squares of
  // very large floats do not overflow.
  const double dx = static_cast<double>(a.x) - static_cast<double>(b.x);
  const double dy = static_cast<double>(a.y) - static_cast<double>(b.y);
  const double dz = static_cast<double>(a.z) - static_cast<double>(b.z);
  return dx * dx + dy * dy + dz * dz;
}

std::optional<std::uint32_t> nearest_point_scan(std::span<const SkinVertex> points,
                                                std::span<const std::uint32_t> candidates,
                                                const SkinVertex& position) {
  std::optional<std::uint32_t> best;
  double best_distance = 0;
  for (const std::uint32_t c : candidates) {
    const double d = squared_distance_f64(points[c], position);
    // The strict comparison keeps the earlier candidate on a tie, so the lowest number wins only
    // because the candidates ascend.
    if (!best || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

NearestPoints::NearestPoints(std::span<const SkinVertex> points, std::vector<std::uint32_t> candidates)
    : points_(points), candidates_(std::move(candidates)) {
  positions_.reserve(candidates_.size());
  for (const std::uint32_t c : candidates_) {
    positions_.push_back(coordinates(points_[c]));
    if (!finite(positions_.back())) return;  // the scan answers for such points
  }
  if (candidates_.empty()) return;
  order_.resize(candidates_.size());
  for (std::uint32_t k = 0; k < order_.size(); ++k) order_[k] = k;
  // An estimate only: 20 candidates reserve 6 nodes but split into 10 and 10, then four leaves of
  // 5, making 7. Growth is harmless because build() addresses nodes by number, not by reference,
  // across its recursion.
  nodes_.reserve(2 * candidates_.size() / kLeafSize + 1);
  build(0, static_cast<std::uint32_t>(order_.size()));
}

std::int32_t NearestPoints::build(std::uint32_t begin, std::uint32_t end) {
  Node node;
  node.begin = begin;
  node.end = end;
  node.low = node.high = positions_[order_[begin]];
  for (std::uint32_t k = begin; k < end; ++k) {
    const auto& p = positions_[order_[k]];
    for (int a = 0; a < 3; ++a) {
      node.low[a] = std::min(node.low[a], p[a]);
      node.high[a] = std::max(node.high[a], p[a]);
    }
  }
  const auto at = static_cast<std::int32_t>(nodes_.size());
  // A node is stored before its children, so the root is number 0, where nearest() starts.
  nodes_.push_back(node);
  if (end - begin <= kLeafSize) return at;
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (node.high[a] - node.low[a] > node.high[axis] - node.low[axis]) axis = a;
  }
  // More than kLeafSize entries remain here, so both halves are non-empty and the recursion ends.
  // Splitting by count works even when all positions coincide.
  const std::uint32_t middle = begin + (end - begin) / 2;
  std::nth_element(order_.begin() + begin, order_.begin() + middle, order_.begin() + end,
                   [&](std::uint32_t a, std::uint32_t b) { return positions_[a][axis] < positions_[b][axis]; });
  const std::int32_t left = build(begin, middle);
  const std::int32_t right = build(middle, end);
  nodes_[static_cast<std::size_t>(at)].left = left;
  nodes_[static_cast<std::size_t>(at)].right = right;
  return at;
}

std::optional<std::uint32_t> NearestPoints::scan(const SkinVertex& position) const {
  return nearest_point_scan(points_, candidates_, position);
}

std::optional<std::uint32_t> NearestPoints::nearest(const SkinVertex& position) const {
  const std::array<double, 3> p = coordinates(position);
  if (nodes_.empty() || !finite(p)) return scan(position);
  // The squared distance from p to a box: each term is at most that of any point inside, and
  // the sum rounds no higher, so a box beyond the best holds no point that could tie or win.
  auto box_distance = [&](const Node& node) {
    double sum = 0;
    for (int a = 0; a < 3; ++a) {
      const double gap = p[a] < node.low[a] ? node.low[a] - p[a] : (p[a] > node.high[a] ? p[a] - node.high[a] : 0.0);
      sum += gap * gap;
    }
    return sum;
  };
  std::optional<std::uint32_t> best;
  double best_distance = 0;
  std::vector<std::pair<std::int32_t, double>> stack{{0, box_distance(nodes_[0])}};
  while (!stack.empty()) {
    const auto [at, reach] = stack.back();
    stack.pop_back();
    // The best may have improved since this box was pushed, so its distance is tested again here.
    // A box at exactly the best distance is still opened, as it may hold a lower number.
    if (best && reach > best_distance) continue;
    const Node& node = nodes_[static_cast<std::size_t>(at)];
    if (node.left < 0) {
      for (std::uint32_t k = node.begin; k < node.end; ++k) {
        const std::uint32_t point = candidates_[order_[k]];
        const double d = squared_distance_f64(points_[point], position);
        if (better(d, point, best, best_distance)) {
          best = point;
          best_distance = d;
        }
      }
      continue;
    }
    const double left = box_distance(nodes_[static_cast<std::size_t>(node.left)]);
    const double right = box_distance(nodes_[static_cast<std::size_t>(node.right)]);
    // The nearer box is searched first: pushed last.
    if (left <= right) {
      stack.emplace_back(node.right, right);
      stack.emplace_back(node.left, left);
    } else {
      stack.emplace_back(node.left, left);
      stack.emplace_back(node.right, right);
    }
  }
  return best;
}

}  // namespace bs
