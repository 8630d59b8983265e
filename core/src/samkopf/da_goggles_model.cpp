/*
 * Sorts a mesh's triangles into housing and lenses by the material name of their section, and
 * turns the housing into texture triangles. The sections share one index list and take their
 * indices from it in order, so a section's start depends on all those before it.
 * split_da_goggles_model copies corner numbers as they are; housing_uv_triangles checks them
 * before looking up coordinates.
 */
#include "samkopf/da_goggles_model.h"

#include <cmath>

#include <fmt/format.h>

#include "text/utf8.h"
#include "vektor/round_half_away.h"

namespace bs {

namespace {

// Used for both multiplying and dividing, so the two directions stay in step. The largest u16
// stands for about 31.9995.
constexpr float kUvSteps = 2048.0f;

// c * 2048 rounded, halves away from zero, clamped to the u16 range; NaN gives 0.
std::uint16_t quantise_uv(float c) {
  const float scaled = round_half_away(c * kUvSteps);
  // Negated because comparisons with NaN are false: `scaled <= 0.0f` would let NaN through to the
  // cast, where the result is undefined.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return static_cast<std::uint16_t>(scaled);
}

// The lenses' materials carry "light" in their names ("Goggles_Light", "GOGGLE_LIGHTS").
bool is_lens_material(std::string_view material) { return ascii_lower(material).find("light") != std::string::npos; }

}  // namespace

std::expected<DaGogglesModel, std::string> split_da_goggles_model(const DaPart& mesh) {
  DaGogglesModel model;
  model.tex_coords.reserve(mesh.vertices.size());
  for (const StaticMeshVertex& vertex : mesh.vertices) model.tex_coords.push_back({quantise_uv(vertex.u), quantise_uv(vertex.v)});

  std::uint64_t position = 0;
  for (std::size_t s = 0; s < mesh.sections.size(); ++s) {
    const DaSection& section = mesh.sections[s];
    // Widened before multiplying, since three times a large u32 count does not fit in 32 bits.
    const std::uint64_t wanted = 3 * static_cast<std::uint64_t>(section.triangles);
    // position never exceeds the list size, so the subtraction cannot wrap.
    if (wanted > mesh.indices.size() - position) {
      return std::unexpected(fmt::format("google_SC4: Abschnitt {} braucht {} Indizes ab {}, die Liste hat {}", s, wanted,
                                         position, mesh.indices.size()));
    }
    std::vector<GogglesTriangle>& into = is_lens_material(section.material) ? model.glow_triangles : model.main_triangles;
    for (std::uint64_t i = position; i < position + wanted; i += 3) {
      into.push_back({mesh.indices[i], mesh.indices[i + 1], mesh.indices[i + 2]});
    }
    position += wanted;
  }
  // Also reached by a mesh without sections.
  if (model.main_triangles.empty() || model.glow_triangles.empty()) {
    return std::unexpected(std::string("google_SC4: Haupt- oder Gluehteil fehlt"));
  }
  return model;
}

std::expected<std::vector<UvTriangle>, std::string> housing_uv_triangles(const DaGogglesModel& model) {
  std::vector<UvTriangle> triangles;
  triangles.reserve(model.main_triangles.size());
  for (const GogglesTriangle& triangle : model.main_triangles) {
    UvTriangle uv{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint16_t vertex = triangle[k];
      if (vertex >= model.tex_coords.size()) {
        return std::unexpected(fmt::format("google_SC4: Dreieck verweist auf Vertex {}, das Modell hat {} Vertices", vertex,
                                           model.tex_coords.size()));
      }
      // Exact in float: a u16 fits the mantissa and 2048 is a power of two.
      uv.corners[k] = {static_cast<float>(model.tex_coords[vertex][0]) / kUvSteps,
                       static_cast<float>(model.tex_coords[vertex][1]) / kUvSteps};
    }
    triangles.push_back(uv);
  }
  return triangles;
}

}  // namespace bs
