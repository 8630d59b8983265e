#pragma once
// The one road by which the weapon steps change static meshes of a package: a list of part
// builders applied in order, each on the package as the one before left it, and then a check of
// the finished package against the one given: every mesh that no builder named must have kept
// its geometry, the structure must pass the self-check and every jump mark must be right.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "bausatz/part_builder.h"

namespace bs {

struct RebuiltPackage {
  std::vector<std::uint8_t> package;
  std::vector<std::string> report;  // the lines handed in, then this run's
};

// Runs the builders in list order on a copy of `package` and checks the result. Each builder is
// called at most once and released right after its call; on the first failure the run stops, the
// builders not yet called are released and only the error text comes back (the report lines
// handed in are dropped with it). The caller's bytes never change.
std::expected<RebuiltPackage, std::string> rebuild_static_mesh_package(std::span<const std::uint8_t> package,
                                                                       std::vector<PartBuilder> builders,
                                                                       std::vector<std::string> report);

// The final comparison alone: every export of `before` that reads as a static mesh must read in
// `after` as well, and keep its vertices (compared as numbers, so a NaN never matches) and its
// indices unless its name is one of `rebuilt`. Gives the number of meshes compared or counted.
std::expected<std::size_t, std::string> compare_static_meshes(std::span<const std::uint8_t> before,
                                                              std::span<const std::uint8_t> after,
                                                              std::span<const std::string> rebuilt);

}  // namespace bs
