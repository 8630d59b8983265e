#pragma once
// The texts into which the content build's builders turn errors of the format, mesh and file
// layers, fixed in one place so that every builder reports alike. "Debug form" is an error's
// variant name with its content in parentheses (KeinPaket("...")), the display form its own text.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "reader/read_error.h"
#include "staticmesh/static_mesh.h"
#include "umd/umd_archive.h"
#include "upkg/package.h"

namespace bs {

// Display forms of the byte reader's and the container's errors. A package or mesh error has its
// one display and one debug form beside its type: display_package_error, debug_package_error
// (upkg/package.h), display_mesh_error, debug_mesh_error (staticmesh/static_mesh.h).
std::string read_error_text(const ReadError& error);
std::string archive_error_text(const ArchiveError& error);

// "Anbau: {}" with the error's debug form.
std::string append_error_text(const PackageError& error);
// "{} fehlt nach dem Anbau".
std::string missing_after_append_text(std::string_view object);

// "{}.{}: {}": material, channels[channel] (channel < 3), message.
std::string sam_channel_error_text(std::string_view material, const std::array<std::string_view, 3>& channels,
                                   std::size_t channel, std::string_view message);
std::string goggles_channel_error_text(std::string_view material, const std::array<std::string_view, 3>& channels,
                                       std::size_t channel, std::string_view message);

// "{}: {}": a name with a package error's debug form, a read error's text, or (for a fixed
// name such as a package's) a package error's display form.
std::string named_package_error_text(std::string_view name, const PackageError& error);
std::string named_read_error_text(std::string_view name, const ReadError& error);
std::string fixed_name_package_error_text(std::string_view name, const PackageError& error);

// "{}: nicht mehr lesbar: {}" with the name and an error in its debug form.
std::string unreadable_after_text(std::string_view name, std::string_view debug_form);
// "{} unlesbar".
std::string unreadable_text(std::string_view name);

// Failures of the container routes' writes, each with the file operations' text of the error
// (FileOps::error_text) or, for a picture set's backup, the backup writer's text: "Sicherung: {}",
// "Umbenennen: {}", "Textursicherung: {}", "Sam-Sicherung: {}", "Sam-Textursicherung: {}", and
// "{}-Sicherung: {}" with a picture set's label ("HUD", "Missionsbilder", "Ladebilder").
std::string backup_step_text(std::string_view error);
std::string rename_error_text(std::string_view error);
std::string texture_backup_error_text(std::string_view error);
std::string sam_backup_error_text(std::string_view error);
std::string sam_texture_backup_error_text(std::string_view error);
std::string set_backup_error_text(std::string_view label, std::string_view error);

// The re-check's texts: "Kontrolle: {}" with an error's debug form, "Kontrolle: {}: {}" with a
// name and an error text.
std::string check_error_text(std::string_view debug_form);
std::string check_named_error_text(std::string_view name, std::string_view error);

}  // namespace bs
