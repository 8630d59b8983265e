#pragma once
// Append-only edits of static meshes ("Schonender Umbau"): vertices and triangles keep their
// numbers, new ones are appended behind them, and only the sections' counters, the bounds and
// the collision references are brought up to date.
//
// The section counters are written at fixed places of the tail block: the one-byte section
// count at block offset 8 and the first section at offset 9. That holds only for a block
// without colour fields and with fewer than 64 sections; other blocks are refused.

#include <cstdint>
#include <expected>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// Takes over the new lists (old entries first, new ones behind) and updates counters, bounds
// and the collision check. Failures before the lists are taken leave the mesh unchanged;
// later ones leave it changed, and the caller must not write it.
std::expected<void, MeshError> apply_gentle_rebuild(StaticMeshRecord& mesh, std::vector<StaticMeshVertex> vertices,
                                                    std::vector<std::uint16_t> indices);

// Rewrites the highest vertex index and the two triangle counts of the only section.
std::expected<void, MeshError> fix_single_section_counts(StaticMeshRecord& mesh);

// Sets every section's highest vertex index and appends one section for the triangles added
// behind `old_triangles`.
std::expected<void, MeshError> fix_section_counts(StaticMeshRecord& mesh, std::size_t old_triangles);

// Box and sphere from the vertex positions (NaN coordinates skipped); nothing without vertices.
void recompute_bounds(StaticMeshRecord& mesh);

// Whether every triangle number of the collision nodes and faces names an existing triangle;
// an error when the tail block does not parse.
std::expected<bool, MeshError> check_collision_triangles(const StaticMeshRecord& mesh);

// The collision check as an edit step: a tail block that does not parse counts as correct.
std::expected<void, MeshError> verify_collision_refs(const StaticMeshRecord& mesh);

// The refusals shared by every edit that relies on the fixed places: a tail block with colour
// fields (`field_b4` not 0), and more sections than the one-byte count at block offset 8 holds.
std::expected<void, MeshError> refuse_colour_fields(std::uint32_t field_b4);
std::expected<void, MeshError> refuse_section_count(std::uint64_t sections);

}  // namespace bs
