/*
 * Gathers names, imports and exports in growing tables and writes them out as one package. The add
 * methods put texts in the name table and hand back indices, so an entry can refer only to what
 * was added before it. build() changes none of the tables: it writes zeros for the counts and
 * offsets, lays out the parts in file order and then patches the zeros. with_last_export_size
 * works on finished bytes instead and rewrites the end of the export table.
 */
#include "testkit/package_builder.h"

#include "reader/byte_writer.h"
#include "upkg/object_index.h"
#include "upkg/package.h"

namespace bs::testkit {

namespace {

constexpr std::uint32_t kNameFlags = 0x04070010;

void append_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

PackageBuilder::PackageBuilder(PackageLayout layout, std::uint16_t version, std::uint16_t licensee)
    : layout_(layout), version_(version), licensee_(licensee) {}

// Gives the first match, so after add_name_again a lookup still finds the older of the two
// entries.
std::int64_t PackageBuilder::add_name(std::string_view name) {
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return static_cast<std::int64_t>(i);
  names_.emplace_back(name);
  return static_cast<std::int64_t>(names_.size() - 1);
}

std::int64_t PackageBuilder::add_name_again(std::string_view name) {
  names_.emplace_back(name);
  return static_cast<std::int64_t>(names_.size() - 1);
}

std::int64_t PackageBuilder::add_import(std::string_view class_package, std::string_view class_name,
                                        std::string_view object_name, std::int32_t outer) {
  // The braces evaluate from left to right, which fixes the order of new names: class package,
  // class name, object name. The tests compare the name table in that order.
  imports_.push_back({add_name(class_package), add_name(class_name), add_name(object_name), outer});
  return import_object_index(imports_.size() - 1);
}

std::int64_t PackageBuilder::class_import(std::string_view name, std::string_view package) {
  // Compares texts rather than name indices, so a name listed twice still matches. 0 can mean "not
  // found" because import indices are negative.
  auto find = [&](std::string_view cls, std::string_view object) -> std::int64_t {
    for (std::size_t i = 0; i < imports_.size(); ++i)
      if (names_[imports_[i].class_name] == cls && names_[imports_[i].object_name] == object)
        return import_object_index(i);
    return 0;
  };
  if (const std::int64_t found = find("Class", name)) return found;
  std::int64_t outer = find("Package", package);
  // The package import must exist first, since the class import stores its index as outer. On an
  // empty builder the package becomes -1 and the class -2; a second Engine class becomes -3, again
  // with outer -1.
  if (outer == 0) outer = add_import("Core", "Package", package);
  return add_import("Core", "Class", name, static_cast<std::int32_t>(outer));
}

std::int64_t PackageBuilder::add_export(std::string_view class_name, std::string_view object_name, Bytes data,
                                        std::int32_t outer, std::uint32_t object_flags) {
  // The class is imported before the object's name is added, so new class names come ahead of it
  // in the name table.
  return add_export_with_class(class_import(class_name), object_name, std::move(data), outer, object_flags);
}

std::int64_t PackageBuilder::add_export_with_class(std::int64_t class_index, std::string_view object_name, Bytes data,
                                                   std::int32_t outer, std::uint32_t object_flags,
                                                   std::int64_t super_index) {
  exports_.push_back({class_index, super_index, add_name(object_name), outer, object_flags, std::move(data)});
  return export_object_index(exports_.size() - 1);
}

Bytes PackageBuilder::build() const {
  const bool scx = layout_ == PackageLayout::Scx;
  Bytes out;
  append_u32(out, 0x9E2A83C1);
  append_u16(out, version_);
  append_u16(out, licensee_);
  append_u32(out, package_flags_);
  if (scx) append_u32(out, scx_word_);
  // Table fields (names, exports, imports: count then offset), patched once the layout is known.
  const std::size_t fields = out.size();
  // The six words start at 12 in the plain layout and at 16 in SCX, where the extra word comes
  // first.
  for (int i = 0; i < 6; ++i) append_u32(out, 0);
  if (scx) {
    append_u32(out, 0x0FF0ADDE);
    const std::string text = scx_text_.value_or("");
    if (scx_text_) {
      // The length leaves out any terminator, and none is written. Each byte is inverted: 'S'
      // (0x53) is stored as 0xAC.
      write_compact_index(static_cast<std::int64_t>(text.size()), out);
      for (const char c : text) out.push_back(static_cast<std::uint8_t>(c) ^ 0xFF);
    } else {
      // No text gives the same bytes as an empty text: a length of 0.
      write_compact_index(0, out);
    }
  } else {
    // Package GUID and one generation (export count, name count), as engine packages carry.
    for (int i = 0; i < 16; ++i) out.push_back(static_cast<std::uint8_t>(0x10 + i));
    append_u32(out, 1);
    append_u32(out, static_cast<std::uint32_t>(exports_.size()));
    append_u32(out, static_cast<std::uint32_t>(names_.size()));
  }

  const auto name_offset = static_cast<std::uint32_t>(out.size());
  for (const std::string& name : names_) {
    if (scx) {
      // The SCX length leaves out the terminator that follows, while the plain one counts it:
      // "None" has length 4 here and 5 there.
      write_compact_index(static_cast<std::int64_t>(name.size()), out);
      append_text(out, name);
      out.push_back(0);
    } else if (version_ >= 64) {
      write_compact_index(static_cast<std::int64_t>(name.size() + 1), out);
      append_text(out, name);
      out.push_back(0);
    } else {
      append_text(out, name);
      out.push_back(0);
    }
    append_u32(out, kNameFlags);
  }

  std::vector<std::uint32_t> serial_offsets;
  for (const Export& e : exports_) {
    // Offsets count from the start of the package. An empty export records one too, but the export
    // table leaves it out.
    serial_offsets.push_back(static_cast<std::uint32_t>(out.size()));
    append_bytes(out, e.data);
  }

  const auto import_offset = static_cast<std::uint32_t>(out.size());
  for (const Import& i : imports_) {
    write_compact_index(i.class_package, out);
    write_compact_index(i.class_name, out);
    append_u32(out, static_cast<std::uint32_t>(i.outer));
    write_compact_index(i.object_name, out);
  }

  const auto export_offset = static_cast<std::uint32_t>(out.size());
  for (std::size_t k = 0; k < exports_.size(); ++k) {
    const Export& e = exports_[k];
    write_compact_index(e.class_index, out);
    write_compact_index(e.super_index, out);
    append_u32(out, static_cast<std::uint32_t>(e.outer));
    write_compact_index(e.name_index, out);
    append_u32(out, e.flags);
    write_compact_index(static_cast<std::int64_t>(e.data.size()), out);
    // An entry without data ends at its size of 0, so entries differ in length and can only be
    // read in sequence.
    if (!e.data.empty()) write_compact_index(serial_offsets[k], out);
  }

  // The fields go names, exports, imports, although the import table lies before the export table
  // in the file.
  put_u32(out, fields + 0, static_cast<std::uint32_t>(names_.size()));
  put_u32(out, fields + 4, name_offset);
  put_u32(out, fields + 8, static_cast<std::uint32_t>(exports_.size()));
  put_u32(out, fields + 12, export_offset);
  put_u32(out, fields + 16, static_cast<std::uint32_t>(imports_.size()));
  put_u32(out, fields + 20, import_offset);
  return out;
}

// Needs a package that parses and whose last export has data, as only then does its entry end with
// an offset.
Bytes with_last_export_size(Bytes package, std::int64_t size) {
  const auto parsed = parse_package(package).value();
  const auto& last = parsed.exports.back();
  // Compact indices vary in length, so the old pair is encoded again to learn how many bytes to
  // cut. The new size may be longer or shorter, since nothing follows it but the offset.
  Bytes tail;
  write_compact_index(last.serial_size, tail);
  write_compact_index(last.serial_offset, tail);
  package.resize(package.size() - tail.size());
  write_compact_index(size, package);
  write_compact_index(last.serial_offset, package);
  return package;
}

}  // namespace bs::testkit
