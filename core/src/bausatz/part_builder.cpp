/*
 * Fills, filters and runs a list of per-mesh builders. Entries own move-only callables, so they
 * are moved into the list and called by reference.
 */
#include "bausatz/part_builder.h"

#include <fmt/format.h>

namespace bs {

void push_part_builder(std::vector<PartBuilder>& list, std::string part, PartBuild build) {
  // The first step starts out empty; a caller that wants one sets it on the entry afterwards.
  list.push_back({std::move(part), std::move(build), {}});
}

std::expected<void, std::string> call_part_builder(PartBuilder& entry, StaticMeshRecord& mesh) {
  if (entry.first) {
    // The builder gets the same mesh object, including whatever the first step changed in it.
    if (auto prepared = entry.first(mesh); !prepared) return std::unexpected(debug_mesh_error(prepared.error()));
  }
  return entry.build(mesh);
}

void retain_fn57_entries(std::vector<PartBuilder>& list, bool rifle, bool pistol) {
  // The predicate says what to drop: with rifle set and pistol not, "FN57_SAM_Frame" goes and
  // "FN2000_SAM_Frame" stays. With neither set the list ends up empty.
  std::erase_if(list, [rifle, pistol](const PartBuilder& entry) {
    const bool pistol_part = entry.part.starts_with("FN57");
    return pistol_part ? !pistol : !rifle;
  });
}

std::string format_part_variant_name(std::string_view part, std::uint64_t number) {
  return fmt::format("{}_{}", part, number);
}

std::string format_part_variant_name(std::string_view part, std::string_view variant) {
  return fmt::format("{}_{}", part, variant);
}

}  // namespace bs
