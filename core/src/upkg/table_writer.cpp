/*
 * Locates the header fields that change when tables are rewritten, and appends export and name
 * entries to the end of a caller's buffer.
 */
#include "upkg/table_writer.h"

#include <span>

#include "reader/byte_writer.h"

namespace bs {

namespace {
constexpr std::uint32_t kNewNameFlags = 0x04070010;
}  // namespace

HeaderFields header_fields(const Package& p) {
  const std::size_t h = p.header_pos;
  // An SCX header has one more u32 before the fields: if header_pos is 12, the export count is at
  // 24 instead of 20.
  if (p.is_scx) return {h + 4, h + 12, h + 16, h + 24};
  return {h, h + 8, h + 12, h + 20};
}

void append_export_entry(std::vector<std::uint8_t>& out, const ExportEntry& e, std::int64_t serial_offset) {
  write_compact_index(e.class_index, out);
  write_compact_index(e.super_index, out);
  append_u32(out, static_cast<std::uint32_t>(e.outer));
  write_compact_index(e.name_index, out);
  append_u32(out, e.object_flags);
  write_compact_index(e.serial_size, out);
  // The offset comes from the parameter; the entry's own serial_offset is ignored.
  if (e.serial_size > 0) write_compact_index(serial_offset, out);
}

void append_new_name_entry(std::vector<std::uint8_t>& out, std::string_view name) {
  write_compact_index(static_cast<std::int64_t>(name.size()), out);
  append_bytes(out, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  append_u8(out, 0);
  append_u32(out, kNewNameFlags);
}

}  // namespace bs
