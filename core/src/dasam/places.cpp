/*
 * Walks the points once and looks up the bit patterns of each position in a hash map that leads to
 * the place number; an unknown pattern opens a new place.
 */
#include "dasam/places.h"

#include <array>
#include <bit>
#include <unordered_map>

namespace bs {

namespace {

using PositionBits = std::array<std::uint32_t, 3>;

struct PositionBitsHash {
  std::size_t operator()(const PositionBits& bits) const {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint32_t word : bits) h = (h ^ word) * 0x100000001b3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

Places number_places(std::span<const SkinVertex> points) {
  Places places;
  places.of_point.reserve(points.size());
  std::unordered_map<PositionBits, std::uint32_t, PositionBitsHash> known;
  known.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SkinVertex& p = points[i];
    const PositionBits key{std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                           std::bit_cast<std::uint32_t>(p.z)};
    // The number offered is the size of positions before the push, which is the index the new
    // place then gets. Points at P, Q, P give 0, 1, 0, since try_emplace leaves a known entry
    // unchanged.
    const auto [found, added] = known.try_emplace(key, static_cast<std::uint32_t>(places.positions.size()));
    if (added) {
      places.positions.push_back(position_of(p));
      places.first_point.push_back(static_cast<std::uint32_t>(i));
    }
    places.of_point.push_back(found->second);
  }
  return places;
}

}  // namespace bs
