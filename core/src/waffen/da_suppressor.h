#pragma once
// A suppressor for the Double Agent rifle frame: a 24-sided body on the barrel axis from just in
// front of the frame's wide body to at least x 32.08, a cone at each end and a cap on each end
// face, added to the converted part as a section of its own that draws with the barrel's
// material. Points of the part that would poke through the body are pulled in towards the axis;
// points too far out stay where they are.
//
// Profile radius between the body's start x0 and its end x1: a rear cone from 0.8 to 1.92 over
// the first 0.4, 1.92 along the body, a front cone from 1.92 to 1.45 over the last 0.28.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "dagent/da_part.h"
#include "staticmesh/static_mesh.h"

namespace bs {

struct SuppressorReport {
  std::string material;  // the Double Agent material of the section the new one copies
  float cy = 0;          // the barrel axis
  float cz = 0;
  std::size_t vertices_added = 0;
  std::size_t triangles_added = 0;
  std::size_t pulled_in = 0;      // vertices moved onto the body
  std::size_t left_standing = 0;  // vertices too far out to move
  float x0 = 0;
  float x1 = 0;
  float radius = 0;
  float largest_pull = 0;

  friend bool operator==(const SuppressorReport&, const SuppressorReport&) = default;
};

// The vertices whose x is greater than front - 1.0, in part order.
std::vector<StaticMeshVertex> vertices_near_front_end(std::span<const StaticMeshVertex> vertices, float front);

// The body's radius at x for a body from x0 to x1.
float suppressor_profile_radius(float x, float x0, float x1);

// Adds the suppressor: 202 vertices, 192 triangles and one section. Refused before anything
// changes: a part without sections ("Schalldaempfer: Teil ohne Section"), one with more than
// 65,334 vertices, whose new vertices would not fit 16-bit indices ("Schalldaempfer: {} Vertices,
// kein Platz fuer 202 weitere"), and one with no point farther than 2.42 from the axis, which
// leaves no frame body to start behind ("Schalldaempfer: kein Rahmenteil breiter als 2.42").
std::expected<SuppressorReport, std::string> build_suppressor(DaPart& part);

// "Schalldaempfer: x {x0}..{x1}, r {radius} um y {cy} z {cz}, 24 Seiten, +{} Vertices / +{}
// Dreiecke auf {material}; {} Punkte eingezogen (hoechstens {largest}), {} stehengeblieben",
// the lengths with two decimals.
std::string display_suppressor_report(const SuppressorReport& report);

}  // namespace bs
