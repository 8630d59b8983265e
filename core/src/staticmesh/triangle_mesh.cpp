/*
 * Merges the corners of a triangle list into shared vertices, gives each a tangent frame and hands
 * the result to a static mesh. The merge first picks one corner order from the sign of the list's
 * volume, then numbers the corners through a hash table of quantised keys. Only with those numbers
 * settled can each triangle's texture directions be summed at its vertices, and packing turns the
 * sums into frames last. A vertex's number indexes its corner, both its sums and its packed form
 * alike.
 */
#include "staticmesh/triangle_mesh.h"

#include <array>
#include <bit>
#include <cmath>
#include <fmt/format.h>

#include "staticmesh/geometry_replace.h"
#include "vektor/round_i64.h"

namespace bs {

namespace {

// The limit itself is refused, so at most 65,535 vertices pass and the highest index is 65,534.
constexpr std::size_t kVertexLimit = 65'536;
constexpr float kDegenerateUv = 1e-12f;
constexpr float kShortVector = 1e-9f;

using CornerKey = std::array<std::int64_t, 8>;

CornerKey corner_key(const MeshCorner& c) {
  // Rounding sorts values into cells, so closeness alone does not merge: x = 0.00004 scales to 0.4
  // and gives 0, x = 0.00006 scales to 0.6 and gives 1.
  const auto q = [](float value, double scale) { return round_to_i64(static_cast<double>(value) * scale); };
  return {q(c.x, 10'000.0), q(c.y, 10'000.0), q(c.z, 10'000.0), q(c.u, 16'384.0),
          q(c.v, 16'384.0), q(c.nx, 1'000.0), q(c.ny, 1'000.0), q(c.nz, 1'000.0)};
}

std::uint64_t hash_key(const CornerKey& key) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  for (std::int64_t part : key) {
    h ^= static_cast<std::uint64_t>(part);
    h *= 0xFF51AFD7ED558CCDull;
    // Multiplying carries only towards higher bits while the table's mask keeps the low ones; this
    // brings the high half back down.
    h ^= h >> 32;
  }
  return h;
}

// Corner keys to vertex numbers: open addressing over a power-of-two table of vertex numbers;
// the keys themselves are kept once, in vertex order.
class CornerTable {
 public:
  // The number of the corner's key: an earlier vertex's, or the next one when the key is new.
  std::uint32_t number(const CornerKey& key, bool& added) {
    // Keeps at least half the slots empty, which is what ends the probing below, and makes the
    // first slots before the mask needs them. With 512 keys in 1024 slots, 2 * 513 = 1026 doubles
    // the table.
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    std::size_t at = hash_key(key) & (slots_.size() - 1);
    for (;;) {
      const std::uint32_t slot = slots_[at];
      if (slot == kEmpty) break;
      if (keys_[slot] == key) {
        added = false;
        return slot;
      }
      at = (at + 1) & (slots_.size() - 1);
    }
    // Matches the corner's position in the caller's list, as both grow only on a new key.
    const auto fresh = static_cast<std::uint32_t>(keys_.size());
    slots_[at] = fresh;
    keys_.push_back(key);
    added = true;
    return fresh;
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

  void grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, 2 * slots_.size()), kEmpty);
    for (std::uint32_t n = 0; n < keys_.size(); ++n) {
      // A key's slot depends on the table size, so each is placed anew; the stored keys are
      // distinct and need no comparing.
      std::size_t at = hash_key(keys_[n]) & (slots.size() - 1);
      while (slots[at] != kEmpty) at = (at + 1) & (slots.size() - 1);
      slots[at] = n;
    }
    slots_ = std::move(slots);
  }

  std::vector<std::uint32_t> slots_;
  std::vector<CornerKey> keys_;
};

Vec3 position_of_corner(const MeshCorner& c) { return {c.x, c.y, c.z}; }

// Six times the list's signed volume, each triangle's share formed in f32 and summed in f64.
bool turns_inside_out(std::span<const MeshTriangle> triangles) {
  double volume = 0;
  for (const MeshTriangle& t : triangles) {
    // The corners (1, 0, 0), (0, 1, 0), (0, 0, 1) give a triple product of 1 and add 1/6, the
    // volume of their tetrahedron with the origin.
    const float triple = dot(position_of_corner(t.corners[0]),
                             cross(position_of_corner(t.corners[1]), position_of_corner(t.corners[2])));
    volume += static_cast<double>(triple) / 6.0;
  }
  // An empty list sums to 0 and a NaN sum compares false; both leave the corner order as it
  // stands.
  return volume > 0;
}

Vec3 unit_or(Vec3 v, Vec3 fallback) {
  const float len = length(v);
  // A NaN length fails this comparison too and gives the fallback.
  return len > kShortVector ? v / len : fallback;
}

}  // namespace

std::expected<DedupedMesh, std::string> dedupe_vertices(std::span<const MeshTriangle> triangles) {
  // Swapping corners 1 and 2 reverses a triangle's facing; one order for the whole list keeps
  // neighbours consistent with each other.
  const std::array<std::size_t, 3> order =
      turns_inside_out(triangles) ? std::array<std::size_t, 3>{0, 2, 1} : std::array<std::size_t, 3>{0, 1, 2};

  CornerTable table;
  std::vector<MeshCorner> corners;
  DedupedMesh mesh;
  mesh.indices.reserve(3 * triangles.size());
  for (const MeshTriangle& t : triangles) {
    for (std::size_t k : order) {
      const MeshCorner& corner = t.corners[k];
      bool added = false;
      const std::uint32_t number = table.number(corner_key(corner), added);
      if (added) corners.push_back(corner);
      // Past the limit the indices are of no use; the vertices are still counted for the message.
      if (corners.size() < kVertexLimit) mesh.indices.push_back(static_cast<std::uint16_t>(number));
    }
  }
  if (corners.size() >= kVertexLimit) {
    return std::unexpected(fmt::format("{} Vertices \u2014 mehr als u16 traegt", corners.size()));
  }
  const std::vector<std::uint16_t>& numbers = mesh.indices;

  std::vector<Vec3> tangents(corners.size());
  std::vector<Vec3> bitangents(corners.size());
  for (std::size_t i = 0; i + 2 < numbers.size(); i += 3) {
    const MeshCorner& c0 = corners[numbers[i]];
    const MeshCorner& c1 = corners[numbers[i + 1]];
    const MeshCorner& c2 = corners[numbers[i + 2]];
    const float du1 = c1.u - c0.u, dv1 = c1.v - c0.v;
    const float du2 = c2.u - c0.u, dv2 = c2.v - c0.v;
    const float det = du1 * dv2 - dv1 * du2;
    // Texture points on one line, such as (0, 0), (0.5, 0.5), (1, 1), give 0.5 * 1 - 0.5 * 1 = 0
    // and no direction to divide out. A vertex with only such triangles gets its frame from the
    // normal.
    if (std::abs(det) < kDegenerateUv) continue;
    const Vec3 e1 = position_of_corner(c1) - position_of_corner(c0);
    const Vec3 e2 = position_of_corner(c2) - position_of_corner(c0);
    const float r = 1.0f / det;
    // Solves e1 = t * du1 + b * dv1 and e2 = t * du2 + b * dv2. The results are not normalised, so
    // a triangle with more length per texture unit weighs more in the sums.
    const Vec3 t = (e1 * dv2 - e2 * dv1) * r;
    const Vec3 b = (e2 * du1 - e1 * du2) * r;
    for (std::size_t k = 0; k < 3; ++k) {
      tangents[numbers[i + k]] = tangents[numbers[i + k]] + t;
      bitangents[numbers[i + k]] = bitangents[numbers[i + k]] + b;
    }
  }

  mesh.vertices = pack_vertex_tangent_frames(corners, tangents, bitangents);
  return mesh;
}

std::vector<StaticMeshVertex> pack_vertex_tangent_frames(std::span<const MeshCorner> corners,
                                                         std::span<const Vec3> tangent_sums,
                                                         std::span<const Vec3> bitangent_sums) {
  std::vector<StaticMeshVertex> vertices;
  vertices.reserve(corners.size());
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const MeshCorner& c = corners[i];
    const Vec3 normal = unit_or({c.nx, c.ny, c.nz}, {0, 0, 1});

    const Vec3 sum = tangent_sums[i];
    Vec3 along;
    if (const float len = length(sum); len > kShortVector) {
      // One Gram-Schmidt step away from the normal.
      const Vec3 t = sum / len;
      // With normal +z, t = (0.707, 0, 0.707) loses its z part and leaves (0.707, 0, 0), which is
      // why the length is restored afterwards.
      along = t - normal * dot(t, normal);
    } else {
      // The axis must not be nearly parallel to the normal, or the cross product would vanish. For
      // normal +z it is +x, and the result is -y.
      const Vec3 axis = std::abs(normal.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
      along = cross(axis, normal);
    }
    const Vec3 tangent = unit_or(along, {1, 0, 0});

    // The bitangent sum is negated but not made perpendicular to the other two.
    const Vec3 bsum = bitangent_sums[i];
    const float blen = length(bsum);
    const Vec3 binormal = blen > kShortVector ? (bsum / blen) * -1.0f : cross(normal, tangent);

    StaticMeshVertex vertex;
    vertex.u = c.u;
    vertex.v = c.v;
    vertex.x = c.x;
    vertex.y = c.y;
    vertex.z = c.z;
    vertex.tangent = pack_unit_vector(tangent.x, tangent.y, tangent.z);
    vertex.binormal = pack_unit_vector(binormal.x, binormal.y, binormal.z);
    vertex.normal = pack_unit_vector(normal.x, normal.y, normal.z);
    vertices.push_back(vertex);
  }
  return vertices;
}

std::expected<void, std::string> triangles_to_static_mesh(StaticMeshRecord& mesh,
                                                          std::span<const MeshTriangle> triangles) {
  auto deduped = dedupe_vertices(triangles);
  if (!deduped) return std::unexpected(std::move(deduped.error()));
  // An empty list passes the merge with no vertices; it is this step that refuses it.
  auto replaced = replace_static_mesh_geometry(mesh, std::move(deduped->vertices), std::move(deduped->indices));
  if (!replaced) return std::unexpected(debug_mesh_error(replaced.error()));
  return {};
}

std::expected<void, std::string> triangle_lists_to_static_mesh(std::span<const MeshTriangle> first,
                                                               std::span<const MeshTriangle> second,
                                                               StaticMeshRecord& mesh) {
  // Joined before merging, so corners equal across both lists share a vertex and one volume sign
  // turns them all.
  std::vector<MeshTriangle> joined;
  joined.reserve(first.size() + second.size());
  joined.insert(joined.end(), first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  return triangles_to_static_mesh(mesh, joined);
}

}  // namespace bs
