/*
 * Splits the triangle strips of a head mesh's render sections into goggles and rest, then judges
 * whether enough goggles remain to count as swappable. has_swappable_goggles parses the mesh body
 * and passes the pieces to classify_goggles_parts, which unrolls and floods each section on its
 * own while gathering edge counts over all of them. Only with those counts complete can
 * protect_holes hand triangles back, and goggles_count is filled in after that. Triangles meet
 * through EdgeKey values built from positions, not through vertex numbers.
 */
#include "samkopf/goggles_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "skelett/lod_mesh.h"
#include "text/utf8.h"
#include "vektor/round_i64.h"

namespace bs {

namespace {

constexpr float kSeedAbove = 78.5f;     // a seed's lowest corner lies strictly above this height
constexpr float kFloodDownTo = 62.0f;   // the flood takes triangles whose lowest corner is at least this high
constexpr double kEdgeGrid = 64.0;      // edge keys round positions to 1/64
// 0.64 is the cosine of about 50 degrees, so a moderate bend across the edge still counts as one
// surface.
constexpr float kCoplanar = 0.64f;      // |cos| above this returns a goggles triangle to the rest
// Upper limit for the rounds in protect_holes. A round reaches only triangles that border the rest
// as it stood when the round began, so at most eight successive layers return.
constexpr int kHolePasses = 8;
constexpr std::uint64_t kMinHousing = 50;
constexpr std::uint64_t kMinLenses = 10;

// Two corner positions on the 1/64 grid, the lexicographically smaller first.
using EdgeKey = std::array<std::int32_t, 6>;

// Mixes the six numbers in order, which is why edge_key must fix the order of the two ends.
// Colliding hashes cost only time, since the map still compares whole keys.
struct EdgeKeyHash {
  std::size_t operator()(const EdgeKey& key) const {
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::int32_t value : key) {
      // The cast to unsigned 32 bits keeps a negative coordinate from being sign-extended over the
      // upper half of the hash.
      hash ^= static_cast<std::uint32_t>(value);
      hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 29));
  }
};

template <typename Value>
using EdgeMap = std::unordered_map<EdgeKey, Value, EdgeKeyHash>;

// NaN gives 0, values beyond the i32 range the nearest end.
std::int32_t grid_coordinate(float c) {
  // 1.005 gives 64.32 and 1.0 gives 64, so both land on grid number 64 and count as the same
  // position.
  const std::int64_t rounded = round_to_i64(static_cast<double>(c) * kEdgeGrid);
  // Clamping comes before the narrowing cast, which would otherwise wrap a huge coordinate onto an
  // unrelated grid number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

std::array<std::int32_t, 3> grid_point(const SkinVertex& v) {
  return {grid_coordinate(v.x), grid_coordinate(v.y), grid_coordinate(v.z)};
}

EdgeKey edge_key(const SkinVertex& p, const SkinVertex& q) {
  std::array<std::int32_t, 3> a = grid_point(p);
  std::array<std::int32_t, 3> b = grid_point(q);
  // Neighbouring triangles often run along their common edge in opposite directions. Sorting the
  // ends gives both the same key: (0, 0, 80) to (2, 0, 80) is {0, 0, 5120, 128, 0, 5120} either
  // way.
  if (b < a) std::swap(a, b);
  return {a[0], a[1], a[2], b[0], b[1], b[2]};
}

// The edges (a, b), (b, c), (c, a).
std::array<EdgeKey, 3> triangle_edges(const SectionTriangle& t, std::span<const SkinVertex> vertices) {
  // The corners are used as indices unchecked; section_strip_triangles has already refused any
  // that lie beyond the vertex list.
  return {edge_key(vertices[t[0]], vertices[t[1]]), edge_key(vertices[t[1]], vertices[t[2]]),
          edge_key(vertices[t[2]], vertices[t[0]])};
}

float lowest_z(const SectionTriangle& t, std::span<const SkinVertex> vertices) {
  return std::min({vertices[t[0]].z, vertices[t[1]].z, vertices[t[2]].z});
}

using Normal = std::array<float, 3>;

// (b - a) x (c - a) over its length; a length below 1e-9 counts as 1e-9.
Normal unit_normal(const SectionTriangle& t, std::span<const SkinVertex> vertices) {
  const SkinVertex& a = vertices[t[0]];
  const SkinVertex& b = vertices[t[1]];
  const SkinVertex& c = vertices[t[2]];
  const float e1x = b.x - a.x, e1y = b.y - a.y, e1z = b.z - a.z;
  const float e2x = c.x - a.x, e2y = c.y - a.y, e2z = c.z - a.z;
  const Normal n = {e1y * e2z - e1z * e2y, e1z * e2x - e1x * e2z, e1x * e2y - e1y * e2x};
  float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Avoids dividing by zero. A triangle without area gets the zero vector, whose dot product never
  // exceeds kCoplanar, so protect_holes does not return it.
  if (length < 1e-9f) length = 1e-9f;
  return {n[0] / length, n[1] / length, n[2] / length};
}

float dot(const Normal& a, const Normal& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Marks the section's goggles triangles: seeds high on the head, flooded over shared edges.
std::vector<bool> flood_goggles(std::span<const SectionTriangle> triangles, std::span<const SkinVertex> vertices) {
  // Lists the triangles at each edge, so the flood finds neighbours without comparing every pair.
  EdgeMap<std::vector<std::uint32_t>> by_edge;
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    for (const EdgeKey& edge : triangle_edges(triangles[i], vertices)) by_edge[edge].push_back(i);
  }
  std::vector<bool> marked(triangles.size(), false);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t i = 0; i < triangles.size(); ++i) {
    if (lowest_z(triangles[i], vertices) > kSeedAbove) {
      // Marking happens together with pushing, here and in the flood, so a triangle enters the
      // stack at most once and the loop ends.
      marked[i] = true;
      stack.push_back(i);
    }
  }
  while (!stack.empty()) {
    const std::uint32_t t = stack.back();
    stack.pop_back();
    for (const EdgeKey& edge : triangle_edges(triangles[t], vertices)) {
      for (const std::uint32_t other : by_edge[edge]) {
        // The negated comparison also turns away a lowest height that is NaN, which a plain "less
        // than" would let through.
        if (marked[other] || !(lowest_z(triangles[other], vertices) >= kFloodDownTo)) continue;
        marked[other] = true;
        stack.push_back(other);
      }
    }
  }
  return marked;
}

// Counts over the rest of all parts together, so an edge where two sections meet is seen from both
// sides and does not pass for a border.
EdgeMap<std::uint32_t> rest_edge_counts(std::span<const GogglesPart> parts, std::span<const SkinVertex> vertices) {
  EdgeMap<std::uint32_t> counts;
  for (const GogglesPart& part : parts) {
    for (const SectionTriangle& t : part.rest) {
      for (const EdgeKey& edge : triangle_edges(t, vertices)) ++counts[edge];
    }
  }
  return counts;
}

// An edge that only one rest triangle has while others had it too: taking the goggles away opens it.
bool is_hole_edge(const EdgeKey& edge, const EdgeMap<std::uint32_t>& rest, const EdgeMap<std::uint32_t>& all) {
  const auto r = rest.find(edge);
  if (r == rest.end() || r->second != 1) return false;
  const auto a = all.find(edge);
  // A total of 1 means the edge was a border before any goggles were taken out, so it is not a
  // hole.
  return a != all.end() && a->second >= 2;
}

// Moves goggles triangles that close a hole, nearly in the plane of the rest triangle across the
// hole edge, back to the rest. Gives the number moved.
std::uint64_t protect_holes(std::vector<GogglesPart>& parts, std::span<const SkinVertex> vertices,
                            const EdgeMap<std::uint32_t>& all) {
  std::uint64_t moved_total = 0;
  for (int pass = 0; pass < kHolePasses; ++pass) {
    // Recounted in each pass because a returned triangle can expose its own far edges: a triangle
    // returned in pass one may open the edge through which its neighbour returns in pass two.
    const EdgeMap<std::uint32_t> rest = rest_edge_counts(parts, vertices);
    EdgeMap<Normal> hole_normals;
    for (const GogglesPart& part : parts) {
      for (const SectionTriangle& t : part.rest) {
        for (const EdgeKey& edge : triangle_edges(t, vertices)) {
          // A hole edge has a rest count of 1, so a single triangle supplies its normal and the
          // order of the parts does not matter.
          if (is_hole_edge(edge, rest, all)) hole_normals[edge] = unit_normal(t, vertices);
        }
      }
    }
    if (hole_normals.empty()) break;

    std::uint64_t moved = 0;
    for (GogglesPart& part : parts) {
      std::vector<SectionTriangle> staying;
      for (const SectionTriangle& t : part.goggles) {
        const Normal n = unit_normal(t, vertices);
        bool closes_hole = false;
        for (const EdgeKey& edge : triangle_edges(t, vertices)) {
          const auto hole = hole_normals.find(edge);
          // The absolute value ignores which way each triangle faces. With the goggles in the
          // plane y = 0, a neighbour across the edge at z 80 with its third corner at (1, -4, 77)
          // gives 3/5 = 0.6 and the goggles stay; (1, -1, 79) gives 0.707 and they return.
          if (hole != hole_normals.end() && std::fabs(dot(n, hole->second)) > kCoplanar) {
            closes_hole = true;
            break;
          }
        }
        if (closes_hole) {
          // The triangle goes back to its own part, even when the hole edge belongs to another
          // section's rest, so it keeps its section's material.
          part.rest.push_back(t);
          ++moved;
        } else {
          staying.push_back(t);
        }
      }
      part.goggles = std::move(staying);
    }
    moved_total += moved;
    // With nothing moved, the next pass would see the same edges and decide the same.
    if (moved == 0) break;
  }
  return moved_total;
}

// The hole protection's line: triangles moved back, then the edges still open, how many of them
// lie behind (mean y below -2) and their range of mean y.
std::string hole_probe_line(std::span<const GogglesPart> parts, std::span<const SkinVertex> vertices,
                            const EdgeMap<std::uint32_t>& all, std::uint64_t moved) {
  const EdgeMap<std::uint32_t> rest = rest_edge_counts(parts, vertices);
  std::uint64_t open = 0;
  std::uint64_t behind = 0;
  // The bounds start inverted so that the first open edge sets both; without one they are printed
  // as they stand.
  float low = std::numeric_limits<float>::max();
  float high = -std::numeric_limits<float>::max();
  for (const auto& [edge, count] : rest) {
    if (!is_hole_edge(edge, rest, all)) continue;
    ++open;
    // Entries 1 and 4 are the y values of the two ends in 1/64 steps, so their sum over 128 is the
    // mean: (-192 - 192) / 128 = -3. The sum is widened first because two i32 values could
    // overflow.
    const float mean_y = static_cast<float>(static_cast<std::int64_t>(edge[1]) + edge[4]) / 128.0f;
    if (mean_y < -2.0f) ++behind;
    low = std::min(low, mean_y);
    high = std::max(high, mean_y);
  }
  return fmt::format(
      "    Lochschutz: {} Dreiecke bleiben stehen, danach {} Lochkanten              offen (davon {} hinten, y "
      "{:.1f}..{:.1f})",
      moved, open, behind, low, high);
}

}  // namespace

std::expected<std::vector<SectionTriangle>, std::string> section_strip_triangles(const RenderSection& section,
                                                                                 std::size_t section_number,
                                                                                 const SkinVertexStream& stream) {
  const std::span<const std::uint16_t> idx = stream.indices;
  const std::uint64_t first = section.first_index;
  // A strip of n triangles spans n + 2 indices. A first index past the list leaves the loop
  // without a turn and the result empty.
  const std::uint64_t bound = std::min<std::uint64_t>(idx.size(), first + section.after_palette + 2);
  std::vector<SectionTriangle> triangles;
  for (std::uint64_t i = first; i + 2 < bound; ++i) {
    const std::uint16_t a = idx[i];
    const std::uint16_t b = idx[i + 1];
    const std::uint16_t c = idx[i + 2];
    // Skipped before the range check, so a bad index in a collapsed triangle is no error.
    if (a == b || b == c || a == c) continue;
    for (const std::uint16_t corner : {a, b, c}) {
      if (corner >= stream.vertices.size()) {
        return std::unexpected(fmt::format("Abschnitt {} verweist auf Vertex {}, der Strom hat {} Vertices",
                                           section_number, corner, stream.vertices.size()));
      }
    }
    // The turn depends on the place in the strip counted from the section's start, not on the
    // triangles kept, so left-out ones still alternate the winding.
    triangles.push_back((i - first) % 2 == 0 ? SectionTriangle{a, b, c} : SectionTriangle{a, c, b});
  }
  return triangles;
}

std::int64_t section_material_reference(const RenderSection& section, std::span<const std::int64_t> materials) {
  return section.material < materials.size() ? materials[section.material] : 0;
}

std::string section_material_name(const RenderSection& section, std::span<const ImportEntry> imports,
                                  std::span<const std::int64_t> materials) {
  const std::int64_t reference = section_material_reference(section, materials);
  if (reference >= 0) return {};
  // Reference -1 is import 0 and -3 is import 2. Adding 1 before negating keeps even the smallest
  // i64 from overflowing.
  const std::uint64_t import = static_cast<std::uint64_t>(-(reference + 1));
  return import < imports.size() ? imports[import].object_name : std::string();
}

std::expected<std::vector<GogglesPart>, std::string> classify_goggles_parts(std::span<const RenderSection> sections,
                                                                            std::span<const ImportEntry> imports,
                                                                            std::span<const std::int64_t> materials,
                                                                            const SkinVertexStream& stream,
                                                                            const EnvLookup& env,
                                                                            const DiagnosticSink& diagnostics) {
  const std::span<const SkinVertex> vertices = stream.vertices;
  std::vector<GogglesPart> parts;
  EdgeMap<std::uint32_t> all_edges;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    auto triangles = section_strip_triangles(sections[s], s, stream);
    // One damaged section discards the parts already built.
    if (!triangles) return std::unexpected(std::move(triangles.error()));
    const std::string name = ascii_lower(section_material_name(sections[s], imports, materials));
    const bool goggles_section = contains(name, "plastic") || contains(name, "equipment") || contains(name, "gear") ||
                                 contains(name, "glow") || contains(name, "binoc");

    GogglesPart part;
    part.section = sections[s];
    part.glow = contains(name, "glow") || contains(name, "binoc");
    // The flood sees only this section's triangles, so it cannot spread into a neighbouring
    // section.
    const std::vector<bool> marked =
        goggles_section ? flood_goggles(*triangles, vertices) : std::vector<bool>(triangles->size(), false);
    for (std::size_t i = 0; i < triangles->size(); ++i) {
      (marked[i] ? part.goggles : part.rest).push_back((*triangles)[i]);
      // Counts every triangle whichever list it joined; later moves between the lists leave these
      // totals valid.
      for (const EdgeKey& edge : triangle_edges((*triangles)[i], vertices)) ++all_edges[edge];
    }
    parts.push_back(std::move(part));
  }

  const std::uint64_t moved = protect_holes(parts, vertices, all_edges);
  // Must follow protect_holes, which shrinks the goggles lists without touching the counts.
  for (GogglesPart& part : parts) part.goggles_count = part.goggles.size();
  if (env("BRILLEPROBE")) diagnostics(hole_probe_line(parts, vertices, all_edges, moved));
  return parts;
}

bool parts_have_swappable_goggles(std::span<const GogglesPart> parts) {
  std::uint64_t housing = 0;
  std::uint64_t lenses = 0;
  for (const GogglesPart& part : parts) {
    // Takes the largest part, not the sum: two housing sections of 30 triangles give 30 and miss
    // the minimum of 50. Sections without a goggles material land under housing too, but with a
    // count of 0.
    std::uint64_t& largest = part.glow ? lenses : housing;
    largest = std::max(largest, part.goggles_count);
  }
  return housing >= kMinHousing && lenses >= kMinLenses;
}

bool has_swappable_goggles(std::span<const std::uint8_t> body, const Package& package, const EnvLookup& env,
                           const DiagnosticSink& diagnostics) {
  const auto mesh = read_lod_mesh(body, package.names);
  if (!mesh) return false;
  const auto stream = find_skin_vertex_stream(body, *mesh);
  if (!stream) return false;
  const std::vector<RenderSection> sections = find_render_sections(body, *mesh);
  const auto parts = classify_goggles_parts(sections, package.imports, mesh->materials, *stream, env, diagnostics);
  // A strip error becomes a plain false here; its text is dropped.
  return parts && parts_have_swappable_goggles(*parts);
}

}  // namespace bs
