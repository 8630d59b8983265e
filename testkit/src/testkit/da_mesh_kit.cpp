/*
 * Writes the same mesh parts in two forms: as compact bundle entries and as StaticMesh exports of
 * an object package. Parts are put together from boxes, with sections that cover the index list
 * one after another without gaps. The bundle stores only triangle counts, while the package also
 * stores each section's first index, worked out by adding up those counts. Order of sections and
 * order of indices must therefore always agree.
 */
#include "testkit/da_mesh_kit.h"

#include <map>
#include <memory>

#include "testkit/package_builder.h"

namespace bs::testkit {

// Each record is 22 fixed bytes plus the compact material reference. `count` changes only the
// stored number, not the records written, so a table can claim 5 sections and hold 2;
// `triangles_again` can make a record contradict itself in the same way.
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
  // Cuts off the tail that static_mesh_body wrote, so that the given one begins right behind the
  // head.
  body.resize(static_mesh_head_length(mesh));
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

KitStaticMesh da_triangle_mesh(std::size_t triangles) {
  KitStaticMesh mesh;
  for (int i = 0; i < 7; ++i) {
    mesh.vertices.push_back({static_cast<float>(i), 1.0f, -2.0f, static_cast<std::int16_t>(i * 256), 512, 1, 2, 3});
  }
  // Two triangles use indices 0 to 5; the third wraps round with 6, 0, 1.
  for (std::size_t k = 0; k < 3 * triangles; ++k) mesh.indices.push_back(static_cast<std::uint16_t>(k % 7));
  mesh.box_max = {6, 1, 0};
  return mesh;
}

// Three lists, each behind a 32-bit count. A vertex takes 32 bytes: five floats and three packed
// 32-bit vectors. Section names must stay within 255 bytes, because the length is stored in one
// byte while the whole name is written.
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

namespace bs::testkit {

KitBundlePart da_box_part(std::array<float, 3> low, std::array<float, 3> high, std::string material) {
  KitBundlePart part;
  for (int corner = 0; corner < 8; ++corner) {
    // Bit `axis` of the corner number chooses the high or low side: corner 5 is binary 101, so
    // high x, low y, high z.
    const auto pick = [&](int axis) { return (corner >> axis & 1) != 0 ? high[axis] : low[axis]; };
    // The steps of 0.25 and 0.125 become 512 and 256 when da_part_package multiplies by 2048, so
    // nothing is lost in rounding.
    part.vertices.push_back({pick(0), pick(1), pick(2), 0.25f * static_cast<float>(corner & 3),
                             0.125f * static_cast<float>(corner >> 1), 0x80808080u, 0x80808080u, 0x00FF8080u});
  }
  // Corner c has x from bit 0, y from bit 1, z from bit 2.
  const std::uint16_t faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                     {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  // A face a, b, c, d becomes the triangles a, b, c and a, c, d. The six faces all wind the same
  // way, with (b - a) x (c - a) pointing into the box, so a reordered face would be turned against
  // the others.
  for (const auto& f : faces) part.indices.insert(part.indices.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  part.sections.push_back({12, std::move(material)});
  return part;
}

// Indices of `more` are shifted by the vertices already present: behind one box, its index 0
// becomes 8. The sum must fit 16 bits. Sections need no change, as they hold counts and not
// positions.
void append_part(KitBundlePart& part, const KitBundlePart& more) {
  const auto base = static_cast<std::uint16_t>(part.vertices.size());
  part.vertices.insert(part.vertices.end(), more.vertices.begin(), more.vertices.end());
  for (const std::uint16_t i : more.indices) part.indices.push_back(static_cast<std::uint16_t>(base + i));
  part.sections.insert(part.sections.end(), more.sections.begin(), more.sections.end());
}

// Exact names are tested before the prefixes, which catch the rest of each weapon: stock, grip and
// shotgun for FN2000, and frame, slide and magazine for FN57. A new special case must stand above
// its prefix. An unknown name gets the knife's box.
KitBundlePart da_weapon_part(std::string_view name) {
  if (name == "FN2000_SAM_Frame") {
    KitBundlePart frame = da_box_part({-10, -3, -3}, {20, 3, 3}, "FN2000new2");
    append_part(frame, da_box_part({20, -0.5f, -0.5f}, {30, 0.5f, 0.5f}, "FN2000new"));
    return frame;
  }
  if (name == "FN2000_SAM_ReflexSight") {
    KitBundlePart sight = da_box_part({0, -1, 2}, {3, 1, 4}, "FN2000new");
    append_part(sight, da_box_part({1, -0.5f, 2.5f}, {1.25f, 0.5f, 3.5f}, "FN2000Glass"));
    return sight;
  }
  if (name == "FN2000_SAM_Mag") return da_box_part({2, -0.75f, -6}, {4, 0.75f, -1}, "FN2000new");
  if (name == "FN2000_SAM_FCS") return da_box_part({4, -1, 3}, {8, 1, 4}, "FN2000a");
  if (name == "FN2000_SAM_Scope_MK2") return da_box_part({-2, -1, 3}, {6, 1, 5}, "FN2000b");
  if (name == "FN2000_SAM_Launcher") return da_box_part({8, -1.5f, -3}, {18, 1.5f, -1}, "FN2000new2");
  if (name == "FN2000_SAM_Sniper") return da_box_part({18, -1, -1}, {26, 1, 1}, "FN2000new3");
  if (name.starts_with("FN2000")) return da_box_part({-12, -1.5f, -2}, {-4, 1.5f, 2}, "FN2000new");
  if (name == "FN57_SAM_Glow") return da_box_part({9, 1.3f, 2.5f}, {9.5f, 1.6f, 3}, "GlowWhite4_SC4");
  if (name.starts_with("FN57")) return da_box_part({-6, -0.8f, -3}, {10, 0.8f, 3.5f}, "FN57_SAM");
  return da_box_part({0, -0.1f, -0.5f}, {12, 0.1f, 0.5f}, "KnifeNew_SC4");
}

std::vector<NamedPart> da_weapon_parts() {
  std::vector<NamedPart> parts;
  for (const std::string_view name : kDaWeaponPartNames) parts.push_back({std::string(name), da_weapon_part(name)});
  return parts;
}

AssetSet da_part_bundle(const std::vector<NamedPart>& parts) {
  auto items = std::make_shared<std::vector<AssetItem>>();
  for (const NamedPart& p : parts) {
    items->push_back({"teil/" + p.name, std::make_shared<const Bytes>(bundle_part_bytes(p.part))});
  }
  return items;
}

Bytes da_part_package(const std::vector<NamedPart>& parts) {
  PackageBuilder b(PackageLayout::Scx);
  b.add_name("None");  // the mesh reader ends a property list at name index 0
  b.class_import("StaticMesh");
  std::map<std::string, std::int64_t> materials;  // each material imported once
  for (const NamedPart& p : parts) {
    KitStaticMesh mesh;
    for (const KitBundleVertex& v : p.part.vertices) {
      mesh.vertices.push_back({v.x, v.y, v.z, static_cast<std::int16_t>(v.u * 2048),
                               static_cast<std::int16_t>(v.v * 2048), v.tangent, v.binormal, v.normal});
    }
    mesh.indices = p.part.indices;
    std::vector<KitDaSection> sections;
    std::uint16_t first = 0;
    for (const KitBundleSection& s : p.part.sections) {
      // The import has to exist before the section table is written, because its reference goes
      // into the mesh body.
      auto material = materials.find(s.name);
      if (material == materials.end()) {
        material = materials.emplace(s.name, b.add_import("Engine", "Shader", s.name)).first;
      }
      sections.push_back({first, static_cast<std::uint16_t>(s.triangles), std::nullopt, material->second});
      // Two sections of 12 triangles each start at indices 0 and 36.
      first = static_cast<std::uint16_t>(first + 3 * s.triangles);
    }
    b.add_export("StaticMesh", p.name, da_static_mesh_body(mesh, da_section_table(sections)));
  }
  return b.build();
}

}  // namespace bs::testkit
