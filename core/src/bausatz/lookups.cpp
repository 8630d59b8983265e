/*
 * Finds entries by linear scan, in two styles. The cursor lookups share one template and differ
 * only in their match condition; they return pointers into the caller's list, which stay valid
 * only as long as its storage does. The others start from the front on each call and return an
 * index or a yes/no answer.
 */
#include "bausatz/lookups.h"

#include <algorithm>

#include "text/utf8.h"

namespace bs {
namespace {

template <typename T, typename Match>
const T* next_match(std::span<const T> list, std::size_t& cursor, Match match) {
  // The cursor moves on before the element is tested, so after a match at index 2 it is already 3
  // and the next call cannot return the same element again.
  while (cursor < list.size()) {
    const T& element = list[cursor++];
    if (match(element)) return &element;
  }
  // Also pulls back a cursor that started beyond the end: with 9 elements and a cursor of 12 the
  // loop is skipped and the cursor becomes 9.
  cursor = list.size();
  return nullptr;
}

const ExportEntry* next_named(std::span<const ExportEntry> exports, std::size_t& cursor, std::string_view name) {
  return next_match(exports, cursor, [name](const ExportEntry& e) { return e.object_name == name; });
}

}  // namespace

const UmdEntry* find_entry_ignore_case(std::span<const UmdEntry> entries, std::string_view name,
                                       std::size_t& cursor) {
  return next_match(entries, cursor, [name](const UmdEntry& e) { return iequals_ascii(e.name, name); });
}

const ExportEntry* find_sama_export(std::span<const ExportEntry> exports, std::size_t& cursor) {
  return next_named(exports, cursor, "SamA");
}

const ExportEntry* find_texture_class_entry(std::span<const ExportEntry> exports, std::size_t& cursor) {
  return next_match(exports, cursor, [](const ExportEntry& e) { return e.class_name == "Texture"; });
}

const ExportEntry* find_skeletal_mesh_export(std::span<const ExportEntry> exports, std::size_t& cursor) {
  return next_match(exports, cursor,
                    [](const ExportEntry& e) { return e.class_name == "SkeletalMesh" && e.serial_size > 0; });
}

std::optional<std::size_t> position_of_name(std::span<const std::string> names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

bool contains_name(std::span<const std::string> names, std::string_view name) {
  return position_of_name(names, name).has_value();
}

std::optional<std::size_t> first_export_named(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    if (package.exports[i].object_name == name) return i;
  }
  return std::nullopt;
}

// Name and class must match on the same entry, so an earlier export of that name with another
// class is passed over and the index can be higher than the one from first_export_named.
std::optional<std::size_t> first_texture_named(const Package& package, std::string_view name) {
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    const ExportEntry& e = package.exports[i];
    if (e.object_name == name && e.class_name == "Texture") return i;
  }
  return std::nullopt;
}

}  // namespace bs
