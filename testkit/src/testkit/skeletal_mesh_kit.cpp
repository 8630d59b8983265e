#include "testkit/skeletal_mesh_kit.h"

#include <span>
#include <stdexcept>

#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

namespace {

template <typename T>
std::int64_t count_of(const std::optional<std::int64_t>& given, const std::vector<T>& list) {
  return given ? *given : static_cast<std::int64_t>(list.size());
}

void put_floats(Bytes& out, std::span<const float> values) {
  for (float f : values) put_f32(out, f);
}

void put_section(Bytes& out, const KitRenderSection& s, KitSkeletalBody& written) {
  out.insert(out.end(), s.lead.begin(), s.lead.end());
  put_u16(out, s.first_index);
  put_u16(out, s.min_vertex);
  put_u16(out, s.max_vertex);
  const std::uint16_t vertex_count =
      s.vertex_count ? *s.vertex_count
                     : static_cast<std::uint16_t>(s.max_vertex >= s.min_vertex ? s.max_vertex - s.min_vertex + 1 : 1);
  put_u16(out, vertex_count);
  put_u16(out, 0);
  put_u16(out, 0);
  put_u16(out, s.first_face);
  written.section_positions.push_back(out.size());
  put_u16(out, s.face_count);
  out.push_back(s.palette_count ? *s.palette_count : static_cast<std::uint8_t>(s.palette.size()));
  for (std::uint16_t entry : s.palette) put_u16(out, entry);
  put_u16(out, s.after_palette);
  out.insert(out.end(), s.trail.begin(), s.trail.end());
}

// The stream's layout: mark 1, compact count, vertices, mark 1, compact count, indices. Gives
// the position of the index list's mark.
std::size_t put_stream(Bytes& out, std::span<const KitSkinVertex> vertices, std::span<const std::uint16_t> indices,
                       std::int64_t index_count, std::uint32_t index_mark = 1) {
  put_u32(out, 1);
  put_compact(out, static_cast<std::int64_t>(vertices.size()));
  for (const KitSkinVertex& v : vertices) put_skin_vertex(out, v);
  const std::size_t index_mark_pos = out.size();
  put_u32(out, index_mark);
  put_compact(out, index_count);
  for (std::uint16_t i : indices) put_u16(out, i);
  return index_mark_pos;
}

}  // namespace

void put_skin_vertex(Bytes& out, const KitSkinVertex& vertex) {
  put_f32(out, vertex.x);
  put_f32(out, vertex.y);
  put_f32(out, vertex.z);
  put_u16(out, vertex.u);
  put_u16(out, vertex.v);
  put_u32(out, vertex.packed1);
  put_u32(out, vertex.packed2);
  put_u32(out, vertex.normal);
  out.insert(out.end(), vertex.bones.begin(), vertex.bones.end());
  out.insert(out.end(), vertex.weights.begin(), vertex.weights.end());
}

void put_bone(Bytes& out, const KitBone& bone) {
  put_compact(out, bone.name_index);
  put_u32(out, bone.flags);
  put_floats(out, bone.orientation);
  put_floats(out, bone.position);
  put_floats(out, bone.words);
  put_u32(out, bone.children);
  put_u32(out, bone.parent);
}

KitSkeletalBody skeletal_mesh_body(const KitSkeletalMesh& mesh) {
  KitSkeletalBody written;
  Bytes& out = written.body;
  out = mesh.props;
  put_floats(out, mesh.box_min);
  put_floats(out, mesh.box_max);
  out.push_back(mesh.box_valid);
  put_floats(out, mesh.sphere);
  put_u32(out, mesh.word_before_point_count);
  put_u32(out, mesh.point_count ? *mesh.point_count : static_cast<std::uint32_t>(mesh.points.size()));
  put_u16(out, mesh.word_after_point_count);

  written.materials_pos = out.size();
  put_compact(out, count_of(mesh.material_count, mesh.materials));
  for (std::int64_t m : mesh.materials) put_compact(out, m);
  put_compact(out, count_of(mesh.substitute_count, mesh.substitutes));
  for (std::int64_t m : mesh.substitutes) put_compact(out, m);
  for (std::uint32_t w : mesh.nine_words) put_u32(out, w);
  put_compact(out, count_of(mesh.collapse_count, mesh.collapse_map));
  for (std::uint16_t c : mesh.collapse_map) put_u16(out, c);
  put_compact(out, count_of(mesh.face_level_count, mesh.face_levels));
  for (std::uint16_t l : mesh.face_levels) put_u16(out, l);
  put_compact(out, count_of(mesh.face_count, mesh.faces));
  for (const KitFace& f : mesh.faces) {
    for (std::uint16_t w : f.wedges) put_u16(out, w);
    put_u16(out, f.material);
  }
  written.wedge_count_pos = out.size();
  put_compact(out, count_of(mesh.wedge_count, mesh.wedges));
  put_u16(out, mesh.word_after_wedge_count);
  out.insert(out.end(), mesh.before_wedges.begin(), mesh.before_wedges.end());
  written.wedges_pos = out.size();
  for (const KitWedge& w : mesh.wedges) {
    put_u16(out, w.point);
    put_f32(out, w.u);
    put_f32(out, w.v);
  }
  written.material_table_pos = out.size();
  put_compact(out, count_of(mesh.table_count, mesh.material_table));
  for (const auto& [value, index] : mesh.material_table) {
    put_u32(out, value);
    put_u32(out, index);
  }
  for (std::uint32_t w : mesh.seven_words) put_u32(out, w);
  written.points_pos = out.size();
  put_compact(out, count_of(mesh.second_point_count, mesh.points));
  for (const auto& p : mesh.points) put_floats(out, p);
  written.end_pos = out.size();

  out.insert(out.end(), mesh.after_points.begin(), mesh.after_points.end());
  for (const KitRenderSection& s : mesh.sections) put_section(out, s, written);
  out.insert(out.end(), mesh.before_stream.begin(), mesh.before_stream.end());
  if (mesh.with_stream) {
    written.stream_start = out.size();
    written.vertices_end = put_stream(out, mesh.stream_vertices, mesh.stream_indices,
                                      count_of(mesh.stream_index_count, mesh.stream_indices));
    written.stream_end = out.size();
  }
  out.insert(out.end(), mesh.before_bones.begin(), mesh.before_bones.end());
  written.bones_pos = out.size();
  for (const KitBone& bone : mesh.bones) put_bone(out, bone);
  out.insert(out.end(), mesh.tail.begin(), mesh.tail.end());
  return written;
}

KitRenderSection kit_section(std::uint16_t first_index, std::uint16_t min_vertex, std::uint16_t max_vertex,
                             std::uint16_t first_face, std::uint16_t face_count, std::vector<std::uint16_t> palette,
                             std::uint16_t after_palette) {
  KitRenderSection s;
  s.first_index = first_index;
  s.min_vertex = min_vertex;
  s.max_vertex = max_vertex;
  s.first_face = first_face;
  s.face_count = face_count;
  s.palette = std::move(palette);
  s.after_palette = after_palette;
  return s;
}

void append_strip_triangle(std::vector<std::uint16_t>& strip, std::size_t section_start,
                           std::array<std::uint16_t, 3> t) {
  if (strip.size() > section_start) {
    strip.push_back(strip.back());
    strip.push_back(t[0]);
    if ((strip.size() - section_start) % 2 != 0) strip.push_back(t[0]);
  }
  strip.insert(strip.end(), t.begin(), t.end());
}

void add_kit_section(KitSkeletalMesh& mesh, std::span<const KitSkinVertex> vertices,
                     std::span<const std::array<float, 2>> wedge_uv,
                     std::span<const std::array<std::uint32_t, 3>> triangles, std::vector<std::uint16_t> palette) {
  const auto base = static_cast<std::uint32_t>(mesh.stream_vertices.size());
  if (vertices.empty() || base + vertices.size() > 65535) throw std::logic_error("kit section without vertices or too large");
  const auto material = static_cast<std::uint16_t>(mesh.sections.size());
  const auto first_face = static_cast<std::uint16_t>(mesh.faces.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    mesh.points.push_back({vertices[i].x, vertices[i].y, vertices[i].z});
    mesh.wedges.push_back({static_cast<std::uint16_t>(base + i), wedge_uv[i][0], wedge_uv[i][1]});
    mesh.collapse_map.push_back(static_cast<std::uint16_t>(base + i));
    mesh.stream_vertices.push_back(vertices[i]);
  }
  std::vector<std::uint16_t>& strip = mesh.stream_indices;
  const std::size_t first_index = strip.size();
  for (const auto& t : triangles) {
    const std::array<std::uint16_t, 3> corners{static_cast<std::uint16_t>(base + t[0]),
                                               static_cast<std::uint16_t>(base + t[1]),
                                               static_cast<std::uint16_t>(base + t[2])};
    append_strip_triangle(strip, first_index, corners);
    mesh.faces.push_back({corners, material});
    mesh.face_levels.push_back(0);
  }
  mesh.sections.push_back(kit_section(static_cast<std::uint16_t>(first_index), static_cast<std::uint16_t>(base),
                                      static_cast<std::uint16_t>(base + vertices.size() - 1), first_face,
                                      static_cast<std::uint16_t>(triangles.size()), std::move(palette),
                                      static_cast<std::uint16_t>(strip.size() - first_index - 2)));
  mesh.material_table.push_back({0x1000 + static_cast<std::uint32_t>(material), material});
}

std::vector<std::string> kit_skeleton_names() { return {"None", "B Root", "B Pelvis", "B Spine"}; }

KitSkeletalMesh kit_skeletal_mesh(std::int64_t first_bone_name) {
  KitSkeletalMesh mesh;
  mesh.box_min = {0, 20, 30};
  mesh.box_max = {2, 22, 33};
  mesh.sphere = {1, 21, 31.5f, 2.5f};
  mesh.word_before_point_count = 0xC0FFEE;
  mesh.word_after_point_count = 0x0B0B;
  mesh.materials = {-1, -2};
  mesh.nine_words = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  mesh.points = {{0, 20, 30}, {2, 20, 30}, {0, 22, 30}, {0, 20, 33}};
  mesh.collapse_map = {0, 1, 2, 3};
  mesh.faces = {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}, {{0, 3, 1}, 1}};
  mesh.face_levels = {0, 0, 0};
  mesh.word_after_wedge_count = 0x1234;
  mesh.before_wedges = {0xEE, 0xEE, 0xEE, 0xEE};
  mesh.wedges = {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 1}};
  mesh.material_table = {{0x1000, 0}, {0x1001, 1}};
  mesh.seven_words = {0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76};

  mesh.sections = {kit_section(0, 0, 3, 0, 2, {5, 6}, 2), kit_section(6, 3, 5, 2, 1, {7}, 1)};
  mesh.sections[0].lead = {0x11, 0x22};
  mesh.sections[0].trail = {0x33};
  mesh.sections[1].lead = {0x44};
  mesh.before_stream = {0x55, 0x66};
  const std::array<std::array<float, 3>, 6> stream_points = {
      {{0, 20, 30}, {2, 20, 30}, {0, 22, 30}, {0, 20, 33}, {1, 21, 31}, {2, 22, 32}}};
  for (std::size_t i = 0; i < stream_points.size(); ++i) {
    KitSkinVertex v;
    v.x = stream_points[i][0];
    v.y = stream_points[i][1];
    v.z = stream_points[i][2];
    v.u = static_cast<std::uint16_t>(512 * i);
    v.v = static_cast<std::uint16_t>(2048 - 256 * i);
    v.packed1 = 0x00808080u + static_cast<std::uint32_t>(i);
    v.packed2 = 0x00FF8080u;
    v.normal = 0x008080FFu;
    v.bones = {static_cast<std::uint8_t>(i % 2), static_cast<std::uint8_t>(1 - i % 2), 0, 0};
    v.weights = {200, 55, 0, 0};
    mesh.stream_vertices.push_back(v);
  }
  mesh.stream_indices = {0, 1, 2, 1, 3, 2, 3, 4, 5};
  mesh.before_bones = {0x77};
  mesh.bones = {
      {.name_index = first_bone_name, .position = {1, 2, 3}, .children = 1, .parent = 0},
      {.name_index = first_bone_name + 1, .position = {1, 0, 0}, .children = 1, .parent = 0},
      {.name_index = first_bone_name + 2, .orientation = {0, 0, 0.7071068f, 0.7071068f}, .position = {0, 0, 2},
       .parent = 1},
  };
  mesh.tail = {0x99, 0x99, 0x99, 0x99};
  return mesh;
}

void add_skeletal_decoys(KitSkeletalMesh& mesh, std::int64_t pelvis_name) {
  const auto table_entries = static_cast<std::int64_t>(mesh.material_table.size());
  const auto point_count = static_cast<std::int64_t>(mesh.points.size());
  Bytes tables;
  // A table whose last entry is numbered one too high.
  put_compact(tables, table_entries);
  for (std::int64_t k = 0; k < table_entries; ++k) {
    put_u32(tables, 0x2000);
    put_u32(tables, static_cast<std::uint32_t>(k + 1 == table_entries ? k + 1 : k));
  }
  // A sound table followed by the wrong point count.
  put_compact(tables, table_entries);
  for (std::int64_t k = 0; k < table_entries; ++k) {
    put_u32(tables, 0x2000);
    put_u32(tables, static_cast<std::uint32_t>(k));
  }
  tables.insert(tables.end(), 28, 0x5A);
  put_compact(tables, point_count + 1);
  mesh.before_wedges.insert(mesh.before_wedges.begin(), tables.begin(), tables.end());

  const std::array<float, 3>& anchor = mesh.points[mesh.wedges[0].point];
  KitSkinVertex off_anchor;
  off_anchor.x = anchor[0] + 0.002f;
  off_anchor.y = anchor[1];
  off_anchor.z = anchor[2];
  KitSkinVertex on_anchor = off_anchor;
  on_anchor.x = anchor[0];
  Bytes streams;
  put_stream(streams, std::vector<KitSkinVertex>{off_anchor}, {}, 0);  // first vertex 0.002 off
  put_stream(streams, {}, {}, 0);                                          // no vertices
  put_stream(streams, std::vector<KitSkinVertex>{on_anchor}, {}, 0, 2);    // no index list mark
  mesh.after_points.insert(mesh.after_points.end(), streams.begin(), streams.end());

  // Sections that break one condition each: a zero word set, the wrong vertex count, and (in
  // front of the second section) the first face of the first.
  if (!mesh.sections.empty()) {
    KitRenderSection first = mesh.sections[0];
    Bytes sections;
    KitSkeletalBody scratch;
    KitRenderSection zero_word_set = first;
    zero_word_set.lead = {};
    zero_word_set.trail = {};
    put_section(sections, zero_word_set, scratch);
    // Patch the word at c - 4 of the section just written.
    sections[scratch.section_positions.back() - 4] = 1;
    KitRenderSection wrong_count = zero_word_set;
    wrong_count.vertex_count = static_cast<std::uint16_t>(first.max_vertex - first.min_vertex);
    put_section(sections, wrong_count, scratch);
    mesh.after_points.insert(mesh.after_points.end(), sections.begin(), sections.end());
  }
  if (mesh.sections.size() > 1) {
    KitRenderSection wrong_first_face = mesh.sections[1];
    wrong_first_face.lead = {};
    wrong_first_face.trail = {};
    wrong_first_face.first_face = mesh.sections[0].first_face;
    Bytes decoy;
    KitSkeletalBody scratch;
    put_section(decoy, wrong_first_face, scratch);
    Bytes& lead = mesh.sections[1].lead;
    lead.insert(lead.begin(), decoy.begin(), decoy.end());
  }

  Bytes bones;
  KitBone flagged{.name_index = pelvis_name, .flags = 1, .position = {9, 9, 9}};
  put_bone(bones, flagged);
  KitBone stretched{.name_index = pelvis_name, .orientation = {0, 0, 0, 1.02f}, .position = {9, 9, 9}};
  put_bone(bones, stretched);
  mesh.before_bones.insert(mesh.before_bones.begin(), bones.begin(), bones.end());
}

Bytes hautblock_bytes(const KitHautblock& block) {
  Bytes out(block.magic.begin(), block.magic.end());
  put_u32(out, block.point_count ? *block.point_count : static_cast<std::uint32_t>(block.points.size()));
  for (const KitSkinVertex& p : block.points) put_skin_vertex(out, p);
  put_u32(out, block.triangle_count ? *block.triangle_count : static_cast<std::uint32_t>(block.triangles.size()));
  for (const auto& t : block.triangles) {
    for (std::uint16_t value : t) put_u16(out, value);
  }
  out.insert(out.end(), block.trailing.begin(), block.trailing.end());
  return out;
}

KitHautblock kit_hautblock() {
  KitHautblock block;
  const std::array<std::array<float, 3>, 4> corners = {{{-1, 0, 100}, {1, 0, 100}, {1, 0, 102}, {-1, 0, 102}}};
  for (std::size_t i = 0; i < corners.size(); ++i) {
    KitSkinVertex p;
    p.x = corners[i][0];
    p.y = corners[i][1];
    p.z = corners[i][2];
    p.u = static_cast<std::uint16_t>(i % 2 == 0 ? 0 : 2048);
    p.v = static_cast<std::uint16_t>(i < 2 ? 0 : 2048);
    p.normal = 0x0080FF80u;
    p.bones = {static_cast<std::uint8_t>(3 + i), 1, 0, 0};
    p.weights = {250, 5, 0, 0};
    block.points.push_back(p);
  }
  block.triangles = {{0, 1, 2, 0}, {0, 2, 3, 1}};
  return block;
}

}  // namespace bs::testkit
