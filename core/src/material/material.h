#pragma once
// Two queries over a parsed package that never fail: the full path of an object through its
// chain of outers, and the diffuse, normal and specular textures a material points to.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "upkg/package.h"

namespace bs {

struct ObjectPath {
  std::string package;              // the outermost outer reached; empty when the object has no outer
  std::vector<std::string> groups;  // the other outers, outermost first (the direct outer last)
  std::string object_name;
  std::string class_name;

  friend bool operator==(const ObjectPath&, const ObjectPath&) = default;
};

// Zero-based export indices of a material's three textures.
struct MaterialTextureSlots {
  std::optional<std::size_t> diffuse;
  std::optional<std::size_t> normal;
  std::optional<std::size_t> specular;

  friend bool operator==(const MaterialTextureSlots&, const MaterialTextureSlots&) = default;
};

// Longest outer chain followed; a longer chain keeps the outers nearest the object.
inline constexpr std::size_t kMaxOuterDepth = 8;

// The path of the object with the given object index (0 none, -k import k - 1, k export k - 1);
// nothing for 0 or when the object or any outer in its chain lies outside its table.
std::optional<ObjectPath> resolve_object_path(const Package& package, std::int64_t object_index);

// The material's textures, from the first tag of each property name in its property list:
// diffuse from "Base", "Diffuse", "Glow", "Texture" (first that qualifies), normal from
// "Normal", specular from "SpecularMask", "Specular". A name qualifies when its first tag is an
// Object property referring to an export of this package (a reference past the export table
// does not qualify). A bad index, a data range outside
// the bytes or an unreadable property list give three empty slots.
MaterialTextureSlots material_texture_slots(const Package& package, std::span<const std::uint8_t> bytes,
                                            std::size_t export_index);

}  // namespace bs
