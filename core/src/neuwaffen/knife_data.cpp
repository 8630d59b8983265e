/*
 * Turns the knife's stored bytes into triangles, and those into either a game mesh or a set of
 * sheets. The mesh builder reads the bytes itself, while the sheet job takes a knife that has
 * already been read, so only the former can report damaged data.
 */
#include "neuwaffen/knife_data.h"

#include <array>

#include "neuwaffen/knife_material.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/stored_triangles.h"
#include "staticmesh/triangle_mesh.h"

namespace bs {

namespace {

constexpr std::string_view kMagic = "BSMESSR1";
constexpr std::array<PartKind, 5> kKindByIndex = {12, 17, 19, 0, 20};

std::unexpected<std::string> damaged() { return std::unexpected(std::string(kKnifeDataDamaged)); }

}  // namespace

std::expected<std::span<const std::uint8_t>, std::string> take_knife_bytes(ByteReader& reader, std::uint64_t n) {
  const auto bytes = take_stored_bytes(reader, n);
  if (!bytes) return damaged();
  return *bytes;
}

std::expected<KnifeData, std::string> read_knife_data(std::span<const std::uint8_t> data) {
  const auto header = read_stored_sheet_header(data, kMagic);
  if (!header) return damaged();
  KnifeData knife;
  knife.sheet_size = header->sheet_size;
  knife.scale = header->scale;
  // The sheet header fills the first 16 bytes and the triangle count comes next.
  ByteReader reader(data, 16);
  const auto count = take_stored_count(reader);
  if (!count) return damaged();
  knife.triangles.reserve(*count);
  for (std::uint32_t t = 0; t < *count; ++t) {
    const auto stored = take_knife_bytes(reader, kStoredTriangleBytes);
    if (!stored) return std::unexpected(stored.error());
    PartTriangle triangle = decode_stored_triangle(*stored);
    // The range check must precede the lookup, which does not check its index: 4 becomes 20, 5 is
    // refused.
    if (triangle.kind >= kKindByIndex.size()) return damaged();
    triangle.kind = kKindByIndex[triangle.kind];
    knife.triangles.push_back(triangle);
  }
  if (reader.remaining() != 0) return damaged();
  return knife;
}

std::expected<void, std::string> build_knife_mesh(std::span<const std::uint8_t> data, StaticMeshRecord& mesh) {
  const auto knife = read_knife_data(data);
  // Leaving here keeps the mesh as it was when the data cannot be read.
  if (!knife) return std::unexpected(knife.error());
  return triangles_to_static_mesh(mesh, triangles_to_corner_vertices(knife->triangles));
}

SheetImages knife_sheet_job(const KnifeData& knife, std::uint8_t finish) {
  // The baker takes a list of triangle lists; the knife supplies just one.
  const std::array<std::span<const PartTriangle>, 1> lists = {knife.triangles};
  return sheet_images_of(bake_mesh_sheets(lists, knife.sheet_size, knife.scale, knife_texel_shader(finish)));
}

}  // namespace bs
