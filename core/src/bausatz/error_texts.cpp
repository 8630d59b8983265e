/*
 * Builds the German one-line error texts with fmt::format. Functions that take a typed error first
 * get its text from that type's own display or debug function and then put a prefix or name before
 * it, while the others take text that is already finished. Nothing here keeps state; each call
 * returns a new string that owns its text.
 */
#include "bausatz/error_texts.h"

#include <cassert>

#include <fmt/format.h>


namespace bs {
namespace {

// Shared body of the Sam and goggles variants, so both give the same layout: material "Suit",
// channel 1 of {"Diffuse", "Normal", "Specular"} and "zu klein" become "Suit.Normal: zu klein".
std::string channel_error_text(std::string_view material, const std::array<std::string_view, 3>& channels,
                               std::size_t channel, std::string_view message) {
  // The index must be 0, 1 or 2: operator[] on std::array does no range check of its own, and this
  // assert is compiled out when NDEBUG is defined.
  assert(channel < channels.size());
  return fmt::format("{}.{}: {}", material, channels[channel], message);
}

}  // namespace

std::string read_error_text(const ReadError& error) { return display_read_error(error); }
std::string archive_error_text(const ArchiveError& error) { return display_archive_error(error); }

std::string append_error_text(const PackageError& error) {
  return fmt::format("Anbau: {}", debug_package_error(error));
}

std::string missing_after_append_text(std::string_view object) {
  return fmt::format("{} fehlt nach dem Anbau", object);
}

std::string sam_channel_error_text(std::string_view material, const std::array<std::string_view, 3>& channels,
                                   std::size_t channel, std::string_view message) {
  return channel_error_text(material, channels, channel, message);
}

std::string goggles_channel_error_text(std::string_view material, const std::array<std::string_view, 3>& channels,
                                       std::size_t channel, std::string_view message) {
  return channel_error_text(material, channels, channel, message);
}

// Uses the debug form, so the variant name shows: ESam.ukx: KeinPaket("Vorbild fehlt").
// fixed_name_package_error_text words the same error as "Kein Unreal-Paket: Vorbild fehlt".
std::string named_package_error_text(std::string_view name, const PackageError& error) {
  return fmt::format("{}: {}", name, debug_package_error(error));
}

std::string named_read_error_text(std::string_view name, const ReadError& error) {
  return fmt::format("{}: {}", name, display_read_error(error));
}

std::string fixed_name_package_error_text(std::string_view name, const PackageError& error) {
  return fmt::format("{}: {}", name, display_package_error(error));
}

// Takes the debug form as text, so the caller converts the error first and the function is not
// tied to one error type.
std::string unreadable_after_text(std::string_view name, std::string_view debug_form) {
  return fmt::format("{}: nicht mehr lesbar: {}", name, debug_form);
}

std::string unreadable_text(std::string_view name) { return fmt::format("{} unlesbar", name); }

std::string backup_step_text(std::string_view error) { return fmt::format("Sicherung: {}", error); }
std::string rename_error_text(std::string_view error) { return fmt::format("Umbenennen: {}", error); }
std::string texture_backup_error_text(std::string_view error) { return fmt::format("Textursicherung: {}", error); }
std::string sam_backup_error_text(std::string_view error) { return fmt::format("Sam-Sicherung: {}", error); }

std::string sam_texture_backup_error_text(std::string_view error) {
  return fmt::format("Sam-Textursicherung: {}", error);
}

// The label goes directly before the hyphen, so "HUD" gives "HUD-Sicherung: ..."; an empty label
// would leave a leading hyphen.
std::string set_backup_error_text(std::string_view label, std::string_view error) {
  return fmt::format("{}-Sicherung: {}", label, error);
}

std::string check_error_text(std::string_view debug_form) { return fmt::format("Kontrolle: {}", debug_form); }

std::string check_named_error_text(std::string_view name, std::string_view error) {
  return fmt::format("Kontrolle: {}: {}", name, error);
}

}  // namespace bs
