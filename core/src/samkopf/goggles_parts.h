#pragma once
// Which triangles of a Sam model's render sections are its swappable goggles. A section whose
// material names goggles gear ("plastic", "equipment", "gear" for the housing, "glow", "binoc"
// for the lenses) gives its triangles high on the head (lowest corner above z 78.5) as seeds and
// floods from them over shared edges down to z 62; edges are keyed by corner positions on a
// 1/64 grid, so corners split for texture seams still join. A hole protection then returns
// goggles triangles that close the head's surface (those lying nearly in the plane of the rest
// triangle across an edge that would open) to the rest.
//
// Developer variable, read through `env` at every classification: BRILLEPROBE (any value)
// writes one line about the hole protection to `diagnostics`.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bausatz/env_lookup.h"
#include "skelett/render_sections.h"
#include "skelett/skin_stream.h"
#include "upkg/package.h"

namespace bs {

// Three vertex numbers of the skin vertex stream, in drawing order.
using SectionTriangle = std::array<std::uint16_t, 3>;

// One render section split into what stays on the head and the swappable goggles.
struct GogglesPart {
  std::vector<SectionTriangle> rest;
  std::vector<SectionTriangle> goggles;
  RenderSection section;
  std::uint64_t goggles_count = 0;  // goggles.size()
  bool glow = false;                // a lens material ("glow", "binoc")

  friend bool operator==(const GogglesPart&, const GogglesPart&) = default;
};

// The section's triangles in strip order: from its first index over its strip triangles (the
// word after the palette) plus two, cut to the index list; odd places turn their last two
// corners; triangles with two equal corners are left out. A corner beyond the vertex list is a
// damaged mesh: "Abschnitt {} verweist auf Vertex {}, der Strom hat {} Vertices".
std::expected<std::vector<SectionTriangle>, std::string> section_strip_triangles(const RenderSection& section,
                                                                                 std::size_t section_number,
                                                                                 const SkinVertexStream& stream);

// The material reference of a section (0 when its material number lies outside the list).
std::int64_t section_material_reference(const RenderSection& section, std::span<const std::int64_t> materials);

// The name of the import that the section's material reference names; empty for 0, exports and
// references outside the import table.
std::string section_material_name(const RenderSection& section, std::span<const ImportEntry> imports,
                                  std::span<const std::int64_t> materials);

// One part per section, in section order, or the damaged strip's text.
std::expected<std::vector<GogglesPart>, std::string> classify_goggles_parts(std::span<const RenderSection> sections,
                                                                            std::span<const ImportEntry> imports,
                                                                            std::span<const std::int64_t> materials,
                                                                            const SkinVertexStream& stream,
                                                                            const EnvLookup& env,
                                                                            const DiagnosticSink& diagnostics);

// Whether the parts hold swappable goggles: at least 50 goggles triangles in the largest housing
// part and at least 10 in the largest lens part.
bool parts_have_swappable_goggles(std::span<const GogglesPart> parts);

// The same for one SkeletalMesh body of `package`. A body that the mesh readers reject, without
// a skin stream, or with a damaged strip has no swappable goggles.
bool has_swappable_goggles(std::span<const std::uint8_t> body, const Package& package, const EnvLookup& env,
                           const DiagnosticSink& diagnostics);

}  // namespace bs
