#pragma once
// The subset of Wavefront OBJ that the service pistol and the FiveSeven are made from: positions,
// texture coordinates, normals and faces (fanned into triangles), read line by line from UTF-8
// text. The parser keeps every number as written; the builders that read a model check its
// position numbers and give texture coordinates and normals their fallbacks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometrie/box3.h"
#include "geometrie/primitives.h"
#include "neuwaffen/file_source.h"
#include "vektor/vec3.h"

namespace bs {

// Three corners of one face triangle, in the order of the face line.
struct ObjTriangle {
  std::array<ObjCorner, 3> corners;

  friend bool operator==(const ObjTriangle&, const ObjTriangle&) = default;
};

// One parsed model; each list in the order of the lines that made its entries.
struct ObjModel {
  std::vector<Vec3> positions;      // `v` lines as written, neither scaled nor moved
  std::vector<TexCoord> texcoords;  // `vt` lines, their first two values
  std::vector<Vec3> normals;        // `vn` lines as written, not normalised
  std::vector<ObjTriangle> triangles;
};

// The model of a whole OBJ text. Errors: "Zeile {}: v unvollstaendig" (also vt, vn) for a value
// missing or not a number, "Zeile {}: f mit {} Ecken" for a face of fewer than three corners,
// "OBJ ohne Geometrie" when no position or no triangle that is not degenerate is left.
std::expected<ObjModel, std::string> parse_obj(std::string_view text);

// The file `name` of the source, checked to be UTF-8 ("{}: kein Text ({})" with the name and
// the fault) and parsed. The source's and the parser's errors come back unchanged.
std::expected<ObjModel, std::string> read_obj_model(const FileSource& source, std::string_view name);

// Removes, keeping the order of the rest, every triangle of which two corners have exactly equal
// positions (-0.0 equals 0.0; NaN equals nothing). A triangle with a position number outside
// `positions` stays, so that the model's reader reports it.
void drop_degenerate_obj_triangles(std::vector<ObjTriangle>& triangles, std::span<const Vec3> positions);

// Fails with "{}: Ecke mit Positionsnummer {} ausserhalb von 1..{}" (the model's file name, the
// number as the file wrote it, the count of positions) for the first corner whose position
// number lies outside the model's positions. Every reader of a model checks this once before it
// indexes positions by corner.
std::expected<void, std::string> check_obj_positions(const ObjModel& model, std::string_view file);

// A corner's texture coordinates, or (0, 0) when its number lies outside the list.
TexCoord obj_texcoord_or_zero(const ObjModel& model, const ObjCorner& corner);

// A corner's normal, or (0, 1, 0) when its number lies outside the list.
Vec3 obj_normal_or_up(const ObjModel& model, const ObjCorner& corner);

// The root of `i` in a union-find forest, with path halving: every entry visited on the way up
// is pointed at its grandparent.
inline std::uint32_t union_find_root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
  while (parent[i] != i) {
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}

// A corner's position; its number must have passed check_obj_positions.
inline Vec3 obj_position(const ObjModel& model, const ObjCorner& corner) {
  return model.positions[static_cast<std::uint32_t>(corner.position)];
}

// The box over a model's positions.
using ObjBox = Box3;

// Each texture coordinate limited to 0..1 (NaN counts as 0), then placed in the quarter of the
// sheet that starts at (u0, v0): u0 + 0.497 s, v0 + 0.497 (1 - t), with v running downwards.
TexCoord obj_sheet_texcoord(TexCoord uv, float u0, float v0);

}  // namespace bs
