/*
 * Turns the bytes of one package into a Package and answers later questions about its exports and
 * references. parse_package reads the header first, because the marker in it decides where the
 * table fields lie and how a name entry is built. It then reads names, imports and exports in that
 * order, since import and export entries turn their name indices into text while they are read.
 * The small readers take a shared ByteReader by reference and leave it just after what they
 * consumed, so their call order is the file's field order. Read failures travel outward as
 * PackageError values.
 */
#include "upkg/package.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "reader/byte_reader.h"
#include "text/debug_text.h"
#include "text/utf8.h"
#include "upkg/object_index.h"

namespace bs {

namespace {

// The smallest entry each table can hold; a table's count is never trusted further than the
// bytes behind its offset could hold entries of this size.
constexpr std::size_t kMinNameEntry = 5;    // empty terminated name + u32 flags
constexpr std::size_t kMinImportEntry = 7;  // three one-byte compact indices + u32 outer
constexpr std::size_t kMinExportEntry = 12; // four one-byte compact indices + u32 outer + u32 flags

template <typename T>
using Result = std::expected<T, PackageError>;

// Returning std::unexpected rather than a Result lets one helper serve functions with different
// result types, as it converts to whichever one the caller returns.
std::unexpected<PackageError> lese(ReadError error) { return std::unexpected(PackageError::from_read(std::move(error))); }

std::string text_of(std::span<const std::uint8_t> bytes) {
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Header text of the SCX layout: compact length L at 44, then L bytes, each inverted, read up to
// the first 0xFF. Any fault leaves the text absent; it is never an error.
std::optional<std::string> read_scx_text(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kScxTextOffset);
  auto len = r.read_compact_index();
  // The cast to unsigned turns a negative length into a huge number, so this one comparison
  // rejects both negative and oversized lengths.
  if (!len || static_cast<std::uint64_t>(*len) > static_cast<std::uint64_t>(kMaxScxTextLength)) return std::nullopt;
  auto run = r.read_bytes(static_cast<std::size_t>(*len));
  if (!run) return std::nullopt;
  std::string raw;
  for (const std::uint8_t b : *run) {
    // 0xFF is the inverse of 0, so this is the text's terminator as stored. Other bytes are
    // flipped back: 0xBE becomes 0x41, the letter A.
    if (b == 0xFF) break;
    raw.push_back(static_cast<char>(b ^ 0xFF));
  }
  return utf8_lossy(raw);
}

// A reader placed at a table's offset; an offset past the end fails with the whole length as
// `habe` (not the bytes left, which would be 0).
Result<ByteReader> table_reader(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
  // An offset equal to the size passes. A table with count 0 may therefore sit at the very end,
  // while a count above 0 fails at its first entry read.
  if (offset > bytes.size()) return lese(ReadError::ende(offset, 0, bytes.size()));
  return ByteReader(bytes, offset);
}

Result<std::int64_t> name_length(ByteReader& r) {
  auto len = r.read_compact_index();
  if (!len) return lese(len.error());
  // A length of exactly 1024 is still accepted. Ruling out negatives here is what makes the
  // callers' casts to size_t valid.
  if (*len < 0 || *len > kMaxNameLength) return lese(ReadError::unplausibel(fmt::format("Namenslaenge {}", *len)));
  return *len;
}

// Reads one name entry in the form that the layout or version calls for and leaves the reader at
// the next entry. Because entries follow each other without an index, a wrong step here would
// misread every name after it.
Result<std::string> read_name(ByteReader& r, bool scx, std::uint16_t version) {
  std::string name;
  if (scx) {
    auto len = name_length(r);
    if (!len) return std::unexpected(len.error());
    auto run = r.read_bytes(static_cast<std::size_t>(*len));
    if (!run) return lese(run.error());
    auto terminator = r.read_u8();
    if (!terminator) return lese(terminator.error());
    if (*terminator != 0)
      return lese(ReadError::unplausibel(fmt::format("Name ohne Nullterminator (0x{:02X})", *terminator)));
    // In the SCX form the length does not count the terminator, which was read and checked
    // separately, so the whole run is the name.
    name = text_of(*run);
  } else if (version >= 64) {
    auto len = name_length(r);
    if (!len) return std::unexpected(len.error());
    auto run = r.read_bytes(static_cast<std::size_t>(*len));
    if (!run) return lese(run.error());
    // In this form the terminator lies inside the counted run: length 5 with the bytes "Core" and
    // 0 gives "Core". When the run holds no zero, end is the run's end and the whole run becomes
    // the name.
    const auto end = std::find(run->begin(), run->end(), std::uint8_t{0});
    name = text_of(run->first(static_cast<std::size_t>(end - run->begin())));
  } else {
    // Older packages store no length, so the name extends to the next zero byte. The min keeps
    // subspan within its precondition even if the position lies past the end.
    const auto rest = r.bytes().subspan(std::min(r.pos, r.size()));
    const void* zero = rest.empty() ? nullptr : std::memchr(rest.data(), 0, rest.size());
    // Without a terminator the failure is reported at the end of the input, as one byte needed and
    // none there.
    if (zero == nullptr) return lese(ReadError::ende(r.size(), 1, 0));
    const auto len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - rest.data());
    name = text_of(rest.first(len));
    // The extra one steps over the terminator: "Core" moves the position by 5, onto the flags.
    r.pos += len + 1;
  }
  // The flags are read only to move past them and to notice a truncated entry; their value is not
  // kept.
  auto flags = r.read_u32();
  if (!flags) return lese(flags.error());
  return name;
}

// A negative index becomes a huge unsigned number and so fails the bound check too. The
// placeholder prints the signed value, so -1 gives "<name#-1>".
std::string resolve_name(const std::vector<std::string>& names, std::int64_t index) {
  if (static_cast<std::uint64_t>(index) < names.size()) return names[static_cast<std::size_t>(index)];
  return fmt::format("<name#{}>", index);
}

Result<std::int64_t> compact(ByteReader& r) {
  auto v = r.read_compact_index();
  if (!v) return lese(v.error());
  return *v;
}

Result<std::uint32_t> word(ByteReader& r) {
  auto v = r.read_u32();
  if (!v) return lese(v.error());
  return *v;
}

// The reads must stay in file order, with the four-byte outer between the class name and the
// object name. Names are looked up only after the whole entry has been read.
Result<ImportEntry> read_import(ByteReader& r, const std::vector<std::string>& names) {
  ImportEntry entry;
  auto class_package = compact(r);
  if (!class_package) return std::unexpected(class_package.error());
  auto class_name = compact(r);
  if (!class_name) return std::unexpected(class_name.error());
  auto outer = word(r);
  if (!outer) return std::unexpected(outer.error());
  auto object_name = compact(r);
  if (!object_name) return std::unexpected(object_name.error());
  entry.class_package = resolve_name(names, *class_package);
  entry.class_name = resolve_name(names, *class_name);
  // The stored word is taken as a signed reference, so 0xFFFFFFFF becomes -1, which is import 0.
  entry.outer = static_cast<std::int32_t>(*outer);
  entry.object_name = resolve_name(names, *object_name);
  return entry;
}

Result<ExportEntry> read_export(ByteReader& r, const std::vector<std::string>& names) {
  ExportEntry entry;
  auto class_index = compact(r);
  if (!class_index) return std::unexpected(class_index.error());
  auto super_index = compact(r);
  if (!super_index) return std::unexpected(super_index.error());
  auto outer = word(r);
  if (!outer) return std::unexpected(outer.error());
  auto name_index = compact(r);
  if (!name_index) return std::unexpected(name_index.error());
  auto flags = word(r);
  if (!flags) return std::unexpected(flags.error());
  auto serial_size = compact(r);
  if (!serial_size) return std::unexpected(serial_size.error());
  // The offset field exists only for a positive size. Reading it regardless would swallow the
  // start of the next entry and shift the rest of the table.
  if (*serial_size > 0) {
    auto serial_offset = compact(r);
    if (!serial_offset) return std::unexpected(serial_offset.error());
    entry.serial_offset = *serial_offset;
  }
  entry.class_index = *class_index;
  entry.super_index = *super_index;
  entry.outer = static_cast<std::int32_t>(*outer);
  entry.name_index = *name_index;
  entry.object_flags = *flags;
  entry.serial_size = *serial_size;
  entry.object_name = resolve_name(names, *name_index);
  return entry;
}

// Gives the name of the object that the class reference points to. It needs complete import and
// export tables, since a reference into a table still being filled would look out of range.
std::string class_name_of(const Package& package, std::int64_t class_index) {
  if (class_index == 0) return "Class";
  if (class_index < 0) {
    // Adding one before negating keeps even the smallest int64 from overflowing. For example, -3
    // gives 2, the third import.
    const std::uint64_t k = static_cast<std::uint64_t>(-(class_index + 1));
    if (k < package.imports.size()) return package.imports[static_cast<std::size_t>(k)].object_name;
    return fmt::format("<import#{}>", k);
  }
  const std::uint64_t k = static_cast<std::uint64_t>(class_index - 1);
  if (k < package.exports.size()) return package.exports[static_cast<std::size_t>(k)].object_name;
  return fmt::format("<export#{}>", k);
}

template <typename T>
void reserve_for(std::vector<T>& table, std::uint32_t count, const ByteReader& r, std::size_t min_entry) {
  // The reservation is only a hint, so a wild count costs little: 4000000000 imports claimed with
  // 700 bytes left reserve 100 entries. The entry loop still runs to the stated count and fails
  // when the bytes run out.
  table.reserve(std::min<std::size_t>(count, r.remaining() / min_entry));
}

}  // namespace

std::string display_package_error(const PackageError& error) {
  if (error.kind == PackageError::Kind::KeinPaket) return fmt::format("Kein Unreal-Paket: {}", error.message);
  return display_read_error(error.lese);
}

std::string debug_package_error(const PackageError& error) {
  if (error.kind == PackageError::Kind::KeinPaket) return fmt::format("KeinPaket({})", debug_quoted(error.message));
  return fmt::format("Lese({})", debug_read_error(error.lese));
}

void PrintTo(const PackageError& error, std::ostream* os) { *os << debug_package_error(error); }

std::expected<Package, PackageError> parse_package(std::span<const std::uint8_t> bytes) {
  Package package;
  ByteReader header(bytes);
  auto tag = header.read_u32();
  if (!tag) return lese(tag.error());
  if (*tag != kPackageTag)
    return std::unexpected(
        PackageError::kein_paket(fmt::format("Signatur 0x{:08X}, erwartet 0x{:08X}", *tag, kPackageTag)));
  auto version = header.read_u16();
  if (!version) return lese(version.error());
  auto licensee = header.read_u16();
  if (!licensee) return lese(licensee.error());
  auto flags = header.read_u32();
  if (!flags) return lese(flags.error());
  package.version = *version;
  package.licensee = *licensee;
  package.package_flags = *flags;

  // 44 bytes are exactly enough for the four-byte marker at 40, so the read below cannot come back
  // empty and may be dereferenced unchecked. A shorter input stays with the plain layout.
  if (bytes.size() >= kScxTextOffset) {
    ByteReader marker(bytes, kScxMarkerOffset);
    package.is_scx = *marker.read_u32() == kScxMarker;
  }
  // SCX keeps an extra word at 12 and its table fields four bytes later.
  ByteReader fields(bytes, package.is_scx ? 16 : 12);
  // The order is that of the header: count before offset, and exports before imports, although the
  // editors expect the import table to come first in the file.
  std::uint32_t* const targets[] = {&package.name_count,   &package.name_offset,  &package.export_count,
                                    &package.export_offset, &package.import_count, &package.import_offset};
  for (std::uint32_t* target : targets) {
    auto value = fields.read_u32();
    if (!value) return lese(value.error());
    *target = *value;
  }
  if (package.is_scx) package.scx_text = read_scx_text(bytes);

  auto names = table_reader(bytes, package.name_offset);
  if (!names) return std::unexpected(names.error());
  reserve_for(package.names, package.name_count, *names, kMinNameEntry);
  for (std::uint32_t i = 0; i < package.name_count; ++i) {
    auto name = read_name(*names, package.is_scx, package.version);
    if (!name) return std::unexpected(name.error());
    package.names.push_back(std::move(*name));
  }
  package.names_end = names->pos;

  // This table gets its own reader at its own offset, so parsing does not depend on where the
  // tables lie relative to each other. The editors check that order themselves.
  auto imports = table_reader(bytes, package.import_offset);
  if (!imports) return std::unexpected(imports.error());
  reserve_for(package.imports, package.import_count, *imports, kMinImportEntry);
  for (std::uint32_t i = 0; i < package.import_count; ++i) {
    auto entry = read_import(*imports, package.names);
    if (!entry) return std::unexpected(entry.error());
    package.imports.push_back(std::move(*entry));
  }

  auto exports = table_reader(bytes, package.export_offset);
  if (!exports) return std::unexpected(exports.error());
  reserve_for(package.exports, package.export_count, *exports, kMinExportEntry);
  for (std::uint32_t i = 0; i < package.export_count; ++i) {
    auto entry = read_export(*exports, package.names);
    if (!entry) return std::unexpected(entry.error());
    package.exports.push_back(std::move(*entry));
  }
  // Class names can refer to later exports, so they are resolved once the table is complete.
  for (ExportEntry& entry : package.exports) entry.class_name = class_name_of(package, entry.class_index);
  return package;
}

std::optional<std::span<const std::uint8_t>> export_data(const ExportEntry& entry,
                                                         std::span<const std::uint8_t> package) {
  if (entry.serial_size < 0 || entry.serial_offset < 0) return std::nullopt;
  const auto offset = static_cast<std::uint64_t>(entry.serial_offset);
  const auto size = static_cast<std::uint64_t>(entry.serial_size);
  // Comparing the size with the bytes left after the offset avoids a sum that could wrap. With 100
  // bytes, offset 90 and size 20, 20 exceeds 10 and the range is refused.
  if (offset > package.size() || size > package.size() - offset) return std::nullopt;
  return package.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// Looks at all exports instead of the last one, because the table need not list objects in the
// order of their data.
std::optional<std::int64_t> serial_data_end(std::span<const ExportEntry> exports) {
  std::optional<std::int64_t> end;
  for (const ExportEntry& e : exports) {
    if (e.serial_size <= 0) continue;
    const std::int64_t this_end = e.serial_offset + e.serial_size;
    if (!end || this_end > *end) end = this_end;
  }
  return end;
}

std::optional<std::string> referenced_name(const Package& package, std::int64_t reference) {
  const ObjectRef ref = decode_object_index(reference);
  // The bound check also covers the None kind by elimination: reference 0 matches neither branch
  // and falls through to the empty result. Reference -1 is imports[0] and 1 is exports[0].
  if (ref.kind == ObjectRef::Kind::Import && ref.index < package.imports.size()) {
    return package.imports[static_cast<std::size_t>(ref.index)].object_name;
  }
  if (ref.kind == ObjectRef::Kind::Export && ref.index < package.exports.size()) {
    return package.exports[static_cast<std::size_t>(ref.index)].object_name;
  }
  return std::nullopt;
}

}  // namespace bs
