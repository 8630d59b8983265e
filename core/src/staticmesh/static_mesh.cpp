#include "staticmesh/static_mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <fmt/format.h>

#include "reader/byte_writer.h"
#include "text/debug_text.h"
#include "vektor/round_half_away.h"

namespace bs {

namespace {

constexpr std::int64_t kMaxVertices = 1'000'000;
constexpr std::int64_t kMaxIndices = 3'000'000;
constexpr std::int64_t kMaxWireframe = 6'000'000;

// Room for a body's fixed fields and counts besides its lists (ten floats, the validity byte,
// three words and three counts of up to five bytes need 68), so the writer reserves once.
constexpr std::size_t kFixedBodyBytes = 73;

template <typename T>
std::unexpected<MeshError> lese(std::expected<T, ReadError>& result) {
  return std::unexpected(MeshError::lese(std::move(result.error())));
}

// Whether the name index names "None" in the package's name table; an index outside the table
// names nothing.
bool names_none(std::span<const std::string> names, std::int64_t index) {
  return index >= 0 && static_cast<std::uint64_t>(index) < names.size() &&
         names[static_cast<std::size_t>(index)] == "None";
}

// Finds the end of the tagged property list by its sizes alone: the list ends at the first name
// "None" (by its text, wherever the name table holds it); no array index and no struct name is
// read.
std::expected<void, ReadError> skip_properties(ByteReader& reader, std::span<const std::string> names) {
  for (;;) {
    auto name = reader.read_compact_index();
    if (!name) return std::unexpected(name.error());
    if (names_none(names, *name)) return {};
    auto info = reader.read_u8();
    if (!info) return std::unexpected(info.error());
    const unsigned type = *info & 0x0F;
    const unsigned size_code = (*info >> 4) & 0x07;
    // Booleans keep their value in the info byte, unless a size byte says otherwise.
    if (type == 3 && size_code != 5) continue;
    std::size_t size = 0;
    switch (size_code) {
      case 0: size = 1; break;
      case 1: size = 2; break;
      case 2: size = 4; break;
      case 3: size = 12; break;
      case 4: size = 16; break;
      case 5: {
        auto s = reader.read_u8();
        if (!s) return std::unexpected(s.error());
        size = *s;
        break;
      }
      case 6: {
        auto s = reader.read_u16();
        if (!s) return std::unexpected(s.error());
        size = *s;
        break;
      }
      default: {
        auto s = reader.read_u32();
        if (!s) return std::unexpected(s.error());
        size = *s;
        break;
      }
    }
    if (auto payload = reader.read_bytes(size); !payload) return std::unexpected(payload.error());
  }
}

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t u32_at(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void store_u16(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

void store_u32(std::uint8_t* p, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) p[b] = static_cast<std::uint8_t>(value >> (8 * b));
}

// Reads `count` u16 values; room is reserved only for what the bytes left can hold, so a wrong
// count in a damaged body (or in data that is no mesh at all) never allocates much.
// A compact count of at most `limit` (else the format error "{what} {count}"), then that many
// u16 values.
std::expected<std::vector<std::uint16_t>, MeshError> read_counted_u16_list(ByteReader& reader, std::int64_t limit,
                                                                           std::string_view what) {
  auto count = reader.read_compact_index();
  if (!count) return lese(count);
  if (*count < 0 || *count > limit) return std::unexpected(MeshError::format(fmt::format("{} {}", what, *count)));
  std::vector<std::uint16_t> list;
  if (reader.remaining() / 2 >= static_cast<std::size_t>(*count)) {
    // All of them fit: one run. A list cut short is read value by value below, so that it fails
    // at the value where the bytes end.
    const auto run = reader.read_bytes(2 * static_cast<std::size_t>(*count)).value();
    list.resize(static_cast<std::size_t>(*count));
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = u16_at(run.data() + 2 * i);
    return list;
  }
  list.reserve(reader.remaining() / 2);
  for (std::int64_t i = 0; i < *count; ++i) {
    auto value = reader.read_u16();
    if (!value) return lese(value);
    list.push_back(*value);
  }
  return list;
}

// A vertex from its 28 bytes.
StaticMeshVertex vertex_at(const std::uint8_t* p) {
  StaticMeshVertex vertex;
  vertex.x = std::bit_cast<float>(u32_at(p));
  vertex.y = std::bit_cast<float>(u32_at(p + 4));
  vertex.z = std::bit_cast<float>(u32_at(p + 8));
  // Texture coordinates are stored as i16 in units of 1/2048.
  vertex.u = static_cast<float>(static_cast<std::int16_t>(u16_at(p + 12))) / 2048.0f;
  vertex.v = static_cast<float>(static_cast<std::int16_t>(u16_at(p + 14))) / 2048.0f;
  vertex.tangent.bits = u32_at(p + 16);
  vertex.binormal.bits = u32_at(p + 20);
  vertex.normal.bits = u32_at(p + 24);
  return vertex;
}

std::expected<StaticMeshVertex, ReadError> read_vertex(ByteReader& reader) {
  StaticMeshVertex vertex;
  std::array<float, 3> position{};
  if (auto ok = reader.read_f32s(position); !ok) return std::unexpected(ok.error());
  vertex.x = position[0];
  vertex.y = position[1];
  vertex.z = position[2];
  auto u = reader.read_u16();
  if (!u) return std::unexpected(u.error());
  auto v = reader.read_u16();
  if (!v) return std::unexpected(v.error());
  // Texture coordinates are stored as i16 in units of 1/2048.
  vertex.u = static_cast<float>(static_cast<std::int16_t>(*u)) / 2048.0f;
  vertex.v = static_cast<float>(static_cast<std::int16_t>(*v)) / 2048.0f;
  for (PackedVector* packed : {&vertex.tangent, &vertex.binormal, &vertex.normal}) {
    auto bits = reader.read_u32();
    if (!bits) return std::unexpected(bits.error());
    packed->bits = *bits;
  }
  return vertex;
}

// The nearest i16 to value * 2048, halves away from zero, clamped; NaN gives 0.
std::uint16_t pack_texture_coordinate(float value) {
  const float scaled = round_half_away(value * 2048.0f);
  if (std::isnan(scaled)) return 0;
  const float clamped = std::clamp(scaled, -32768.0f, 32767.0f);
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

std::uint8_t pack_component(float c) {
  const float scaled = round_half_away(c * 127.0f + 128.0f);
  if (std::isnan(scaled)) return 0;
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

void append_f32(std::vector<std::uint8_t>& out, float value) { append_u32(out, std::bit_cast<std::uint32_t>(value)); }

// The compact count, then the values.
void append_u16_list(std::vector<std::uint8_t>& out, const std::vector<std::uint16_t>& list) {
  write_compact_index(static_cast<std::int64_t>(list.size()), out);
  const std::size_t at = out.size();
  out.resize(at + 2 * list.size());
  for (std::size_t i = 0; i < list.size(); ++i) store_u16(out.data() + at + 2 * i, list[i]);
}

}  // namespace

MeshError MeshError::lese(ReadError error) {
  MeshError e;
  e.kind = Kind::Lese;
  e.read_error = std::move(error);
  return e;
}

MeshError MeshError::format(std::string message) {
  MeshError e;
  e.kind = Kind::Format;
  e.message = std::move(message);
  return e;
}

std::string display_mesh_error(const MeshError& error) {
  if (error.kind == MeshError::Kind::Lese) return display_read_error(error.read_error);
  return fmt::format("Formatabweichung: {}", error.message);
}

std::string debug_mesh_error(const MeshError& error) {
  if (error.kind == MeshError::Kind::Lese) return fmt::format("Lese({})", debug_read_error(error.read_error));
  return fmt::format("Format({})", debug_quoted(error.message));
}

PackedVector pack_unit_vector(float x, float y, float z) {
  const std::uint32_t bits = static_cast<std::uint32_t>(pack_component(z)) |
                             (static_cast<std::uint32_t>(pack_component(y)) << 8) |
                             (static_cast<std::uint32_t>(pack_component(x)) << 16);
  return PackedVector{bits};
}

std::uint32_t restblock_section_count(std::span<const std::uint8_t> rest) {
  auto u32_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(rest[at]) | (static_cast<std::uint32_t>(rest[at + 1]) << 8) |
           (static_cast<std::uint32_t>(rest[at + 2]) << 16) | (static_cast<std::uint32_t>(rest[at + 3]) << 24);
  };
  if (rest.size() < 12 || u32_at(0) != kRestblockTag) return 0;
  return u32_at(8);
}

std::expected<StaticMeshRecord, MeshError> read_static_mesh(std::span<const std::uint8_t> body,
                                                            std::span<const std::string> names) {
  ByteReader reader(body);
  StaticMeshRecord mesh;

  if (auto ok = skip_properties(reader, names); !ok) return lese(ok);
  mesh.props.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(reader.pos));

  if (auto ok = reader.read_f32s(mesh.box_min); !ok) return lese(ok);
  if (auto ok = reader.read_f32s(mesh.box_max); !ok) return lese(ok);
  auto valid = reader.read_u8();
  if (!valid) return lese(valid);
  if (*valid > 1) return std::unexpected(MeshError::format(fmt::format("Box-IsValid = {}", *valid)));
  if (auto ok = reader.read_f32s(mesh.sphere); !ok) return lese(ok);

  auto vertex_count = reader.read_compact_index();
  if (!vertex_count) return lese(vertex_count);
  if (*vertex_count < 0 || *vertex_count > kMaxVertices) {
    return std::unexpected(MeshError::format(fmt::format("Vertexanzahl {}", *vertex_count)));
  }
  const auto vertex_total = static_cast<std::size_t>(*vertex_count);
  if (reader.remaining() / kStaticMeshVertexBytes >= vertex_total) {
    // All of them fit: one run. A list cut short is read field by field below, so that it fails
    // at the field where the bytes end.
    const auto run = reader.read_bytes(vertex_total * kStaticMeshVertexBytes).value();
    mesh.vertices.resize(vertex_total);
    for (std::size_t i = 0; i < vertex_total; ++i) mesh.vertices[i] = vertex_at(run.data() + i * kStaticMeshVertexBytes);
  } else {
    mesh.vertices.reserve(reader.remaining() / kStaticMeshVertexBytes);
    for (std::int64_t i = 0; i < *vertex_count; ++i) {
      auto vertex = read_vertex(reader);
      if (!vertex) return lese(vertex);
      mesh.vertices.push_back(*vertex);
    }
  }
  auto after_vertices = reader.read_i32();
  if (!after_vertices) return lese(after_vertices);
  mesh.after_vertices = *after_vertices;

  auto indices = read_counted_u16_list(reader, kMaxIndices, "Indexanzahl");
  if (!indices) return std::unexpected(indices.error());
  mesh.indices = std::move(*indices);
  if (!mesh.indices.empty()) {
    const std::uint16_t largest = *std::max_element(mesh.indices.begin(), mesh.indices.end());
    if (largest >= mesh.vertices.size()) {
      return std::unexpected(MeshError::format(
          fmt::format("Index {} verweist hinter Vertexanzahl {}", largest, mesh.vertices.size())));
    }
  }
  auto after_indices = reader.read_i32();
  if (!after_indices) return lese(after_indices);
  mesh.after_indices = *after_indices;

  auto wireframe = read_counted_u16_list(reader, kMaxWireframe, "Drahtgitteranzahl");
  if (!wireframe) return std::unexpected(wireframe.error());
  mesh.wireframe = std::move(*wireframe);
  auto after_wireframe = reader.read_i32();
  if (!after_wireframe) return lese(after_wireframe);
  mesh.after_wireframe = *after_wireframe;

  mesh.rest.assign(body.begin() + static_cast<std::ptrdiff_t>(reader.pos), body.end());
  mesh.section_count = restblock_section_count(mesh.rest);
  return mesh;
}

std::vector<std::uint8_t> write_static_mesh(const StaticMeshRecord& mesh) {
  std::vector<std::uint8_t> out;
  out.reserve(mesh.props.size() + mesh.rest.size() + kStaticMeshVertexBytes * mesh.vertices.size() +
              2 * mesh.indices.size() + 2 * mesh.wireframe.size() + kFixedBodyBytes);
  out.insert(out.end(), mesh.props.begin(), mesh.props.end());
  for (float value : mesh.box_min) append_f32(out, value);
  for (float value : mesh.box_max) append_f32(out, value);
  out.push_back(1);  // the box is always written as valid
  for (float value : mesh.sphere) append_f32(out, value);

  write_compact_index(static_cast<std::int64_t>(mesh.vertices.size()), out);
  std::size_t at = out.size();
  out.resize(at + kStaticMeshVertexBytes * mesh.vertices.size());
  for (const StaticMeshVertex& vertex : mesh.vertices) {
    std::uint8_t* p = out.data() + at;
    store_u32(p, std::bit_cast<std::uint32_t>(vertex.x));
    store_u32(p + 4, std::bit_cast<std::uint32_t>(vertex.y));
    store_u32(p + 8, std::bit_cast<std::uint32_t>(vertex.z));
    store_u16(p + 12, pack_texture_coordinate(vertex.u));
    store_u16(p + 14, pack_texture_coordinate(vertex.v));
    store_u32(p + 16, vertex.tangent.bits);
    store_u32(p + 20, vertex.binormal.bits);
    store_u32(p + 24, vertex.normal.bits);
    at += kStaticMeshVertexBytes;
  }
  append_u32(out, static_cast<std::uint32_t>(mesh.after_vertices));
  append_u16_list(out, mesh.indices);
  append_u32(out, static_cast<std::uint32_t>(mesh.after_indices));
  append_u16_list(out, mesh.wireframe);
  append_u32(out, static_cast<std::uint32_t>(mesh.after_wireframe));
  out.insert(out.end(), mesh.rest.begin(), mesh.rest.end());
  return out;
}

}  // namespace bs
