#pragma once
// The body of a StaticMesh export: reading it into a record, writing a record back, and the
// error of every mesh reader and editor.
//
// A body read and not changed is written back to the same bytes, except that the box validity
// byte is always written as 1 and the three counts in their shortest compact form.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "reader/byte_reader.h"
#include "reader/read_error.h"

namespace bs {

// A unit vector in four bytes: byte 0 holds z, byte 1 y, byte 2 x, byte 3 a fourth value w.
// A vector read from a file keeps all four stored bytes.
struct PackedVector {
  std::uint32_t bits = 0;

  friend bool operator==(const PackedVector&, const PackedVector&) = default;
};

// Packs each component c as the nearest integer to c * 127 + 128 (halves away from zero),
// clamped to 0..255, NaN giving 0; w becomes 0.
PackedVector pack_unit_vector(float x, float y, float z);

// One vertex; in the file it takes 28 bytes: position, u and v as i16 / 2048, then the three
// packed vectors of the tangent frame.
struct StaticMeshVertex {
  float u = 0;
  float v = 0;
  float x = 0;
  float y = 0;
  float z = 0;
  PackedVector tangent;
  PackedVector binormal;
  PackedVector normal;

  friend bool operator==(const StaticMeshVertex&, const StaticMeshVertex&) = default;
};

inline constexpr std::size_t kStaticMeshVertexBytes = 28;

// The tag at the start of a tail block whose section count can be taken from byte 8.
inline constexpr std::uint32_t kRestblockTag = 0x20EA;

struct StaticMeshRecord {
  std::vector<std::uint8_t> props;  // the property list as stored, with its closing name index
  std::array<float, 3> box_min{};
  std::array<float, 3> box_max{};
  std::array<float, 4> sphere{};  // centre x, y, z and radius
  std::vector<StaticMeshVertex> vertices;
  std::int32_t after_vertices = 0;
  std::vector<std::uint16_t> indices;  // three per triangle
  std::int32_t after_indices = 0;
  std::vector<std::uint16_t> wireframe;  // two per line
  std::int32_t after_wireframe = 0;
  std::vector<std::uint8_t> rest;  // the tail block ("Restblock"), raw
  // The u32 at tail-block byte 8 when the block has at least 12 bytes and starts with
  // kRestblockTag, else 0. Not written; the edits keep it and `rest` in step.
  std::uint32_t section_count = 0;

  friend bool operator==(const StaticMeshRecord&, const StaticMeshRecord&) = default;
};

// The error of the mesh readers and editors: a byte reader error passed on, or a message.
struct MeshError {
  enum class Kind { Lese, Format };

  Kind kind = Kind::Format;
  ReadError read_error{};
  std::string message;

  static MeshError lese(ReadError error);
  static MeshError format(std::string message);

  friend bool operator==(const MeshError&, const MeshError&) = default;
};

// The display text: the byte reader's text, or "Formatabweichung: {}" with the message.
std::string display_mesh_error(const MeshError& error);

// The structural form some callers embed: Lese(Ende { offset: …, … }) or Format("…").
std::string debug_mesh_error(const MeshError& error);

// Reads a body of a package whose name table is `names`: its property list ends at the first
// name index that names "None".
std::expected<StaticMeshRecord, MeshError> read_static_mesh(std::span<const std::uint8_t> body,
                                                            std::span<const std::string> names);

std::vector<std::uint8_t> write_static_mesh(const StaticMeshRecord& mesh);

// The section count as the reader derives it from a tail block.
std::uint32_t restblock_section_count(std::span<const std::uint8_t> rest);

}  // namespace bs
