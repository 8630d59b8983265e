#pragma once
// Making a finished skinned mesh rounder where its surface is curved. In a few levels, every edge
// whose midpoint would stand out from the straight edge by at least `min_bulge` is split at a
// midpoint lifted onto the cubic curve between the ends' normals, and the triangles around it are
// divided. Creases sharper than a region's crease angle, short edges, edges across a joint (the
// two ends' bone shares differ) and vertices of region class 0 are left alone; splits that would
// leave slivers are taken back before a level is cut.
//
// The pass works on plain lists and returns new lists; it reads and writes no file format.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "skelett/rounding_helpers.h"
#include "skelett/skin_vertex.h"

namespace bs {

struct RoundingParams {
  // Largest angle in degrees between the two ends' normals at which an edge is still bulged, by
  // region class 0 to 3; classes above 3 use the last entry.
  std::array<float, 4> crease_angles{0.0f, 44.0f, 75.0f, 75.0f};
  std::uint64_t levels = 2;
  float min_bulge = 0.035f;          // the sagitta from which an edge is split on its own
  float min_length = 0.9f;           // the shortest edge that may be split
  float max_weight_change = 0.04f;   // largest half L1 distance between the ends' bone shares

  friend bool operator==(const RoundingParams&, const RoundingParams&) = default;
};

// Three vertex numbers and a fourth value (the caller's section number) that every triangle made
// from this one carries along.
using RoundingTriangle = std::array<std::uint16_t, 4>;

struct RoundingInput {
  std::vector<SkinVertex> vertices;
  std::vector<RoundingTriangle> triangles;
  std::vector<std::uint64_t> triangle_tags;  // one per triangle, carried like the fourth value
  // Per vertex: its region class (0: not rounded) and whether it may be rounded at all. Where
  // the two lists are shorter than the vertex list, the vertices behind count as class 0.
  std::vector<std::uint8_t> region_classes;
  std::vector<bool> allowed;
  // Either empty (no joint check) or one (bone, weight) list per vertex.
  std::vector<RoundingInfluences> influences;
};

// One split edge with a bulge above 0, for the report of the largest ones.
struct BulgeNote {
  float bulge = 0;
  float length = 0;
  float x = 0;  // the lifted midpoint
  float y = 0;
  float z = 0;

  friend bool operator==(const BulgeNote&, const BulgeNote&) = default;
};

struct LevelStats {
  std::uint64_t split_edges = 0;
  std::uint64_t bulged_edges = 0;  // split edges whose bulge is above 0

  friend bool operator==(const LevelStats&, const LevelStats&) = default;
};

struct RoundedMesh {
  // The input vertices unchanged and in order, then the new ones in the order they were made.
  std::vector<SkinVertex> vertices;
  std::vector<RoundingTriangle> triangles;
  std::vector<std::uint64_t> triangle_tags;
  // Per new vertex: the lower and higher vertex number of the edge whose midpoint it is.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> parents;
  std::vector<LevelStats> level_stats;  // one per level that split at least one edge
  std::vector<BulgeNote> largest_bulges;  // at most five, the largest first
  std::uint64_t input_vertex_count = 0;
  float max_bulge = 0;

  friend bool operator==(const RoundedMesh&, const RoundedMesh&) = default;
};

// Why a mesh was not rounded. `TooManyVertices`: the result would hold `count` vertices, more
// than 16-bit corners can name (refused before any triangle names a wrapped number).
// `BadInput`: a triangle names a vertex that does not exist (`count`: the vertex count), or the
// tag or influence list count does not match.
struct RoundingError {
  enum class Kind { TooManyVertices, BadInput };

  Kind kind = Kind::TooManyVertices;
  std::uint64_t count = 0;
  std::string what;

  friend bool operator==(const RoundingError&, const RoundingError&) = default;
};

// "Abrunden: {} Punkte sprengen den u16-Index" for too many vertices, else "Abrunden: {}".
std::string fmt_rounding_error(const RoundingError& error);

// The largest vertex count whose vertices 16-bit corners can all name.
inline constexpr std::uint64_t kMaxRoundedVertices = 65535;

// No further level starts once a level has left more vertices than this.
inline constexpr std::uint64_t kRoundingLevelStop = 60000;

std::expected<RoundedMesh, RoundingError> round_mesh(const RoundingInput& input, const RoundingParams& params);

}  // namespace bs
