/*
 * Measures and blends points of rings about an axis parallel to x. Angles come from atan2 of z and
 * y about that axis; the side counts reduce them to quarter-degree keys and the order check
 * compares them with the evenly spaced places of `ring_place_angle`. The blending half unpacks a
 * vertex's three byte vectors, turns them about x and packs them again.
 */
#include "waffen/ring_tools.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "vektor/round_half_away.h"

namespace bs {

namespace {

// The suppressor's axis and radius, and where its two wall rings stand.
constexpr float kPistolCy = 0.0042f;
constexpr float kPistolCz = 4.5661f;
constexpr float kPistolRadius = 1.5909f;
constexpr float kPistolRingA = 14.658f;
constexpr float kPistolRingB = 28.796f;

// The rifle muzzle's axis and where its rings stand.
constexpr float kRifleCy = 0.0f;
constexpr float kRifleCz = 5.415f;
constexpr float kRifleRingA = 20.039f;
constexpr float kRifleRingB = 31.828f;

// Vertices are matched to a ring by position within these limits. The minimum radius keeps points
// on the axis out of the rifle count, as they have no meaningful angle.
constexpr float kAxialTolerance = 0.01f;
constexpr float kRadialTolerance = 0.02f;
constexpr float kRifleMinRadius = 0.05f;

struct Decoded {
  float x, y, z;
};

// Bytes 0, 1 and 2 hold z, y and x as (byte - 128) / 127.
Decoded decode(PackedVector packed) {
  // 128 decodes to 0, 255 to 1 and 1 to -1; byte 0 falls slightly below -1.
  const auto component = [&](int shift) {
    return (static_cast<float>((packed.bits >> shift) & 0xFF) - 128.0f) / 127.0f;
  };
  return {component(16), component(8), component(0)};
}

// Blends angle about x, length across x and the x part separately, so a vector halfway between two
// equally long radial ones keeps their length, where a straight mix would shorten it.
PackedVector blend(PackedVector first, PackedVector second, float w) {
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float kTwoPi = 2.0f * kPi;
  const Decoded a = decode(first);
  const Decoded b = decode(second);
  const float phi1 = std::atan2(a.y, a.z);
  const float phi2 = std::atan2(b.y, b.z);
  // The loops below bring the turn to the shorter way round: from 170 to -170 degrees, -340
  // becomes 20 and the midpoint lies at 180, not 0.
  float delta = phi2 - phi1;
  while (delta > kPi) delta -= kTwoPi;
  while (delta < -kPi) delta += kTwoPi;
  const float rho1 = std::sqrt(a.y * a.y + a.z * a.z);
  const float rho2 = std::sqrt(b.y * b.y + b.z * b.z);
  const float rho = rho1 + w * (rho2 - rho1);
  const float phi = phi1 + w * delta;
  const float z = rho * std::cos(phi);
  const float y = rho * std::sin(phi);
  const float x = a.x + w * (b.x - a.x);
  // The top byte is carried over from `first`; that of `second` is dropped.
  return PackedVector{pack_unit_vector(x, y, z).bits | (first.bits & 0xFF000000u)};
}

}  // namespace

float axis_distance(const StaticMeshVertex& vertex, float cy, float cz) {
  const float dy = vertex.y - cy;
  const float dz = vertex.z - cz;
  return std::sqrt(dy * dy + dz * dz);
}

PackedFrame packed_frame(const StaticMeshVertex& vertex) { return {vertex.tangent, vertex.binormal, vertex.normal}; }

// The slot order must match `packed_frame`, since the blend pairs the vectors by slot.
void set_packed_frame(StaticMeshVertex& vertex, const PackedFrame& frame) {
  vertex.tangent = frame[0];
  vertex.binormal = frame[1];
  vertex.normal = frame[2];
}

// Place 0 sits at 180 degrees and the angle falls from there: of 12 places, place 3 is at 90 and
// place 9 at -90. Place n gives -180, the direction of place 0 again.
float ring_place_angle(std::size_t i, std::size_t n) {
  return static_cast<float>(i) * -360.0f / static_cast<float>(n) + 180.0f;
}

float ring_angle(const StaticMeshVertex& vertex, float cy, float cz) {
  return std::atan2(vertex.z - cz, vertex.y - cy) * kDegreesPerRadian;
}

// Turns the angle into a key that rises with the ring places: 180 degrees gives 0, 90 gives 90 and
// -90 gives 270. The loops fold -180, which gives 360, back to 0.
float ring_angle_key(const StaticMeshVertex& vertex, float cy, float cz) {
  float key = std::atan2(vertex.z - cz, vertex.y - cy) * -kDegreesPerRadian + 180.0f;
  while (key < 0.0f) key += 360.0f;
  while (key >= 360.0f) key -= 360.0f;
  return key;
}

// Converting a NaN or out-of-range float to an integer is undefined in C++, so those cases are
// settled before the cast, which cuts off the fraction.
std::int32_t saturating_i32(float value) {
  if (std::isnan(value)) return 0;
  // 2^31 is exact as a float; every float below it in magnitude converts without overflow.
  constexpr float kLimit = 2147483648.0f;
  if (value >= kLimit) return std::numeric_limits<std::int32_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// A step is a quarter of a degree, so 120 degrees gives 480. Neighbours of a 96-sided ring are
// 3.75 degrees or 15 steps apart and stay distinct.
std::int32_t quarter_degree_key(const StaticMeshVertex& vertex, float cy, float cz) {
  return saturating_i32(round_half_away(std::atan2(vertex.z - cz, vertex.y - cy) * kDegreesPerRadian * 4.0f));
}

// Plain < with a NaN breaks the ordering std::sort needs; here NaNs are equal to one another and
// come after every number.
bool less_nan_last(float a, float b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// The set merges points at the same angle, so a seam point or a second ring in the same place adds
// no side.
std::size_t count_ring_sides(const StaticMeshRecord& mesh, float x0, float cy, float cz, float r) {
  std::set<std::int32_t> keys;
  for (const StaticMeshVertex& vertex : mesh.vertices) {
    if (std::fabs(vertex.x - x0) <= kAxialTolerance &&
        std::fabs(axis_distance(vertex, cy, cz) - r) <= kRadialTolerance) {
      keys.insert(quarter_degree_key(vertex, cy, cz));
    }
  }
  return keys.size();
}

std::size_t count_pistol_ring_sides(const StaticMeshRecord& mesh) {
  return count_ring_sides(mesh, kPistolRingA, kPistolCy, kPistolCz, kPistolRadius);
}

// Unlike `count_ring_sides` this asks for no particular radius: any vertex at x0 far enough off
// the axis counts.
std::size_t count_rifle_ring_sides(const StaticMeshRecord& mesh, float x0) {
  std::set<std::int32_t> keys;
  for (const StaticMeshVertex& vertex : mesh.vertices) {
    if (std::fabs(vertex.x - x0) <= kAxialTolerance && axis_distance(vertex, kRifleCy, kRifleCz) >= kRifleMinRadius) {
      keys.insert(quarter_degree_key(vertex, kRifleCy, kRifleCz));
    }
  }
  return keys.size();
}

// Judges by side counts alone; both rings must have 6.
bool pistol_rings_are_original(const StaticMeshRecord& mesh) {
  return count_pistol_ring_sides(mesh) == 6 &&
         count_ring_sides(mesh, kPistolRingB, kPistolCy, kPistolCz, kPistolRadius) == 6;
}

bool rifle_rings_are_original(const StaticMeshRecord& mesh) {
  return count_rifle_ring_sides(mesh, kRifleRingA) == 6 && count_rifle_ring_sides(mesh, kRifleRingB) == 6;
}

// The spacing follows from the ring's size, so a wall must come without its seam point: seven
// entries would be measured against 360 / 7 degrees. An empty ring passes.
std::expected<void, std::string> check_ring_order(std::string_view ring_name, std::span<const std::uint32_t> ring,
                                                  std::span<const StaticMeshVertex> vertices, float cy, float cz) {
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const float expected = ring_place_angle(i, ring.size());
    const float actual = ring_angle(vertices[ring[i]], cy, cz);
    const float d = std::fmod(std::fabs(actual - expected), 360.0f);
    // Measures across the jump at 180: -179.9 against 180 differs by 359.9, which becomes 0.1.
    const float deviation = d <= 180.0f ? d : 360.0f - d;
    // Written as a negation so that a NaN angle is refused too.
    if (!(deviation <= 1.0f)) {
      return std::unexpected(
          fmt::format("{}: Platz {} sitzt bei {:.1f} statt {:.1f} Grad -- der Ring ist falsch sortiert", ring_name, i,
                      actual, expected));
    }
  }
  return {};
}

PackedFrame interpolate_packed_normals(const PackedFrame& first, const PackedFrame& second, float w) {
  return {blend(first[0], second[0], w), blend(first[1], second[1], w), blend(first[2], second[2], w)};
}

// Repeated corners count each time. For a single triangle 3 means it lies wholly in the set, 1 or
// 2 that it straddles the edge.
std::size_t count_indices_in_set(std::span<const std::uint16_t> corners, const std::set<std::uint32_t>& set) {
  if (set.empty()) return 0;
  std::size_t count = 0;
  for (std::uint16_t corner : corners) count += set.contains(corner) ? 1 : 0;
  return count;
}

}  // namespace bs
