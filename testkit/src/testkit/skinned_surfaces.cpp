/*
 * Builds a grid of skinned vertices row by row, then joins neighbouring rows into triangles. The
 * vertex pass appends one entry to each of the vertex, influence, region class and permission
 * lists, so a single vertex number indexes them all. The triangle pass finds its corners through
 * `sheet_vertex`, so that numbering must match the order in which the first pass appends.
 */
#include "testkit/skinned_surfaces.h"

#include <cmath>

namespace bs::testkit {

// The stride is columns + 1 because a row of quads has one more vertex than quads. With 4 columns,
// column 1 of row 2 is 2 * 5 + 1 = 11.
std::size_t sheet_vertex(const SkinnedSheet& sheet, std::size_t column, std::size_t row) {
  return row * (sheet.columns + 1) + column;
}

RoundingInput skinned_sheet(const SkinnedSheet& sheet) {
  RoundingInput input;
  for (std::size_t row = 0; row <= sheet.rows; ++row) {
    for (std::size_t column = 0; column <= sheet.columns; ++column) {
      SkinVertex v;
      // The seam column takes the first column's angle, so both lie on the same floats.
      const std::size_t placed = sheet.closed && column == sheet.columns ? 0 : column;
      v.y = static_cast<float>(static_cast<double>(row) * sheet.row_step);
      if (sheet.radius == 0.0f) {
        v.x = static_cast<float>(static_cast<double>(placed) * sheet.column_step);
        v.normal = pack_unit_vector(0, 0, 1);
      } else {
        // Angles start at +z and turn towards +x: at 30 degrees per column, column 0 lies at z =
        // radius and column 3 at x = radius.
        const double angle = static_cast<double>(placed) * sheet.angle_step * 3.14159265358979323846 / 180.0;
        v.x = static_cast<float>(std::sin(angle) * sheet.radius);
        v.z = static_cast<float>(std::cos(angle) * sheet.radius);
        v.normal = pack_unit_vector(static_cast<float>(std::sin(angle)), 0, static_cast<float>(std::cos(angle)));
      }
      // Uses `column`, not `placed`, so the seam vertices differ in u although their positions
      // agree: with 4 columns, 0 against 1024.
      v.u = static_cast<std::uint16_t>(column * 256);
      v.v = static_cast<std::uint16_t>(row * 256);
      v.packed1 = pack_unit_vector(0, 1, 0);
      v.packed2 = pack_unit_vector(1, 0, 0);
      const bool upper = sheet.joint_row && row >= *sheet.joint_row;
      const std::uint8_t bone = upper ? 2 : 1;
      v.bones = {bone, 0, 0, 0};
      v.weights = {255, 0, 0, 0};
      input.vertices.push_back(v);
      input.influences.push_back({{bone, 255}});
      const bool rounded = !sheet.rounded_rows || row < *sheet.rounded_rows;
      input.region_classes.push_back(rounded ? sheet.region_class : 0);
      input.allowed.push_back(true);
    }
  }
  for (std::size_t row = 0; row < sheet.rows; ++row) {
    for (std::size_t column = 0; column < sheet.columns; ++column) {
      // Triangle corners are 16 bits wide, so a sheet must stay within 65536 vertices.
      const auto v00 = static_cast<std::uint16_t>(sheet_vertex(sheet, column, row));
      const auto v10 = static_cast<std::uint16_t>(sheet_vertex(sheet, column + 1, row));
      const auto v01 = static_cast<std::uint16_t>(sheet_vertex(sheet, column, row + 1));
      const auto v11 = static_cast<std::uint16_t>(sheet_vertex(sheet, column + 1, row + 1));
      input.triangles.push_back({v00, v10, v11, 0});
      input.triangles.push_back({v00, v11, v01, 0});
      input.triangle_tags.push_back(input.triangle_tags.size());
      input.triangle_tags.push_back(input.triangle_tags.size());
    }
  }
  return input;
}

}  // namespace bs::testkit
