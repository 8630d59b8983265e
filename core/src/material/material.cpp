/*
 * Follows object references inside a parsed package, for two queries that report bad input as
 * empty results. Both rest on one numbering: positive references count exports from 1, negative
 * ones count imports from -1, and 0 is none. The path query looks up the object, climbs from outer
 * to outer and then turns the collected names round. The texture query checks the export's data
 * range first, since the property parser gets only that slice, and then tries property names in
 * order of preference.
 */
#include "material/material.h"

#include <algorithm>
#include <string_view>

#include "props/properties.h"

namespace bs {
namespace {

// The two pointers refer to strings inside the package's tables, so a link is usable only while
// the package lives and those tables stay unchanged.
struct ChainLink {
  const std::string* object_name;
  const std::string* class_name;
  std::int64_t outer;
};

std::optional<ChainLink> link_of(const Package& package, std::int64_t object_index) {
  if (object_index < 0) {
    // -k is import k - 1; computed without negating, so the most negative value cannot overflow.
    const std::uint64_t import = static_cast<std::uint64_t>(-(object_index + 1));
    // Reference -3 gives import 2, which a table of two imports rejects here.
    if (import >= package.imports.size()) return std::nullopt;
    const ImportEntry& entry = package.imports[import];
    return ChainLink{&entry.object_name, &entry.class_name, entry.outer};
  }
  if (object_index > 0) {
    const std::uint64_t export_ = static_cast<std::uint64_t>(object_index - 1);
    if (export_ >= package.exports.size()) return std::nullopt;
    const ExportEntry& entry = package.exports[export_];
    return ChainLink{&entry.object_name, &entry.class_name, entry.outer};
  }
  return std::nullopt;
}

// True when [offset, offset + size) is a non-empty range inside the bytes.
bool data_inside(const ExportEntry& e, std::size_t length) {
  if (e.serial_offset < 0 || e.serial_size <= 0) return false;
  const auto offset = static_cast<std::uint64_t>(e.serial_offset);
  const auto size = static_cast<std::uint64_t>(e.serial_size);
  // The first test keeps length - offset from wrapping, and offset + size is never formed, so huge
  // values cannot overflow. With 100 bytes and offset 60, sizes up to 40 pass.
  return offset <= length && size <= length - offset;
}

}  // namespace

std::optional<ObjectPath> resolve_object_path(const Package& package, std::int64_t object_index) {
  const std::optional<ChainLink> self = link_of(package, object_index);
  if (!self) return std::nullopt;
  ObjectPath path;
  path.object_name = *self->object_name;
  path.class_name = *self->class_name;

  std::vector<std::string> outers;  // nearest first
  std::int64_t next = self->outer;
  // The depth limit also ends chains that loop back on themselves.
  while (next != 0 && outers.size() < kMaxOuterDepth) {
    const std::optional<ChainLink> link = link_of(package, next);
    if (!link) return std::nullopt;
    outers.push_back(*link->object_name);
    next = link->outer;
  }
  // Engine > Group > Skin is collected as Group, Engine; reversed, the front is the package and
  // the rest are groups.
  std::reverse(outers.begin(), outers.end());
  if (!outers.empty()) {
    path.package = std::move(outers.front());
    path.groups.assign(std::make_move_iterator(outers.begin() + 1), std::make_move_iterator(outers.end()));
  }
  return path;
}

MaterialTextureSlots material_texture_slots(const Package& package, std::span<const std::uint8_t> bytes,
                                            std::size_t export_index) {
  MaterialTextureSlots slots;
  if (export_index >= package.exports.size()) return slots;
  const ExportEntry& material = package.exports[export_index];
  if (!data_inside(material, bytes.size())) return slots;
  const auto data = bytes.subspan(static_cast<std::size_t>(material.serial_offset),
                                  static_cast<std::size_t>(material.serial_size));
  const auto list = parse_properties(data, 0, package.names);
  if (!list) return slots;

  const auto first_export = [&](std::initializer_list<std::string_view> names) -> std::optional<std::size_t> {
    for (std::string_view name : names) {
      // A null, import or out-of-range reference does not end the search; the next name gets its
      // turn.
      const std::optional<std::int64_t> ref = object_property_value(list->tags, name);
      // Only a reference to an export of this package qualifies, so callers can index with it.
      if (ref && *ref > 0 && static_cast<std::uint64_t>(*ref - 1) < package.exports.size()) {
        return static_cast<std::size_t>(*ref - 1);
      }
    }
    return std::nullopt;
  };
  slots.diffuse = first_export({"Base", "Diffuse", "Glow", "Texture"});
  slots.normal = first_export({"Normal"});
  slots.specular = first_export({"SpecularMask", "Specular"});
  return slots;
}

}  // namespace bs
