#pragma once
// Ring profiles: one ring about a barrel axis parallel to x whose axial position may change
// along the ring, and the generator that lays a ring of new vertices along it, coloured by the
// points of an existing ring.

#include <cstdint>
#include <expected>
#include <map>
#include <vector>

#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

struct RingProfileKey {
  float angle = 0;  // degrees
  float x = 0;
};

struct RingProfile {
  std::vector<RingProfileKey> keys;  // ascending angle, at least one
  float radius = 0;
  float cy = 0;
  float cz = 0;
};

// A point of an existing ring that colours generated points: its angle (degrees, as the
// profile's keys) and a copy of its vertex.
struct RingSample {
  float angle = 0;
  StaticMeshVertex vertex;
};

// Both kept by a one-byte ring id; sample lists in ascending angle order.
using RingProfiles = std::map<std::uint8_t, RingProfile>;
using RingSamples = std::map<std::uint8_t, std::vector<RingSample>>;

// The point at t (0 to 1) of the arc from the first key's angle to the last one's: x along a
// uniform Catmull-Rom curve through the keys' x, y and z on the circle. The profile must have
// at least one key.
Vec3 eval_ring_profile(const RingProfile& profile, float t);

// Appends `segments` + 1 vertices along the profile of `ring_id`, from its first key's angle to
// its last one's; each takes u, v and its packed vectors from the two samples around its angle.
// Every new vertex number goes into `new_vertices`; the result holds them in 16 bits. Fails with
// "Kante <id> hat nur <count> Stuetzstellen" before appending anything when the ring has no
// profile or no key (count 0) or fewer than two samples (their count).
std::expected<std::vector<std::uint16_t>, MeshError> append_profile_ring(const RingProfiles& profiles,
                                                                        const RingSamples& samples,
                                                                        std::size_t segments, std::uint8_t ring_id,
                                                                        std::vector<StaticMeshVertex>& vertices,
                                                                        std::vector<std::uint64_t>& new_vertices);

}  // namespace bs
