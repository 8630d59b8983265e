/*
 * Turns a stored block into four triangle lists and passes these on to game meshes and the sheet
 * baker. Reading runs front to back: the header, then a count and its triangles for each part, and
 * it succeeds only when no byte is left over. Mesh building and baking both work on views into the
 * PistolData, so it has to outlive them.
 */
#include "neuwaffen/pistol_data.h"

#include <fmt/format.h>

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/pistol_material.h"
#include "neuwaffen/stored_triangles.h"
#include "staticmesh/triangle_mesh.h"

namespace bs {

namespace {

constexpr std::string_view kMagic = "BSPISTO1";

std::unexpected<std::string> damaged() { return std::unexpected(std::string(kPistolDataDamaged)); }

}  // namespace

std::expected<std::span<const std::uint8_t>, std::string> take_pistol_bytes(ByteReader& reader, std::uint64_t n) {
  const auto bytes = take_stored_bytes(reader, n);
  // Replaces whatever the stored-data reader reports, so that callers meet a single error text.
  if (!bytes) return damaged();
  return *bytes;
}

std::expected<PistolData, std::string> read_pistol_data(std::span<const std::uint8_t> data) {
  const auto header = read_stored_sheet_header(data, kMagic);
  if (!header) return damaged();
  PistolData pistol;
  pistol.sheet_size = header->sheet_size;
  pistol.scale = header->scale;
  // The part lists start at byte 16, right behind the header read above.
  ByteReader reader(data, 16);
  for (std::vector<PartTriangle>& part : pistol.parts) {
    const auto count = take_stored_count(reader);
    if (!count) return damaged();
    // The tests demand that a count too large for the remaining bytes fails before memory is
    // reserved for it.
    part.reserve(*count);
    for (std::uint32_t t = 0; t < *count; ++t) {
      const auto stored = take_pistol_bytes(reader, kStoredTriangleBytes);
      if (!stored) return std::unexpected(stored.error());
      PartTriangle triangle = decode_stored_triangle(*stored);
      if (triangle.kind >= kPartKindCount) return damaged();
      part.push_back(triangle);
    }
  }
  if (reader.remaining() != 0) return damaged();
  return pistol;
}

std::expected<std::span<const PartTriangle>, std::string> pistol_part_list(const PistolData& pistol,
                                                                          std::string_view mesh_name) {
  for (std::size_t k = 0; k < kPistolMeshNames.size(); ++k) {
    // The span points into `pistol` and is valid only while that list lives unchanged.
    if (kPistolMeshNames[k] == mesh_name) return std::span<const PartTriangle>(pistol.parts[k]);
  }
  return std::unexpected(fmt::format("{} gehoert nicht zur Pistole", mesh_name));
}

std::expected<void, std::string> build_pistol_part_mesh(const PistolData& pistol, std::string_view mesh_name,
                                                        StaticMeshRecord& mesh) {
  const auto part = pistol_part_list(pistol, mesh_name);
  if (!part) return std::unexpected(part.error());
  return triangles_to_static_mesh(mesh, triangles_to_corner_vertices(*part));
}

SheetImages pistol_sheet_job(const PistolData& pistol, Finish finish) {
  const std::array<std::span<const PartTriangle>, 4> lists = {pistol.parts[0], pistol.parts[1], pistol.parts[2],
                                                              pistol.parts[3]};
  return sheet_images_of(bake_mesh_sheets(lists, pistol.sheet_size, pistol.scale, pistol_texel_shader(finish)));
}

}  // namespace bs
