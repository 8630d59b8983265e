/*
 * Builds edited copies of a package and leaves the input bytes unchanged. apply_package_edits
 * first tries to do the whole list in one pass and otherwise hands it to apply_in_turn, which runs
 * replace_one or append_one per edit and parses the result again before the next. Both assemble
 * the output front to back, noting where the tables land, and patch the header last, when those
 * positions are known. They rely on check_layout having accepted the package before they cast its
 * signed offsets and sizes. The one-edit functions wrap their arguments in a list of one and take
 * the same path.
 */
#include "upkg/package_edit.h"

#include <fmt/format.h>

#include <limits>
#include <optional>
#include <type_traits>

#include "reader/byte_reader.h"
#include "reader/byte_writer.h"
#include "upkg/package_edit_pass.h"
#include "upkg/table_writer.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The header stores table offsets and counts as u32, so this is the largest value that an edit may
// produce for them.
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();

std::unexpected<PackageError> refuse(std::string message) {
  return std::unexpected(PackageError::kein_paket(std::move(message)));
}

// Copies the half-open range from..to. An empty or reversed range adds nothing, which lets callers
// pass neighbouring offsets without testing for a gap first.
void append_range(Bytes& out, std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to) {
  if (from < to) append_bytes(out, bytes.subspan(from, to - from));
}

// The checks both editors share: the tables in the order names, imports, exports and inside the
// bytes, and every export's data inside the file and before the import table.
std::expected<std::size_t, PackageError> check_layout(const Package& p, std::span<const std::uint8_t> bytes) {
  // Both comparisons are strict, so two tables at the same offset are refused as well.
  if (!(p.name_offset < p.import_offset && p.import_offset < p.export_offset)) {
    return refuse(fmt::format("Unerwartete Tabellenreihenfolge: Namen@{} Importe@{} Exporte@{}", p.name_offset,
                              p.import_offset, p.export_offset));
  }
  if (p.export_offset > bytes.size()) {
    return refuse(fmt::format("Exporttabelle ({}) liegt hinter dem Dateiende ({})", p.export_offset, bytes.size()));
  }
  const std::optional<std::int64_t> data_end = serial_data_end(p.exports);
  // Data may end exactly where the import table begins; only going past it is refused.
  if (data_end && *data_end > static_cast<std::int64_t>(p.import_offset)) {
    return refuse(fmt::format("Objektdaten ({}) ragen ueber den Importoffset ({}) hinaus", *data_end, p.import_offset));
  }
  // The largest end cannot reveal a negative offset, because another export may supply that
  // maximum or the sum may still look ordinary. The editors cast offsets to size_t, where a
  // negative one would become huge.
  for (const ExportEntry& e : p.exports) {
    if (e.serial_size > 0 && e.serial_offset < 0) {
      return refuse(fmt::format("Objektdaten von {} liegen ausserhalb der Datei (Offset {}, Groesse {})", e.object_name,
                                e.serial_offset, e.serial_size));
    }
  }
  // 0 stands for no export with data. It cannot be a real end, since an accepted export with data
  // starts at 0 or later and has at least one byte.
  return data_end ? static_cast<std::size_t>(*data_end) : 0;
}

// replace_object_data for one edit, by its rules.
std::expected<Bytes, PackageError> replace_one(const Package& package, std::span<const std::uint8_t> bytes,
                                               std::size_t export_index, std::span<const std::uint8_t> new_data) {
  if (export_index >= package.exports.size()) {
    return refuse(fmt::format("Export {} fehlt ({} Exporte)", export_index, package.exports.size()));
  }
  const ExportEntry& target = package.exports[export_index];
  if (target.serial_size <= 0) return refuse("Zielobjekt hat keine Daten");
  // The difference is signed: replacing 100 bytes with 130 gives 30, with 70 gives -30.
  const std::int64_t delta = static_cast<std::int64_t>(new_data.size()) - target.serial_size;
  // This has to come before the casts and range copies below, which need a non-negative offset and
  // data that ends at or before the import table.
  if (auto checked = check_object_replacement(package, bytes, delta); !checked) return std::unexpected(checked.error());

  const auto old_offset = static_cast<std::size_t>(target.serial_offset);
  const auto old_size = static_cast<std::size_t>(target.serial_size);
  const std::int64_t new_export_offset = static_cast<std::int64_t>(package.export_offset) + delta;

  Bytes out;
  out.reserve(static_cast<std::size_t>(new_export_offset) + (bytes.size() - package.export_offset) + 64);
  append_range(out, bytes, 0, old_offset);
  append_bytes(out, new_data);
  // The bytes after the old object are copied as they are, including gaps between objects, so one
  // delta holds for everything behind it.
  append_range(out, bytes, old_offset + old_size, package.import_offset);
  const std::size_t new_import_offset = out.size();
  // The import table is copied without decoding. Its entries refer to names and objects by number,
  // and a replacement changes neither numbering.
  append_range(out, bytes, package.import_offset, package.export_offset);
  const std::size_t export_table = out.size();
  // The export table is written entry by entry, since it holds the offsets that move. Compact
  // indices vary in length, so a changed offset or size can also change the length of its entry.
  for (std::size_t i = 0; i < package.exports.size(); ++i) {
    const ExportEntry& e = package.exports[i];
    if (i == export_index) {
      ExportEntry changed = e;
      changed.serial_size = static_cast<std::int64_t>(new_data.size());
      // The target starts where it did before, because nothing in front of it changes; only its
      // size is new.
      append_export_entry(out, changed, e.serial_offset);
    } else {
      // With a target at 1000 growing from 100 to 130 bytes, data at 1100 moves to 1130 and data
      // at 500 stays. Exports without data keep their recorded offset.
      const bool moves = e.serial_size > 0 && e.serial_offset > target.serial_offset;
      append_export_entry(out, e, moves ? e.serial_offset + delta : e.serial_offset);
    }
  }

  const HeaderFields fields = header_fields(package);
  // The import offset is the last of the six table fields in the header, so room for it means room
  // for the other patched field too.
  if (out.size() < fields.import_offset + 4) return refuse("Paketkopf fehlt nach dem Umbau");
  put_u32(out, fields.export_offset, static_cast<std::uint32_t>(export_table));
  put_u32(out, fields.import_offset, static_cast<std::uint32_t>(new_import_offset));
  return out;
}

// append_objects for one edit, by its rules.
std::expected<Bytes, PackageError> append_one(const Package& package, std::span<const std::uint8_t> bytes,
                                              std::size_t template_index, std::span<const NewObject> objects) {
  // The name walk below and the entries added after it use the SCX name form, which a plain
  // package would not read back.
  if (!package.is_scx) return refuse("Anbau nur fuer SCX-Pakete");
  // check_layout tests this order too, but only after the name walk. Testing it here makes a wrong
  // order the reported failure, ahead of a bad template or a damaged name table.
  if (!(package.name_offset < package.import_offset && package.import_offset < package.export_offset)) {
    return refuse(fmt::format("Unerwartete Tabellenreihenfolge: Namen@{} Importe@{} Exporte@{}", package.name_offset,
                              package.import_offset, package.export_offset));
  }
  if (template_index >= package.exports.size()) return refuse("Vorbild fehlt");
  if (bytes.size() < package.name_offset) {
    return std::unexpected(read_error_to_message(ReadError::ende(package.name_offset, 0, bytes.size())));
  }

  // Walk the SCX name entries: compact length L, then L name bytes, a 0 byte and u32 flags.
  ByteReader names(bytes, package.name_offset);
  for (std::uint32_t i = 0; i < package.name_count; ++i) {
    auto len = names.read_compact_index();
    if (!len) return std::unexpected(read_error_to_message(len.error()));
    if (*len < 0) return std::unexpected(read_error_to_message(ReadError::unplausibel(fmt::format("Namenslaenge {}", *len))));
    // The 5 is the terminator plus the four flag bytes, so a name of length 4 takes 9 bytes after
    // its length field.
    const auto entry = static_cast<std::uint64_t>(*len) + 5;
    if (entry > names.remaining()) return std::unexpected(read_error_to_message(names.ende(entry)));
    names.pos += static_cast<std::size_t>(entry);
  }
  const std::size_t names_end = names.pos;

  auto layout = check_layout(package, bytes);
  if (!layout) return std::unexpected(layout.error());
  // check_layout returns 0 when there is no data, which is no usable position, so the new objects
  // then go directly behind the names.
  const bool any_data = serial_data_end(package.exports).has_value();
  const std::size_t data_end = any_data ? *layout : names_end;
  if (names_end > package.import_offset) {
    return refuse(fmt::format("Namen ({}) ragen ueber den Importoffset ({}) hinaus", names_end, package.import_offset));
  }
  // The output is cut at names_end and then at data_end, so the second must not lie before the
  // first. Equal positions are fine and simply leave no old data between them.
  if (data_end < names_end) {
    return refuse(fmt::format("Objektdaten ({}) enden vor dem Ende der Namen ({})", data_end, names_end));
  }

  Bytes new_names;
  std::uint64_t new_data_size = 0;
  // The name entries are built before anything is copied, because their total length decides how
  // far the existing data moves.
  for (const NewObject& object : objects) {
    append_new_name_entry(new_names, object.name);
    new_data_size += object.data.size();
  }
  const std::size_t shift = new_names.size();
  // With data ending at 1000, 20 bytes of new names and 300 of new data, the import table lands at
  // 1320; if it is 80 bytes long, the export table lands at 1400. Bytes between the old data end
  // and the old import table are not carried over.
  const std::uint64_t new_import_offset = static_cast<std::uint64_t>(data_end) + shift + new_data_size;
  const std::uint64_t new_export_offset = new_import_offset + (package.export_offset - package.import_offset);
  // The counts are compared by subtraction from the maximum, so that the test itself cannot wrap.
  if (new_export_offset > kMaxU32 || objects.size() > kMaxU32 - package.name_count ||
      objects.size() > kMaxU32 - package.export_count) {
    return refuse(fmt::format("Paket waere groesser als 4 GiB (Exporttabelle bei {})", new_export_offset));
  }

  Bytes out;
  // The 16 bytes per object and the final 64 are only allowances for the new export entries; the
  // vector grows if they fall short.
  out.reserve(static_cast<std::size_t>(new_export_offset) + (bytes.size() - package.export_offset) +
              16 * objects.size() + 64);
  append_range(out, bytes, 0, names_end);
  append_bytes(out, new_names);
  append_range(out, bytes, names_end, data_end);
  std::vector<std::size_t> new_offsets;
  new_offsets.reserve(objects.size());
  for (const NewObject& object : objects) {
    // The position is taken before the data is added, so it is the object's offset in the finished
    // file. The new export entries below need it.
    new_offsets.push_back(out.size());
    append_bytes(out, object.data);
  }
  append_range(out, bytes, package.import_offset, package.export_offset);
  const std::size_t export_table = out.size();
  for (const ExportEntry& e : package.exports) {
    // Old data moved by the length of the inserted names alone, as the new objects' data comes
    // after it.
    append_export_entry(out, e, e.serial_size > 0 ? e.serial_offset + static_cast<std::int64_t>(shift) : 0);
  }
  const ExportEntry& templ = package.exports[template_index];
  for (std::size_t k = 0; k < objects.size(); ++k) {
    ExportEntry added;
    added.class_index = templ.class_index;
    added.super_index = 0;
    added.outer = templ.outer;
    // New names follow the existing ones in list order, so with 50 names the first new object uses
    // index 50 and the second 51. Changing the order in either loop would pair objects with wrong
    // names.
    added.name_index = static_cast<std::int64_t>(package.name_count) + static_cast<std::int64_t>(k);
    added.object_flags = templ.object_flags;
    added.serial_size = static_cast<std::int64_t>(objects[k].data.size());
    append_export_entry(out, added, static_cast<std::int64_t>(new_offsets[k]));
  }

  const HeaderFields fields = header_fields(package);
  if (out.size() < fields.import_offset + 4) return refuse("Paketkopf fehlt nach dem Umbau");
  // Names and exports each grew by one per object. The import count and the name offset stay as
  // they were, because neither the number of imports nor the start of the names changed.
  put_u32(out, fields.name_count, package.name_count + static_cast<std::uint32_t>(objects.size()));
  put_u32(out, fields.export_count, package.export_count + static_cast<std::uint32_t>(objects.size()));
  put_u32(out, fields.export_offset, static_cast<std::uint32_t>(export_table));
  put_u32(out, fields.import_offset, static_cast<std::uint32_t>(new_import_offset));
  return out;
}

// Each edit applied to the parsed result of the one before.
std::expected<Bytes, PackageError> apply_in_turn(const Package& package, std::span<const std::uint8_t> bytes,
                                                 std::span<const PackageEdit> edits) {
  // Owns the package parsed after an edit, while current points first at the caller's package and
  // later at this one. It is declared outside the loop so that the pointer stays valid in the next
  // round.
  Package parsed;
  const Package* current = &package;
  Bytes result;
  std::span<const std::uint8_t> in = bytes;
  for (std::size_t k = 0; k < edits.size(); ++k) {
    auto out = std::visit(
        [&](const auto& edit) {
          if constexpr (std::is_same_v<std::decay_t<decltype(edit)>, ReplaceObjectData>) {
            return replace_one(*current, in, edit.export_index, edit.data);
          } else {
            return append_one(*current, in, edit.template_index, edit.objects);
          }
        },
        edits[k]);
    if (!out) return out;
    // The input span may still view the old result here. That is fine because the edit has
    // finished reading, and the span is set to the new bytes straight afterwards.
    result = std::move(*out);
    in = result;
    // Parsing serves only the next edit, so the last result is returned without it.
    if (k + 1 == edits.size()) break;
    // The next edit needs offsets, counts and export numbers that match the new bytes, including
    // objects that were just appended.
    auto again = parse_package(result);
    if (!again) return std::unexpected(again.error());
    parsed = std::move(*again);
    current = &parsed;
  }
  return result;
}

}  // namespace

PackageError read_error_to_message(const ReadError& error) { return PackageError::kein_paket(display_read_error(error)); }

std::expected<void, PackageError> check_object_replacement(const Package& package, std::span<const std::uint8_t> bytes,
                                                           std::int64_t growth) {
  if (auto checked = check_layout(package, bytes); !checked) return std::unexpected(checked.error());
  // Growth may be negative, and only the upper limit is tested: an export table at 4294967000
  // growing by 400 would pass 4294967295 and is refused.
  const std::int64_t new_export_offset = static_cast<std::int64_t>(package.export_offset) + growth;
  if (new_export_offset > static_cast<std::int64_t>(kMaxU32)) {
    return refuse(fmt::format("Paket waere groesser als 4 GiB (Exporttabelle bei {})", new_export_offset));
  }
  return {};
}

std::expected<Bytes, PackageError> apply_package_edits(const Package& package, std::span<const std::uint8_t> bytes,
                                                       std::span<const PackageEdit> edits) {
  if (edits.empty()) return Bytes(bytes.begin(), bytes.end());
  // A failure of the single pass is not reported. The list is run again step by step, and that run
  // supplies either the result or the error the caller sees.
  if (auto once = edit_package_in_one_pass(package, bytes, edits)) return std::move(*once);
  return apply_in_turn(package, bytes, edits);
}

std::expected<Bytes, PackageError> replace_object_data(const Package& package, std::span<const std::uint8_t> bytes,
                                                       std::size_t export_index,
                                                       std::span<const std::uint8_t> new_data) {
  // The edit only borrows new_data, and the list of one points at this local variable; both last
  // until the call returns its own bytes.
  const PackageEdit edit = ReplaceObjectData{export_index, new_data};
  return apply_package_edits(package, bytes, {&edit, 1});
}

std::expected<Bytes, PackageError> append_objects(const Package& package, std::span<const std::uint8_t> bytes,
                                                  std::size_t template_index, std::span<const NewObject> objects) {
  const PackageEdit edit = AppendObjects{template_index, objects};
  return apply_package_edits(package, bytes, {&edit, 1});
}

}  // namespace bs
