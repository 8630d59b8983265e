#pragma once
// What the package editors write of a package's tables: the header's table fields, export
// entries and the name entries of appended objects.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "upkg/package.h"

namespace bs {

// Positions of the header's table fields that the editors patch.
struct HeaderFields {
  std::size_t name_count, export_count, export_offset, import_offset;
};
HeaderFields header_fields(const Package& package);

// One export entry: compact class, super, u32 outer, compact name, u32 flags, compact serial
// size, and the compact serial offset only when the size is greater than 0.
void append_export_entry(std::vector<std::uint8_t>& out, const ExportEntry& entry, std::int64_t serial_offset);

// The SCX name entry of an appended object: compact byte length, the name, a 0 byte and the u32
// name flags 0x04070010.
void append_new_name_entry(std::vector<std::uint8_t>& out, std::string_view name);

}  // namespace bs
