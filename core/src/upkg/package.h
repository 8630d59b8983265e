#pragma once
// The Unreal Engine 2 package reader: header, name table, import table and export table of one
// package held in memory, with every name and class reference resolved to text. Object data is
// not read; callers cut an export's bytes out of the package by serial_offset and serial_size.
//
// Two header layouts exist. The plain one has the table fields at 12..35 (names, exports,
// imports). The SCX layout carries the marker 0x0FF0ADDE at 40, an extra word at 12 that shifts
// the table fields by four bytes, an inverted header text at 44 and its own name-entry form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/read_error.h"

namespace bs {

inline constexpr std::uint32_t kPackageTag = 0x9E2A83C1;
inline constexpr std::uint32_t kScxMarker = 0x0FF0ADDE;
inline constexpr std::size_t kScxMarkerOffset = 40;
inline constexpr std::size_t kScxTextOffset = 44;
inline constexpr std::int64_t kMaxNameLength = 1024;
inline constexpr std::int64_t kMaxScxTextLength = 4096;

struct ImportEntry {
  std::string class_package;
  std::string class_name;
  std::string object_name;
  std::int32_t outer = 0;

  friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

struct ExportEntry {
  std::string object_name;
  std::string class_name;  // "Class" for class index 0; "<import#k>" / "<export#k>" when out of range
  std::int64_t class_index = 0;
  std::int64_t super_index = 0;
  std::int64_t name_index = 0;
  std::int64_t serial_size = 0;
  std::int64_t serial_offset = 0;  // 0 when serial_size <= 0 (the field is then absent in the file)
  std::int32_t outer = 0;
  std::uint32_t object_flags = 0;

  friend bool operator==(const ExportEntry&, const ExportEntry&) = default;
};

struct Package {
  std::vector<std::string> names;
  std::vector<ImportEntry> imports;
  std::vector<ExportEntry> exports;
  std::optional<std::string> scx_text;
  std::size_t header_pos = 12;  // just after tag, versions and flags; editors patch table fields from here
  std::uint32_t package_flags = 0;
  std::uint32_t name_count = 0;
  std::uint32_t name_offset = 0;
  std::uint32_t export_count = 0;
  std::uint32_t export_offset = 0;
  std::uint32_t import_count = 0;
  std::uint32_t import_offset = 0;
  std::size_t names_end = 0;  // just after the last entry of the name table
  std::uint16_t version = 0;
  std::uint16_t licensee = 0;
  bool is_scx = false;
};

struct PackageError {
  enum class Kind : std::uint8_t { Lese, KeinPaket };

  Kind kind = Kind::Lese;
  ReadError lese;       // Lese: the read failure or implausible value
  std::string message;  // KeinPaket: why the bytes are not a package or cannot be edited

  static PackageError from_read(ReadError error) { return {Kind::Lese, std::move(error), {}}; }
  static PackageError kein_paket(std::string message) { return {Kind::KeinPaket, {}, std::move(message)}; }

  friend bool operator==(const PackageError&, const PackageError&) = default;
};

// The reader's text for Lese, "Kein Unreal-Paket: {}" for KeinPaket.
std::string display_package_error(const PackageError& error);
// Lese(Ende { offset: 12, brauche: 4, habe: 0 }) or KeinPaket("Vorbild fehlt").
std::string debug_package_error(const PackageError& error);
void PrintTo(const PackageError& error, std::ostream* os);

// Reads the header and the three tables. The first failure ends the parse; nothing partial is
// returned. Out-of-range name, import and export references are not errors: they resolve to
// "<name#i>", "<import#i>" and "<export#i>".
std::expected<Package, PackageError> parse_package(std::span<const std::uint8_t> bytes);

// The export's data: its serial range when that lies wholly inside the package (empty for an
// export without data). Absent when the offset or the size is negative or the range overflows or
// reaches past the end, so that no caller ever casts a negative size.
std::optional<std::span<const std::uint8_t>> export_data(const ExportEntry& entry,
                                                         std::span<const std::uint8_t> package);

// The largest serial_offset + serial_size over the exports with data; absent when none has any.
std::optional<std::int64_t> serial_data_end(std::span<const ExportEntry> exports);

// The object name that an object reference (0 none, -k import k - 1, k export k - 1) names;
// nothing for 0 and for references outside the tables.
std::optional<std::string> referenced_name(const Package& package, std::int64_t reference);

}  // namespace bs
