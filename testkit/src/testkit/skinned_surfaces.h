#pragma once
// Skinned surfaces for the mesh rounding tests and benchmarks: a sheet of quads, flat or bent
// around the y axis, or closed into an open cylinder, with normals, bone slots, region classes
// and influence lists, ready for `round_mesh`.
//
// Vertex (column c, row r) is number r * (columns + 1) + c. Quad (c, r) becomes the triangles
// (v00, v10, v11) and (v00, v11, v01), v10 being the next column and v01 the next row; the
// triangles' fourth value is 0 and their tags count up from 0.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "skelett/mesh_rounding.h"

namespace bs::testkit {

struct SkinnedSheet {
  std::size_t columns = 4;  // quads across
  std::size_t rows = 2;     // quads along y
  float row_step = 1.0f;    // y distance between rows
  // 0: a flat sheet in the xy plane, `column_step` apart, normals along z. Otherwise bent around
  // the y axis at this radius, `angle_step` degrees per column, normals pointing outward.
  float radius = 0.0f;
  float column_step = 1.0f;
  float angle_step = 30.0f;
  // A closed ring: the last vertex column lies on the first, with vertices of its own (a texture
  // seam: equal positions, other u). Needs a radius and columns * angle_step = 360.
  bool closed = false;
  std::uint8_t region_class = 1;
  std::optional<std::size_t> rounded_rows;  // vertex rows at or above it get class 0
  std::optional<std::size_t> joint_row;     // vertex rows at or above it hang on bone 2, the rest on bone 1
};

RoundingInput skinned_sheet(const SkinnedSheet& sheet);

std::size_t sheet_vertex(const SkinnedSheet& sheet, std::size_t column, std::size_t row);

}  // namespace bs::testkit
