#pragma once
// The list of part builders that the weapons build hands to its package rebuild: per static mesh
// name, one owned builder that changes that mesh or fails with a message, and the helpers that
// append to, filter and run such a list.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// Changes one mesh, or fails with a message. Values a builder needs are captured in it; state
// that several entries share (one bevel operation for many meshes) is held through a
// std::shared_ptr and lives as long as the last entry holding it.
using PartBuild = std::move_only_function<std::expected<void, std::string>(StaticMeshRecord&)>;
// An optional step run on the mesh before the builder (for example a geometry check).
using PartPrepare = std::move_only_function<std::expected<void, MeshError>(StaticMeshRecord&)>;

// One entry of a package rebuild's list. The rebuild calls it at most once and releases its
// builder right after the call, or unused when the run stops before it.
struct PartBuilder {
  std::string part;   // the static mesh's object name, compared byte for byte, e.g. "FN2000_SAM_Frame"
  PartBuild build;    // never empty
  PartPrepare first;  // may be empty
};

// Appends (part, build) at the end of the list.
void push_part_builder(std::vector<PartBuilder>& list, std::string part, PartBuild build);

// Runs the entry's first step (when it has one), then its builder. A failing first step gives
// its error's debug form and the builder does not run.
std::expected<void, std::string> call_part_builder(PartBuilder& entry, StaticMeshRecord& mesh);

// Keeps, in order, the pistol's parts (names beginning with "FN57") when `pistol` is set and
// every other part when `rifle` is set; the dropped entries' builders are released.
void retain_fn57_entries(std::vector<PartBuilder>& list, bool rifle, bool pistol);

// "{}_{}": the part name and a variant number, or a variant's text (a sheet's channel letter).
std::string format_part_variant_name(std::string_view part, std::uint64_t number);
std::string format_part_variant_name(std::string_view part, std::string_view variant);

}  // namespace bs
