#pragma once
// Step 19, the head chain: donor points that the donor binds only to wide-ranging bones, that lie
// far from the target surface and yet inherited weight on the target's head and face bones lose
// that weight. A point left without any binding takes the binding of the nearest well-fitting
// place reached along the donor's own surface: one shortest-path search over the places, started
// from every well-fitting place at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/influence.h"
#include "dasam/places.h"

namespace bs {

// How a binding text of the traces writes a weight: as weight / 2.55 with "%" ("B Head:100%"),
// as weight / 2.55 alone ("B Head:100") or as the plain weight ("B Head:255").
enum class WeightForm : std::uint8_t { percent, hundredths, plain };

// The list's entries "name:weight" joined by ", "; a bone beyond the skeleton is named "?".
std::string binding_text(const InfluenceList& list, std::span<const MeshBone> bones, WeightForm form);

// For every place, the place it is reached from: the nearest source place along the donor's
// edges (Euclidean lengths between place positions, f32). The queue takes the shortest entry
// first, among equal lengths the larger place, then the larger source; an entry that is longer
// than its place's path or whose source is no longer its place's source is skipped.
std::vector<std::optional<std::uint32_t>> nearest_sources(const Places& places,
                                                          std::span<const std::vector<std::uint32_t>> neighbours,
                                                          std::span<const std::uint32_t> sources);

// Per place its neighbour places over the triangle edges, ascending and each once.
std::vector<std::vector<std::uint32_t>> place_neighbours(std::span<const HautTriangle> triangles, const Places& places);

// Step 19 (KETTE_KASTEN, KETTE).
FitStepResult head_chain(FitContext& context);

}  // namespace bs
