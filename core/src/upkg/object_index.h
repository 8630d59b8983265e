#pragma once
// Object references inside a package: one signed number where 0 is none, -k is import k - 1
// and k is export k - 1 (both zero-based). Export class, super and outer fields, import outers
// and Object property values all use it.

#include <cstddef>
#include <cstdint>

namespace bs {

struct ObjectRef {
  enum class Kind : std::uint8_t { None, Import, Export };
  Kind kind = Kind::None;
  std::uint64_t index = 0;  // zero-based into the import or export table; 0 for None

  friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

constexpr ObjectRef decode_object_index(std::int64_t value) {
  if (value == 0) return {};
  if (value < 0) return {ObjectRef::Kind::Import, static_cast<std::uint64_t>(-(value + 1))};
  return {ObjectRef::Kind::Export, static_cast<std::uint64_t>(value - 1)};
}

constexpr std::int64_t import_object_index(std::size_t import) { return -static_cast<std::int64_t>(import) - 1; }
constexpr std::int64_t export_object_index(std::size_t export_) { return static_cast<std::int64_t>(export_) + 1; }

}  // namespace bs
