#pragma once
// "The next object of this name or class" in export, name and container entry lists. Each
// lookup starts at `cursor`, returns the next match (or nothing) and leaves `cursor` just past
// it, or at the end of the list when nothing matched, so a caller can walk every match in turn.
// Names and classes are compared byte for byte unless a lookup says otherwise.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "umd/umd_archive.h"
#include "upkg/package.h"

namespace bs {

// The next entry whose stored name equals `name`, ASCII case ignored.
const UmdEntry* find_entry_ignore_case(std::span<const UmdEntry> entries, std::string_view name,
                                       std::size_t& cursor);

// Exports by object name: "SamA".
const ExportEntry* find_sama_export(std::span<const ExportEntry> exports, std::size_t& cursor);

// Exports by class: "Texture"; "SkeletalMesh" with serial data (a serial size above 0).
const ExportEntry* find_texture_class_entry(std::span<const ExportEntry> exports, std::size_t& cursor);
const ExportEntry* find_skeletal_mesh_export(std::span<const ExportEntry> exports, std::size_t& cursor);

// The index of the first export whose object name equals `name` (of any class), and of the first
// such export of class "Texture".
std::optional<std::size_t> first_export_named(const Package& package, std::string_view name);
std::optional<std::size_t> first_texture_named(const Package& package, std::string_view name);

// The index of the first name equal to `name`.
std::optional<std::size_t> position_of_name(std::span<const std::string> names, std::string_view name);
bool contains_name(std::span<const std::string> names, std::string_view name);

}  // namespace bs
