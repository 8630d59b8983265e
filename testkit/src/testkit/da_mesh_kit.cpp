#include "testkit/da_mesh_kit.h"

namespace bs::testkit {

Bytes da_section_table(const std::vector<KitDaSection>& sections, std::optional<std::int64_t> count) {
  Bytes out(4, 0);
  put_compact(out, count.value_or(static_cast<std::int64_t>(sections.size())));
  for (const auto& s : sections) {
    put_u32(out, 0);
    put_u16(out, s.first_index);
    put_u16(out, 0);
    put_u16(out, 0x5A5A);  // read and not used
    put_u16(out, s.triangles);
    put_u16(out, s.triangles_again.value_or(s.triangles));
    put_u32(out, 0);
    put_compact(out, s.material);
    put_u32(out, 0);
  }
  return out;
}

Bytes da_static_mesh_body(const KitStaticMesh& mesh, const Bytes& tail) {
  Bytes body = static_mesh_body(mesh);
  body.resize(static_mesh_head_length(mesh));
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

KitStaticMesh da_triangle_mesh(std::size_t triangles) {
  KitStaticMesh mesh;
  for (int i = 0; i < 7; ++i) {
    mesh.vertices.push_back({static_cast<float>(i), 1.0f, -2.0f, static_cast<std::int16_t>(i * 256), 512, 1, 2, 3});
  }
  for (std::size_t k = 0; k < 3 * triangles; ++k) mesh.indices.push_back(static_cast<std::uint16_t>(k % 7));
  mesh.box_max = {6, 1, 0};
  return mesh;
}

Bytes bundle_part_bytes(const KitBundlePart& part) {
  Bytes out;
  put_u32(out, static_cast<std::uint32_t>(part.vertices.size()));
  for (const auto& v : part.vertices) {
    for (const float f : {v.x, v.y, v.z, v.u, v.v}) put_f32(out, f);
    for (const std::uint32_t p : {v.tangent, v.binormal, v.normal}) put_u32(out, p);
  }
  put_u32(out, static_cast<std::uint32_t>(part.indices.size()));
  for (const auto i : part.indices) put_u16(out, i);
  put_u32(out, static_cast<std::uint32_t>(part.sections.size()));
  for (const auto& s : part.sections) {
    put_u32(out, s.triangles);
    out.push_back(static_cast<std::uint8_t>(s.name.size()));
    out.insert(out.end(), s.name.begin(), s.name.end());
  }
  return out;
}

}  // namespace bs::testkit
