/*
 * Gives a static mesh new vertex and index lists that are at least as long as the old ones, and
 * patches the section fields in its raw tail block to suit. apply_gentle_rebuild checks the lists,
 * moves them into the mesh, fixes the sections, recomputes the bounds and finally checks the
 * triangle numbers used by the collision. The section fixers take their counts from the mesh, so
 * the lists must be stored before they run. An error found after that point leaves the mesh with
 * its new lists, so a caller that wants the old state back needs its own copy.
 */
#include "staticmesh/gentle_rebuild.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "reader/byte_writer.h"
#include "rest/restblock.h"

namespace bs {

namespace {

constexpr std::size_t kMaxVertices = 65'535;

// Places in the tail block that the edits rely on.
constexpr std::size_t kColourFieldAt = 4;     // "Feld 0xB4": 0 means no colour fields
constexpr std::size_t kSectionCountAt = 8;    // one byte while there are fewer than 64 sections
// Follows from a count of one byte at 8; a two-byte count would push the first section to 10.
constexpr std::size_t kFirstSectionAt = 9;
// The fixed part of a section. A compact index of 1 to 5 bytes follows it, so a section is 23 to
// 27 bytes long and the next start has to be found by walking.
constexpr std::size_t kSectionRawBytes = 22;
// One-byte compact counts stop at 63; 64 would need a second byte and move every section.
constexpr std::uint32_t kMaxFixedSections = 63;

// Offsets within a section.
constexpr std::size_t kFirstIndexAt = 8;
constexpr std::size_t kLowestVertexAt = 10;
constexpr std::size_t kHighestVertexAt = 12;
constexpr std::size_t kTriangleCountAt = 14;
constexpr std::size_t kPrimitiveCountAt = 16;

std::unexpected<MeshError> format_error(std::string message) {
  return std::unexpected(MeshError::format(std::move(message)));
}

// Little-endian and without a bounds check: the caller must know that `at + 1` lies inside
// `bytes`.
void put_u16_at(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Length of a compact index starting at `at`, counted without reading past the block.
std::size_t compact_length(const std::vector<std::uint8_t>& rest, std::size_t at) {
  // Bit 0x40 of the first byte says that more bytes follow, in later bytes bit 0x80 does. So 0x3F
  // has length 1, and 0x40 0x01 has length 2. `at` must lie inside the block; if the block ends in
  // the middle of the index, the bytes up to the end are counted.
  std::size_t length = 1;
  if ((rest[at] & 0x40) == 0) return length;
  while (length < 5 && at + length < rest.size()) {
    const std::uint8_t b = rest[at + length];
    ++length;
    if ((b & 0x80) == 0) break;
  }
  return length;
}

}  // namespace

std::expected<void, MeshError> refuse_colour_fields(std::uint32_t field_b4) {
  if (field_b4 != 0) {
    return format_error(fmt::format(
        "Restblock mit Farbfeldern (Feld 0xB4 = {}) -- die Sections liegen nicht an festen Stellen", field_b4));
  }
  return {};
}

std::expected<void, MeshError> refuse_section_count(std::uint64_t sections) {
  if (sections > kMaxFixedSections) {
    return format_error(fmt::format(
        "{} Sections -- die Sectionzahl im Restblock hat nur ein Byte (hoechstens {})", sections, kMaxFixedSections));
  }
  return {};
}

// Only the list lengths are compared with the old ones. The caller must keep the old vertices and
// triangles in front and in order, because existing sections keep pointing at them and an added
// section starts right behind the old triangles.
std::expected<void, MeshError> apply_gentle_rebuild(StaticMeshRecord& mesh, std::vector<StaticMeshVertex> vertices,
                                                    std::vector<std::uint16_t> indices) {
  // Taken before the lists are replaced; the old index count is needed again below to tell how
  // many triangles are new.
  const std::size_t old_vertices = mesh.vertices.size();
  const std::size_t old_indices = mesh.indices.size();
  if (vertices.size() < old_vertices) {
    return format_error("Schonender Umbau darf Vertices nur anhaengen, nicht entfernen");
  }
  if (indices.size() < old_indices) {
    return format_error("Schonender Umbau darf Dreiecke nur anhaengen, nicht entfernen");
  }
  if (vertices.size() > kMaxVertices) {
    return format_error(
        fmt::format("{} Vertices \u2014 das u16-Indexformat traegt maximal 65535", vertices.size()));
  }
  if (indices.size() % 3 != 0) return format_error("Indexzahl nicht durch 3 teilbar");
  if (!indices.empty()) {
    const std::uint16_t largest = *std::max_element(indices.begin(), indices.end());
    // With 10 vertices, index 9 passes and 10 does not. Indices without any vertices are refused
    // here too.
    if (largest >= vertices.size()) {
      return format_error(fmt::format("Index {} verweist hinter Vertexanzahl {}", largest, vertices.size()));
    }
  }

  mesh.vertices = std::move(vertices);
  mesh.indices = std::move(indices);

  // A single section is stretched over all triangles, while several sections stay as they are
  // divided and new triangles get a section of their own. A count of 0 also goes to
  // fix_section_counts, which refuses it.
  const auto counted = mesh.section_count == 1 ? fix_single_section_counts(mesh)
                                               : fix_section_counts(mesh, old_indices / 3);
  if (!counted) return counted;
  recompute_bounds(mesh);
  // Comes last because it parses the patched tail block and measures it against the new triangle
  // count.
  return verify_collision_refs(mesh);
}

std::expected<void, MeshError> fix_single_section_counts(StaticMeshRecord& mesh) {
  // 9 + 16 + 2: the end of the last field written here, which also covers the u32 read at 4.
  constexpr std::size_t kNeeded = kFirstSectionAt + kPrimitiveCountAt + 2;  // 27
  if (mesh.rest.size() < kNeeded) {
    return format_error(fmt::format("Sections-Block zu kurz ({} B, brauche {})", mesh.rest.size(), kNeeded));
  }
  if (auto ok = refuse_colour_fields(u32_at(mesh.rest, kColourFieldAt)); !ok) return ok;
  const std::size_t vertices = mesh.vertices.size();
  const std::size_t triangles = mesh.indices.size() / 3;
  if (vertices > kMaxVertices || triangles > 65'535) {
    return format_error(
        fmt::format("{} Vertices / {} Dreiecke sprengen die u16-Zaehlfelder der Section", vertices, triangles));
  }
  // 100 vertices give 99; the zero case is split off because 0 - 1 would wrap.
  const auto highest = static_cast<std::uint16_t>(vertices == 0 ? 0 : vertices - 1);
  put_u16_at(mesh.rest, kFirstSectionAt + kHighestVertexAt, highest);
  put_u16_at(mesh.rest, kFirstSectionAt + kTriangleCountAt, static_cast<std::uint16_t>(triangles));
  put_u16_at(mesh.rest, kFirstSectionAt + kPrimitiveCountAt, static_cast<std::uint16_t>(triangles));
  return {};
}

std::expected<void, MeshError> fix_section_counts(StaticMeshRecord& mesh, std::size_t old_triangles) {
  std::vector<std::uint8_t>& rest = mesh.rest;
  const auto unreadable = [&] {
    return format_error(
        fmt::format("Sections nicht lesbar ({} Stueck, Restblock {} B)", mesh.section_count, rest.size()));
  };
  // The minimum of 12 bytes covers the u32 at 4 and keeps `rest.size() - at` from wrapping in the
  // first round of the walk. A count of 64 gets past this line, so that refuse_section_count can
  // report it with the limit.
  if (mesh.section_count < 1 || mesh.section_count > 64 || rest.size() < 12) return unreadable();
  if (auto ok = refuse_colour_fields(u32_at(rest, kColourFieldAt)); !ok) return ok;
  if (auto ok = refuse_section_count(mesh.section_count); !ok) return ok;

  // Where each section starts; the walk ends at the first byte after the last one.
  std::vector<std::size_t> starts;
  std::size_t at = kFirstSectionAt;
  for (std::uint32_t i = 0; i < mesh.section_count; ++i) {
    // 22 fixed bytes plus the first byte of the compact index, which compact_length reads
    // unchecked. Since compact_length stops at the end of the block, `at` never passes the end and
    // the subtraction holds in later rounds too.
    if (rest.size() - at < kSectionRawBytes + 1) return unreadable();
    starts.push_back(at);
    at += kSectionRawBytes + compact_length(rest, at + kSectionRawBytes);
  }
  const std::size_t sections_end = at;

  const std::size_t vertices = mesh.vertices.size();
  const std::size_t index_count = mesh.indices.size();
  // The largest multiple of three let through is 65,535, or 21,845 triangles, so the first index
  // of an added section still fits in a u16.
  if (vertices > kMaxVertices || index_count >= 65'538) return format_error("zu gross fuer die u16-Felder");
  const std::size_t triangles = index_count / 3;
  const bool appends_section = triangles > old_triangles;
  if (appends_section) {
    // A mesh with 63 sections can have its vertex range updated but cannot take another section.
    if (auto ok = refuse_section_count(mesh.section_count + 1); !ok) return ok;
  }

  const auto highest = static_cast<std::uint16_t>(vertices - 1);
  // Each existing section gets the last vertex of the whole list as its upper limit, whichever
  // vertices its triangles use.
  for (std::size_t start : starts) put_u16_at(rest, start + kHighestVertexAt, highest);

  if (appends_section) {
    const std::size_t first_length = starts.size() > 1 ? starts[1] - starts[0] : sections_end - starts[0];
    // The new section starts as a copy of the first one, so whatever is not overwritten below,
    // including the compact index at its end, is taken over from there.
    std::vector<std::uint8_t> section(rest.begin() + static_cast<std::ptrdiff_t>(starts[0]),
                                      rest.begin() + static_cast<std::ptrdiff_t>(starts[0] + first_length));
    const auto added = static_cast<std::uint16_t>(triangles - old_triangles);
    // Going from 200 to 210 triangles gives first index 600 and a count of 10.
    put_u16_at(section, kFirstIndexAt, static_cast<std::uint16_t>(3 * old_triangles));
    put_u16_at(section, kLowestVertexAt, 0);
    put_u16_at(section, kHighestVertexAt, highest);
    put_u16_at(section, kTriangleCountAt, added);
    put_u16_at(section, kPrimitiveCountAt, added);
    // Inserted behind the last section, so the earlier sections keep their places and only what
    // follows moves back.
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(sections_end), section.begin(), section.end());
    mesh.section_count += 1;
    put_u32(rest, kSectionCountAt, mesh.section_count);
  }
  return {};
}

void recompute_bounds(StaticMeshRecord& mesh) {
  // Without vertices the old box and sphere stay as they are.
  if (mesh.vertices.empty()) return;
  std::array<float, 3> low{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity()};
  // Starting from opposite infinities, the first real coordinate on an axis replaces both limits.
  std::array<float, 3> high{-low[0], -low[1], -low[2]};
  for (const StaticMeshVertex& vertex : mesh.vertices) {
    const std::array<float, 3> p{vertex.x, vertex.y, vertex.z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      // Skipped per axis: a vertex whose x is NaN still counts for y and z.
      if (std::isnan(p[axis])) continue;
      low[axis] = std::min(low[axis], p[axis]);
      high[axis] = std::max(high[axis], p[axis]);
    }
  }
  mesh.box_min = low;
  mesh.box_max = high;
  const float dx = high[0] - low[0];
  const float dy = high[1] - low[1];
  const float dz = high[2] - low[2];
  // The sphere sits at the centre of the box. A box of 3 by 4 by 0 has a diagonal of 5 and gets a
  // radius of 2.5025.
  for (std::size_t axis = 0; axis < 3; ++axis) mesh.sphere[axis] = (low[axis] + high[axis]) * 0.5f;
  // A little larger than half the diagonal, so that rounding never lets a corner poke out.
  mesh.sphere[3] = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz) * 1.001f;
}

// Has three outcomes: an error if the tail block cannot be parsed, true if the triangle numbers
// fit or there are none, and false if one is too high.
std::expected<bool, MeshError> check_collision_triangles(const StaticMeshRecord& mesh) {
  auto block = parse_restblock(mesh.rest, false, 0);
  if (!block) return format_error(std::move(block.error()));
  bool any = false;
  std::uint16_t largest = 0;
  const auto look_at = [&](const std::vector<std::uint16_t>& numbers) {
    for (std::uint16_t number : numbers) {
      // The lists mix marked triangle numbers with other values, and only the marked ones count.
      // The mask below then keeps the low 15 bits.
      if ((number & kTriangleNumberBit) == 0) continue;
      any = true;
      largest = std::max<std::uint16_t>(largest, number & 0x7FFF);
    }
  };
  for (const RestblockNode& node : block->nodes) look_at(node.numbers);
  for (const RestblockFace& face : block->faces) look_at(face.numbers);
  // Checking the largest number is enough: with 10 triangles, 9 passes and 10 fails. `any` is
  // needed because `largest` is 0 both for no reference and for a reference to triangle 0, which
  // matters when the mesh has no triangles.
  return !any || largest < mesh.indices.size() / 3;
}

std::expected<void, MeshError> verify_collision_refs(const StaticMeshRecord& mesh) {
  auto fits = check_collision_triangles(mesh);
  // A tail block this parser does not understand is not checked.
  if (!fits || *fits) return {};
  return format_error(fmt::format("Die Kollision verweist auf ein Dreieck, das es bei {} Dreiecken nicht gibt",
                                  mesh.indices.size() / 3));
}

}  // namespace bs
