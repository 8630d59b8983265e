/*
 * Builds head models from flat quad patches and writes them as skeletal meshes into one package.
 * Options become named sections with their own vertex numbers, the sections become a mesh whose
 * material numbers follow their order, and the meshes become exports. Material references have to
 * exist before a mesh body is made, so the package step collects a model's imports first.
 */
#include "testkit/goggles_head_kit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "testkit/package_builder.h"

namespace bs::testkit {

namespace {

std::uint16_t texture_coordinate(float c) { return static_cast<std::uint16_t>(std::lround(c * 2048.0f)); }

// `steps` must not be zero, so a patch needs at least one column and one row.
float between(float a, float b, int step, int steps) {
  return a + (b - a) * static_cast<float>(step) / static_cast<float>(steps);
}

}  // namespace

HeadSection quad_patch(std::string material, int columns, int rows, const PatchPlacement& place) {
  HeadSection section;
  section.material = std::move(material);
  for (int j = 0; j <= rows; ++j) {
    for (int i = 0; i <= columns; ++i) {
      KitSkinVertex v;
      v.x = between(place.x0, place.x1, i, columns);
      v.y = place.y;
      v.z = between(place.z0, place.z1, j, rows);
      v.u = texture_coordinate(between(place.u0, place.u1, i, columns));
      v.v = texture_coordinate(between(place.v0, place.v1, j, rows));
      v.normal = 0x00800080u;  // facing -y
      section.vertices.push_back(v);
    }
  }
  // Vertices lie row by row with columns + 1 in each, so with 6 columns the vertex (1, 1) is
  // number 8. The first quad then gives the triangles 0, 1, 8 and 0, 8, 7, both with the same
  // winding. A patch must stay within the 16-bit numbers.
  const auto at = [columns](int i, int j) { return static_cast<std::uint16_t>(j * (columns + 1) + i); };
  for (int j = 0; j < rows; ++j) {
    for (int i = 0; i < columns; ++i) {
      section.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      section.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  return section;
}

void add_patch(HeadSection& section, const HeadSection& more) {
  // The offset must be taken before the insertion, while the size still counts the old vertices
  // alone. The standard housing has 7 x 6 = 42 vertices, so the belt's vertex 0 becomes 42. `more`
  // must be another object than `section`, because a vector cannot insert its own range.
  const auto base = static_cast<std::uint16_t>(section.vertices.size());
  section.vertices.insert(section.vertices.end(), more.vertices.begin(), more.vertices.end());
  for (const auto& t : more.triangles) {
    section.triangles.push_back(
        {static_cast<std::uint16_t>(base + t[0]), static_cast<std::uint16_t>(base + t[1]), static_cast<std::uint16_t>(base + t[2])});
  }
}

KitHeadModel goggles_head(const GogglesHeadOptions& options) {
  KitHeadModel model;
  model.name = options.name;
  model.sections.push_back(quad_patch(options.head_material, 4, 4,
                                      {.x0 = 0, .x1 = 12, .y = 5, .z0 = 0, .z1 = 60, .u0 = 0.5f, .u1 = 1, .v0 = 0.5f, .v1 = 1}));
  // Rows of 4.8 units down from z 88: the top row's lowest corners lie at 83.2, above the seed
  // height, and five rows reach down to 64.
  const float housing_bottom = 88.0f - 4.8f * static_cast<float>(options.housing_rows);
  HeadSection housing = quad_patch(options.housing_material, 6, options.housing_rows,
                                   {.x0 = 0, .x1 = 12, .y = 0, .z0 = housing_bottom, .z1 = 88, .u0 = 0, .u1 = 0.25f,
                                    .v0 = 0, .v1 = 0.25f});
  // The belt gets its own vertices and shares none with the housing, so the two stay unconnected
  // within one section. Its right edge at u 0.37 falls in column 23 of 64 (0.37 x 64 = 23.68);
  // widened by one that is 24, which is why `kGogglesHeadIsland` starts at 25/64.
  if (options.belt) {
    add_patch(housing, quad_patch(options.housing_material, 2, 2,
                                  {.x0 = 0, .x1 = 8, .y = 0, .z0 = 20, .z1 = 30, .u0 = 0, .u1 = 0.37f, .v0 = 0.5f,
                                   .v1 = 0.75f}));
  }
  model.sections.push_back(std::move(housing));
  // Two triangles make a quad: 12 give six quads, 9 give four, and 0 or 1 still give one, so the
  // section never ends up empty.
  model.sections.push_back(quad_patch(options.lens_material, std::max(options.lens_triangles / 2, 1), 1,
                                      {.x0 = 2, .x1 = 10, .y = -1, .z0 = 84, .z1 = 88, .u0 = 0.5f, .u1 = 1, .v0 = 0,
                                       .v1 = 0.5f}));
  return model;
}

KitSkeletalMesh head_skeletal_mesh(const KitHeadModel& model, const std::vector<std::int64_t>& materials) {
  KitSkeletalMesh mesh;
  mesh.materials = materials;
  mesh.sphere = {6, 0, 44, 50};
  for (const HeadSection& section : model.sections) {
    if (section.triangles.empty()) throw std::logic_error("kit head section without triangles");
    std::vector<std::array<float, 2>> wedge_uv;
    // Fractions are taken back from the stored numbers, not from the patch options, so the wedges
    // carry the same rounding as the vertices.
    for (const KitSkinVertex& v : section.vertices) {
      wedge_uv.push_back({static_cast<float>(v.u) / 2048.0f, static_cast<float>(v.v) / 2048.0f});
    }
    std::vector<std::array<std::uint32_t, 3>> triangles;
    for (const auto& t : section.triangles) triangles.push_back({t[0], t[1], t[2]});
    add_kit_section(mesh, section.vertices, wedge_uv, triangles, {0});
  }
  // Runs after all sections are added, so that the box covers the points of the whole model.
  for (const auto& p : mesh.points) {
    for (int a = 0; a < 3; ++a) {
      mesh.box_min[a] = std::min(mesh.box_min[a], p[a]);
      mesh.box_max[a] = std::max(mesh.box_max[a], p[a]);
    }
  }
  return mesh;
}

Bytes head_models_package(const std::vector<KitHeadModel>& models) {
  PackageBuilder builder(PackageLayout::Scx);
  builder.add_name("None");
  std::map<std::string, std::int64_t> imported;
  // Hands out one import per distinct name across all models: SamA and SamB with the standard
  // materials share three imports instead of adding six.
  const auto material = [&](const std::string& name) {
    auto found = imported.find(name);
    if (found == imported.end()) found = imported.emplace(name, builder.add_import("Engine", "Shader", name)).first;
    return found->second;
  };
  for (const KitHeadModel& model : models) {
    std::vector<std::int64_t> references;
    for (const HeadSection& section : model.sections) references.push_back(material(section.material));
    builder.add_export("SkeletalMesh", model.name, skeletal_mesh_body(head_skeletal_mesh(model, references)).body);
  }
  return builder.build();
}

Bytes goggles_esam_ukx(const std::vector<GogglesHeadOptions>& models) {
  std::vector<KitHeadModel> heads;
  for (const GogglesHeadOptions& options : models) heads.push_back(goggles_head(options));
  return head_models_package(heads);
}

}  // namespace bs::testkit
