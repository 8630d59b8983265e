#pragma once
// Editing a package without touching the input: both operations take the parsed Package and
// the bytes it came from and build a complete new package. They rely on the layout header,
// name table, object data, import table, export table, in this order in the file; the name
// table stays where it is. Every refusal is KeinPaket and shows as "Kein Unreal-Paket: {}".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "reader/read_error.h"
#include "upkg/package.h"

namespace bs {

// One object for append_objects: its name (a new name-table entry) and its data.
struct NewObject {
  std::string name;
  std::vector<std::uint8_t> data;
};

// The package with the data of export `export_index` replaced by `new_data`. Later objects move
// by the difference in size, the import and export tables follow, the export table is written
// anew and the header's import and export offsets are patched; bytes after the old export table
// are dropped. Refuses a target without data, tables out of order, object data reaching into the
// import table, object data outside the file and a result beyond the u32 offsets (4 GiB).
std::expected<std::vector<std::uint8_t>, PackageError> replace_object_data(const Package& package,
                                                                           std::span<const std::uint8_t> bytes,
                                                                           std::size_t export_index,
                                                                           std::span<const std::uint8_t> new_data);

// The SCX package with new objects appended as exports after all existing ones, in list order:
// each gets a new name entry (flags 0x04070010) after the existing names, its data after the
// existing object data, and the template export's class, outer and flags (super 0).
std::expected<std::vector<std::uint8_t>, PackageError> append_objects(const Package& package,
                                                                      std::span<const std::uint8_t> bytes,
                                                                      std::size_t template_index,
                                                                      std::span<const NewObject> objects);

// KeinPaket carrying the ReadError's display text.
PackageError read_error_to_message(const ReadError& error);

}  // namespace bs
