#pragma once
// Walking the pixels that mesh triangles cover in texture space: the mean brightness of the
// area a list of texture triangles covers (the goggles builder matches sheets by it), and the
// red marking painted onto a diffuse sheet where the model lies inside a fixed box (the
// FiveSeven sheet builder). Each has its own fixed coverage rule. Pure over its arguments.

#include <array>
#include <cstdint>
#include <span>

#include "bild/rgba_image.h"
#include "staticmesh/mesh_triangle.h"

namespace bs {

// Texture coordinates (u, v) of three corners; 0 to 1 spans the picture.
struct UvTriangle {
  std::array<std::array<float, 2>, 3> corners;
};

// A model triangle: the triangle of the lists that new mesh parts are built from.
using ModelTriangle = MeshTriangle;

struct UvBrightness {
  std::uint64_t count = 0;  // distinct covered pixels
  double mean = 0;          // mean of (R + G + B) / 3 over them; 0 when none is covered

  friend bool operator==(const UvBrightness&, const UvBrightness&) = default;
};

// The pixels whose centres lie inside any of the triangles (with a tolerance of 0.001 on the
// barycentric weights), each counted once, and their mean brightness. Triangles whose corners
// lie on one line are skipped. Double precision.
UvBrightness measure_uv_brightness(const RgbaImage& image, std::span<const UvTriangle> triangles);

// Paints the red marking: every sheet pixel inside a triangle (weights at least −0.02) whose
// interpolated model point lies in x 9.86..10.26, y ≥ 1.45, z 2.32..2.92 becomes the rim colour
// (52, 8, 10, 255) near the box's x and z limits and the fill colour (96, 14, 16, 255) inside.
// Both texture axes are scaled by the sheet's width; later triangles overwrite earlier ones.
// Single precision.
void paint_red_marking(std::span<const ModelTriangle> triangles, RgbaImage& sheet);

}  // namespace bs
