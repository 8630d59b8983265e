/*
 * Serialises static mesh descriptions field by field into little-endian bytes, and builds two
 * sample meshes to feed that writer. A body is its head followed by the tail block, whose skip
 * mark is a position in the package; the head is therefore written first and its length added to
 * the body's offset. The length and mark offset queries run the same head writers and measure the
 * result, so they stay in step with the bytes. The order of the put calls is the format itself.
 */
#include "testkit/static_mesh_kit.h"

#include <bit>
#include <cmath>

namespace bs::testkit {

// Low byte first: 0x1234 is written as 34 12.
void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the float's bit pattern unchanged, so 1.0 becomes 00 00 80 3F.
void put_f32(Bytes& out, float v) { put_u32(out, std::bit_cast<std::uint32_t>(v)); }

namespace {

// Everything of the block up to and including "Feld 0x1DC".
Bytes restblock_head(const KitRestblock& block) {
  Bytes out;
  put_u32(out, block.tag);
  put_u32(out, block.field_b4);
  // The colour list, its count and the revision exist only when this field is not 0; otherwise
  // `colours` is ignored and the section count follows directly.
  if (block.field_b4 != 0) {
    put_compact(out, static_cast<std::int64_t>(block.colours.size()));
    for (std::uint32_t colour : block.colours) put_u32(out, colour);
    put_u32(out, block.colour_revision);
  }
  put_compact(out, static_cast<std::int64_t>(block.sections.size()));
  for (const KitSection& s : block.sections) {
    out.insert(out.end(), s.lead.begin(), s.lead.end());
    put_u16(out, s.first_index);
    put_u16(out, s.lowest_vertex);
    put_u16(out, s.highest_vertex);
    put_u16(out, s.triangles);
    put_u16(out, s.primitives);
    out.insert(out.end(), s.trail.begin(), s.trail.end());
    put_compact(out, s.material);
  }
  put_u32(out, 0x454C1406);
  put_compact(out, static_cast<std::int64_t>(block.nodes.size()));
  // One running counter fills the boxes of nodes and faces alike, so neighbouring filler bytes
  // differ and a reader that is off by some bytes gets other values. In the square mesh the first
  // node gets 0x10 to 0x28, the second 0x29 to 0x30, and the face starts at 0x31. It wraps after
  // 0xFF.
  std::uint8_t fill = 0x10;
  for (const auto& numbers : block.nodes) {
    put_compact(out, static_cast<std::int64_t>(numbers.size()));
    for (std::uint16_t n : numbers) put_u16(out, n);
    // A node with numbers carries a 25-byte box, one without only 8 bytes.
    const std::size_t attachment = numbers.empty() ? 8 : 25;
    for (std::size_t i = 0; i < attachment; ++i) out.push_back(fill++);
  }
  put_compact(out, static_cast<std::int64_t>(block.vectors));
  // The pattern runs on across the vectors instead of restarting: two vectors take 0x40 to 0x57.
  for (std::size_t i = 0; i < block.vectors * 12; ++i) out.push_back(static_cast<std::uint8_t>(0x40 + i));
  put_compact(out, static_cast<std::int64_t>(block.refs.size()));
  for (std::int64_t ref : block.refs) put_compact(out, ref);
  put_compact(out, static_cast<std::int64_t>(block.raw.size()));
  out.insert(out.end(), block.raw.begin(), block.raw.end());
  put_u32(out, 0xB0B0B0B0);
  put_compact(out, static_cast<std::int64_t>(block.faces.size()));
  for (const auto& numbers : block.faces) {
    put_compact(out, static_cast<std::int64_t>(numbers.size()));
    for (std::uint16_t n : numbers) put_u16(out, n);
    for (std::size_t i = 0; i < 25; ++i) out.push_back(fill++);
  }
  // This word closes the head. The skip mark, if there is one, must follow directly, because
  // `restblock_mark_offset` takes the head's length as its position.
  put_u32(out, 0x1DC);
  return out;
}

Bytes static_mesh_head(const KitStaticMesh& mesh) {
  Bytes out = mesh.props;
  for (float f : mesh.box_min) put_f32(out, f);
  for (float f : mesh.box_max) put_f32(out, f);
  out.push_back(mesh.box_valid);
  for (float f : mesh.sphere) put_f32(out, f);
  put_compact(out, static_cast<std::int64_t>(mesh.vertices.size()));
  for (const KitVertex& v : mesh.vertices) {
    put_f32(out, v.x);
    put_f32(out, v.y);
    put_f32(out, v.z);
    // The cast keeps the bits of negative coordinates, so -1 is written as FF FF. A vertex takes
    // 28 bytes in all.
    put_u16(out, static_cast<std::uint16_t>(v.u));
    put_u16(out, static_cast<std::uint16_t>(v.v));
    put_u32(out, v.tangent);
    put_u32(out, v.binormal);
    put_u32(out, v.normal);
  }
  put_u32(out, static_cast<std::uint32_t>(mesh.after_vertices));
  put_compact(out, static_cast<std::int64_t>(mesh.indices.size()));
  for (std::uint16_t i : mesh.indices) put_u16(out, i);
  put_u32(out, static_cast<std::uint32_t>(mesh.after_indices));
  put_compact(out, static_cast<std::int64_t>(mesh.wireframe.size()));
  for (std::uint16_t i : mesh.wireframe) put_u16(out, i);
  put_u32(out, static_cast<std::uint32_t>(mesh.after_wireframe));
  return out;
}

}  // namespace

// The first byte holds the sign in bit 7, a continuation flag in bit 6 and the lowest six bits of
// the magnitude. Later bytes hold seven bits each, lowest first, with bit 7 set while more follow.
// So -3 is 83, and 100 is 64 01: 36 with the flag, then 1.
void put_compact(Bytes& out, std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  std::uint8_t first = static_cast<std::uint8_t>(magnitude & 0x3F);
  if (value < 0) first |= 0x80;
  magnitude >>= 6;
  // Magnitudes up to 63 fit the first byte alone; 64 is the first to need a second one, giving 40
  // 01.
  if (magnitude == 0) {
    out.push_back(first);
    return;
  }
  out.push_back(first | 0x40);
  while (magnitude != 0) {
    std::uint8_t b = static_cast<std::uint8_t>(magnitude & 0x7F);
    magnitude >>= 7;
    if (magnitude != 0) b |= 0x80;
    out.push_back(b);
  }
}

// The head contains no package positions, so its length, and with it this offset, is the same
// wherever the block lies.
std::size_t restblock_mark_offset(const KitRestblock& block) {
  return block.with_mark ? restblock_head(block).size() : 0;
}

Bytes restblock_bytes(const KitRestblock& block, std::uint64_t block_offset) {
  Bytes out = restblock_head(block);
  if (block.with_mark) {
    // The mark names the package position just behind the payload, where `tail` starts; the 4
    // counts the mark itself. A block at 100 with a 50-byte head and an 8-byte payload gets 162.
    put_u32(out, static_cast<std::uint32_t>(block_offset + out.size() + 4 + block.payload.size()));
    out.insert(out.end(), block.payload.begin(), block.payload.end());
  }
  out.insert(out.end(), block.tail.begin(), block.tail.end());
  return out;
}

std::span<const std::string> kit_body_names() {
  // Static, so that the returned span still points to a live string after the call.
  static const std::string names[] = {"None"};
  return names;
}

std::size_t static_mesh_head_length(const KitStaticMesh& mesh) { return static_mesh_head(mesh).size(); }

Bytes static_mesh_body(const KitStaticMesh& mesh, std::uint64_t body_offset) {
  Bytes out = static_mesh_head(mesh);
  // The block begins where the head ends: a body at 1000 with a 200-byte head puts it at 1200.
  const Bytes rest = restblock_bytes(mesh.rest, body_offset + out.size());
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

KitStaticMesh kit_square_mesh() {
  KitStaticMesh mesh;
  // A name index, a four-byte IntProperty (info 0x22), then the closing name index 0.
  mesh.props = {0x05, 0x22, 0x2A, 0x00, 0x00, 0x00, 0x00};
  const float corners[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  for (int i = 0; i < 4; ++i) {
    KitVertex v;
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = 1;
    // At 2048 units per texture repeat, the side of length 2 spans exactly one repeat.
    v.u = static_cast<std::int16_t>(corners[i][0] * 1024);
    v.v = static_cast<std::int16_t>(corners[i][1] * 1024);
    v.tangent = 0x00FF8080;   // packed +x
    v.binormal = 0x0080FF80;  // packed +y
    v.normal = 0x008080FF;    // packed +z
    mesh.vertices.push_back(v);
  }
  mesh.box_min = {0, 0, 1};
  mesh.box_max = {2, 2, 1};
  // Half the diagonal of the 2 by 2 square, about 1.414, plus a thousandth of slack.
  mesh.sphere = {1, 1, 1, 0.5f * std::sqrt(8.0f) * 1.001f};
  mesh.after_vertices = 7;
  mesh.indices = {0, 1, 2, 0, 2, 3};
  mesh.after_indices = -1;
  // Index pairs for the four outer edges; the diagonal 0-2 shared by the two triangles is left
  // out.
  mesh.wireframe = {0, 1, 1, 2, 2, 3, 3, 0};
  mesh.after_wireframe = 0x1234;
  KitSection section;
  section.highest_vertex = 3;
  section.triangles = 2;
  section.primitives = 2;
  section.material = 3;
  section.trail = {0xAA, 0xBB, 0xCC, 0xDD};
  mesh.rest.sections = {section};
  // The two numbers are triangles 0 and 1 with the top bit set. The empty second node makes the
  // writer take its 8-byte branch too.
  mesh.rest.nodes = {{0x8000, 0x8001}, {}};
  mesh.rest.vectors = 2;
  // Covers three compact forms: one byte, negative, and two bytes.
  mesh.rest.refs = {5, -3, 100};
  mesh.rest.raw = {1, 2, 3};
  mesh.rest.faces = {{0x8001, 7}};
  mesh.rest.payload = {9, 8, 7, 6, 5, 4, 3, 2};
  mesh.rest.tail = {0xEE, 0xEE};
  return mesh;
}

// With sections and triangles requested, `vertex_count` must be at least 1, since corners are
// taken modulo it. The index total must also suit the 16-bit `first_index`.
KitStaticMesh kit_sectioned_mesh(std::size_t sections, std::size_t triangles_each, std::size_t vertex_count) {
  KitStaticMesh mesh;
  for (std::size_t i = 0; i < vertex_count; ++i) {
    KitVertex v;
    v.x = static_cast<float>(i);
    mesh.vertices.push_back(v);
  }
  // The zero case keeps the unsigned subtraction from wrapping when there are no vertices; the box
  // then collapses to the origin.
  mesh.box_max = {static_cast<float>(vertex_count == 0 ? 0 : vertex_count - 1), 0, 0};
  mesh.sphere = {mesh.box_max[0] * 0.5f, 0, 0, mesh.box_max[0] * 0.5f * 1.001f};
  for (std::size_t s = 0; s < sections; ++s) {
    KitSection section;
    // Sections lie back to back in the index list: with 10 triangles each, section 2 starts at
    // index 60.
    section.first_index = static_cast<std::uint16_t>(3 * triangles_each * s);
    section.highest_vertex = static_cast<std::uint16_t>(vertex_count - 1);
    section.triangles = static_cast<std::uint16_t>(triangles_each);
    section.primitives = static_cast<std::uint16_t>(triangles_each);
    section.material = static_cast<std::int64_t>(s + 1);
    mesh.rest.sections.push_back(section);
    for (std::size_t t = 0; t < triangles_each; ++t) {
      for (std::size_t c = 0; c < 3; ++c) {
        // Corners are three consecutive vertices, wrapping at the end: with 4 vertices, triangle 3
        // is (3, 0, 1). Every section starts again at vertex 0, so sections repeat the same
        // triangles.
        mesh.indices.push_back(static_cast<std::uint16_t>((t + c) % vertex_count));
      }
    }
  }
  return mesh;
}

}  // namespace bs::testkit
