#pragma once
// Steps 32 to 35 of the outfit fitting: every donor triangle is given a target render section
// (and so a material and a bone palette), eye triangles go to an eye section, other triangles
// follow their edge neighbours, and the palettes take in the bones that their triangles' binding
// needs. Also the two questions later steps ask of sections: how well a section's palette covers
// a triangle, and which bones any palette carries.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/influence.h"
#include "dasam/point_grid.h"
#include "skelett/skin_vertex.h"
#include "vektor/vec3.h"

namespace bs {

// How well a palette carries a triangle's binding: the smallest share of a corner's weight that
// the palette carries, and the share of the three corners' weight together.
struct Coverage {
  float smallest = 0;
  float overall = 0;
};

// The coverage of triangle `triangle` by `palette`, judged on the binding before step 24; a
// corner whose binding steps 24 to 26 changed counts at most the share that its binding before
// step 26 gives.
Coverage triangle_coverage(const FitModel& model, const HautTriangle& triangle, std::span<const std::uint8_t> palette);

// The bones that occur in any section's palette.
std::bitset<256> palette_union(std::span<const SectionEntry> sections);

// The first bone named exactly `name`, or `fallback` when there is none.
std::uint8_t bone_named(std::span<const MeshBone> bones, std::string_view name, std::uint8_t fallback);

// The vertices of a row of candidate sections, to find the one nearest to a point. Ties go to
// the earlier candidate, then to the earlier vertex in the section's list.
class SectionVertexGrid {
 public:
  SectionVertexGrid(std::span<const std::uint64_t> candidates, std::span<const std::vector<std::uint16_t>> section_vertices,
                    std::span<const SkinVertex> vertices);

  // The section of the nearest vertex, or the first candidate when the candidates hold no vertex.
  std::uint64_t nearest_section(Vec3 point) const;
  // The nearest vertex itself, or nothing when the candidates hold none.
  std::optional<std::uint16_t> nearest_vertex(Vec3 point) const;

 private:
  std::vector<std::uint64_t> sections_;  // per vertex of the grid, in candidate order
  std::vector<std::uint16_t> vertices_;  // the same vertices' numbers
  NearestPointGrid grid_;
  std::uint64_t first_candidate_ = 0;
};

// The same answer by comparing the point with every vertex, for checking the grid.
std::uint64_t nearest_section_vertex_scan(std::span<const std::uint64_t> candidates,
                                          std::span<const std::vector<std::uint16_t>> section_vertices,
                                          std::span<const SkinVertex> vertices, Vec3 point);

// Step 32: fails with "keiner der Abschnitte traegt ein nutzbares Material ({})".
FitStepResult special_material(FitContext& context);

// Step 33: fails with "kein Augenabschnitt traegt die Knochen {}".
FitStepResult eye_section(FitContext& context);

// Steps 34 and 35 run as one, section by section; the table runs them at step 34 and step 35
// does nothing of its own.
FitStepResult gaze_for_lips(FitContext& context);
FitStepResult palettes(FitContext& context);

// The gaze transfer of one list: the weight of `eye_bones` goes to the heaviest remaining entry
// (the last of equal heaviest, at most 255), or to `head` alone when nothing remains.
void give_up_gaze(InfluenceList& list, const std::bitset<256>& eye_bones, std::uint8_t head);

}  // namespace bs
