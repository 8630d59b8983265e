#pragma once
// The Double Agent goggles' model (the static mesh google_SC4) split into its housing and its
// lenses, with texture coordinates in steps of 1/2048; the goggles compositing matches the
// brightness of the housing on the Double Agent sheet.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "bild/uv_raster.h"
#include "dagent/da_part.h"

namespace bs {

// Three vertex indices, in the mesh's corner order.
using GogglesTriangle = std::array<std::uint16_t, 3>;

struct DaGogglesModel {
  std::vector<std::array<std::uint16_t, 2>> tex_coords;  // (u, v) * 2048 per vertex
  std::vector<GogglesTriangle> main_triangles;            // the housing
  std::vector<GogglesTriangle> glow_triangles;            // the lenses

  friend bool operator==(const DaGogglesModel&, const DaGogglesModel&) = default;
};

// The model, or "google_SC4: Haupt- oder Gluehteil fehlt" when the housing or the lenses are
// missing (or another text when the sections reach past the index list).
std::expected<DaGogglesModel, std::string> split_da_goggles_model(const DaPart& mesh);

// The housing's triangles as texture triangles: each corner's pair divided by 2048, or a text
// when a corner names no vertex.
std::expected<std::vector<UvTriangle>, std::string> housing_uv_triangles(const DaGogglesModel& model);

}  // namespace bs
