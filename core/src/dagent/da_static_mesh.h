#pragma once
// Double Agent's StaticMesh exports as `DaPart` records, and the names of the game's materials
// that stand for Double Agent's weapon materials. A Double Agent StaticMesh keeps its sections
// in the tail block of its body:
//   bytes 0-3 unused; byte 4 a compact section count (1 to 64); then per section 4 bytes unused,
//   u16 first index, 2 bytes unused, u16 unused, u16 triangle count, the same count again,
//   4 bytes unused, the material as a compact object reference, 4 bytes unused.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dagent/da_part.h"
#include "upkg/package.h"

namespace bs {

// The object package: bytes that begin with the package tag as they are, anything else taken as
// a .lin holding Ingredients_obj.usx. Errors: those of find_in_lin, "DA-Paket unlesbar: {}" with
// the package error's debug form.
std::expected<std::vector<std::uint8_t>, std::string> open_da_package(std::span<const std::uint8_t> bytes);

// The part of the first export named `name` (exact, any class): its vertices, indices and
// sections, each section's material named by the object its reference resolves to, else by the
// mesh's "Materials" list at the same position. Every error is one German text naming the mesh.
std::expected<DaPart, std::string> convert_da_static_mesh(std::span<const std::uint8_t> package,
                                                          std::string_view name);

// The same on a package parsed from `bytes` already, for callers that convert many of its meshes.
std::expected<DaPart, std::string> convert_da_static_mesh(std::span<const std::uint8_t> bytes,
                                                          const Package& package, std::string_view name);

// The game's material for a Double Agent weapon material (exact name), or nothing.
std::optional<std::string_view> da_to_ct_name(std::string_view name);

}  // namespace bs
