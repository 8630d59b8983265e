/*
 * Parses tagged property lists into typed values and splices a new object reference into such
 * data. One reader walks the tags front to back, and each field's position depends on the fields
 * before it, so their reading order is fixed. Every tag keeps its start and end offsets, and the
 * rewrite relies on these to swap the bytes of one tag while copying the rest. Read errors pass up
 * unchanged through the parser; the rewrite turns them into text.
 */
#include "props/properties.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>

#include "reader/byte_reader.h"
#include "reader/byte_writer.h"

namespace bs {
namespace {

// Index -3 gives names[0], but with an empty table it gives "?-3", since the placeholder shows the
// index as stored. With no names at all, nothing can resolve to "None", so a list then ends only
// in a read error.
std::string resolve_name(std::span<const std::string> names, std::int64_t index) {
  const std::int64_t adjusted = index < 1 ? 0 : index;
  if (static_cast<std::uint64_t>(adjusted) < names.size()) return names[static_cast<std::size_t>(adjusted)];
  return fmt::format("?{}", index);
}

// The declared value size of a size code (0-7); codes 5, 6 and 7 read it from the data.
std::expected<std::uint32_t, ReadError> read_declared_size(ByteReader& reader, unsigned size_code) {
  switch (size_code) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 12;
    case 4: return 16;
    case 5: {
      auto v = reader.read_u8();
      if (!v) return std::unexpected(v.error());
      return *v;
    }
    case 6: {
      auto v = reader.read_u16();
      if (!v) return std::unexpected(v.error());
      return *v;
    }
    default: return reader.read_u32();
  }
}

// The array index in one, two or four bytes chosen by the top bits of the first; the bytes are
// read one at a time, so a cut-off index fails at the first missing byte.
std::expected<std::uint32_t, ReadError> read_array_index(ByteReader& reader) {
  auto b0 = reader.read_u8();
  if (!b0) return std::unexpected(b0.error());
  if (*b0 < 0x80) return *b0;
  const int more = *b0 < 0xC0 ? 1 : 3;
  // The mask drops the two marker bits, leaving 14 value bits in the two-byte form and 30 in the
  // four-byte form, high byte first. For example, 0x81 0x05 gives 1 << 8 | 5 = 261.
  std::uint32_t value = *b0 & 0x3Fu;
  for (int i = 0; i < more; ++i) {
    auto b = reader.read_u8();
    if (!b) return std::unexpected(b.error());
    value = value << 8 | *b;
  }
  return value;
}

// The fixed types read their own natural length and are compared with the declared size
// afterwards; only the default case lets the declared size decide how much is read. Bool and raw
// values return early and skip that comparison.
std::expected<PropertyValue, ReadError> read_value(ByteReader& reader, std::uint8_t type_code, std::uint8_t info,
                                                   std::uint32_t declared, const std::string& name) {
  const std::size_t value_start = reader.pos;
  PropertyValue value;
  switch (type_code) {
    case 1: {
      auto v = reader.read_u8();
      if (!v) return std::unexpected(v.error());
      value = PropertyByte{*v};
      break;
    }
    case 2: {
      auto v = reader.read_i32();
      if (!v) return std::unexpected(v.error());
      value = PropertyInt{*v};
      break;
    }
    case 3:
      // The value is the info byte's top bit; no bytes follow, whatever the size says.
      return PropertyBool{(info & 0x80) != 0};
    case 4: {
      auto v = reader.read_u32();
      if (!v) return std::unexpected(v.error());
      value = PropertyFloat{std::bit_cast<float>(*v)};
      break;
    }
    case 5: {
      auto v = reader.read_compact_index();
      if (!v) return std::unexpected(v.error());
      value = PropertyObject{*v};
      break;
    }
    case 6: {
      auto v = reader.read_compact_index();
      if (!v) return std::unexpected(v.error());
      value = PropertyName{*v};
      break;
    }
    default: {
      auto bytes = reader.read_bytes(declared);
      if (!bytes) return std::unexpected(bytes.error());
      return PropertyRaw{type_code, std::vector<std::uint8_t>(bytes->begin(), bytes->end())};
    }
  }
  // An Int declared with size code 1 announces 2 bytes but reads 4, so it fails here. Object and
  // Name values have a variable length, which is why the bytes used are measured from the reader.
  const std::size_t used = reader.pos - value_start;
  if (declared != 0 && used != declared) {
    return std::unexpected(ReadError::unplausibel(fmt::format("{}: {} B angekuendigt, {} B gelesen", name, declared, used)));
  }
  return value;
}

}  // namespace

std::expected<PropertyList, ReadError> parse_properties(std::span<const std::uint8_t> data, std::size_t start,
                                                        std::span<const std::string> names) {
  // A start equal to the data size passes here and fails at the first name read instead.
  if (start > data.size()) return std::unexpected(ReadError::ende(start, 0, data.size()));
  ByteReader reader(data, start);
  PropertyList list;
  for (;;) {
    PropertyTag tag;
    tag.start = reader.pos;
    auto name_index = reader.read_compact_index();
    if (!name_index) return std::unexpected(name_index.error());
    tag.name = resolve_name(names, *name_index);
    // The closing name has no info byte or value after it, so the loop must leave before reading
    // further. It is not stored as a tag.
    if (tag.name == "None") break;

    auto info = reader.read_u8();
    if (!info) return std::unexpected(info.error());
    const std::uint8_t type_code = *info & 0x0F;
    const unsigned size_code = (*info >> 4) & 0x07;
    // The struct name stands between the info byte and the size; skipping it would make the size
    // read from the wrong bytes.
    if (type_code == static_cast<std::uint8_t>(PropertyType::Struct)) {
      auto struct_index = reader.read_compact_index();
      if (!struct_index) return std::unexpected(struct_index.error());
      tag.struct_name = resolve_name(names, *struct_index);
    }
    auto declared = read_declared_size(reader, size_code);
    if (!declared) return std::unexpected(declared.error());
    // For Bool the top bit is the value itself: info 0x83 means true, and reading an array index
    // there would swallow bytes of the next tag.
    if ((*info & 0x80) != 0 && type_code != static_cast<std::uint8_t>(PropertyType::Bool)) {
      auto array_index = read_array_index(reader);
      if (!array_index) return std::unexpected(array_index.error());
      tag.array_index = *array_index;
    }
    auto value = read_value(reader, type_code, *info, *declared, tag.name);
    if (!value) return std::unexpected(value.error());
    tag.value = std::move(*value);
    tag.end = reader.pos;
    list.tags.push_back(std::move(tag));
  }
  list.end = reader.pos;
  return list;
}

// A missing tag and a tag of another type both give nothing, while a stored reference of 0 comes
// back as 0, so callers can tell "none" from "absent".
std::optional<std::int64_t> object_property_value(std::span<const PropertyTag> tags, std::string_view name) {
  const auto it = std::find_if(tags.begin(), tags.end(), [&](const PropertyTag& t) { return t.name == name; });
  if (it == tags.end()) return std::nullopt;
  if (const auto* object = std::get_if<PropertyObject>(&it->value)) return object->ref;
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> set_object_property(std::span<const std::uint8_t> data,
                                                                          std::size_t start,
                                                                          std::span<const std::string> names,
                                                                          std::string_view name, std::int64_t ref) {
  // The whole list is parsed first, so a damaged tag behind the wanted one also stops the rewrite,
  // before any output is built.
  auto list = parse_properties(data, start, names);
  if (!list) return std::unexpected(display_read_error(list.error()));
  const auto tag = std::find_if(list->tags.begin(), list->tags.end(), [&](const PropertyTag& t) { return t.name == name; });
  if (tag == list->tags.end()) return std::unexpected(fmt::format("Eigenschaft {} fehlt", name));
  if (!std::holds_alternative<PropertyObject>(tag->value)) {
    return std::unexpected(fmt::format("{} ist keine Objekt-Eigenschaft", name));
  }
  const auto name_it = std::find(names.begin(), names.end(), name);
  if (name_it == names.end()) return std::unexpected(fmt::format("Name {} nicht in der Tabelle", name));

  // The tag is written with a fixed size code, so the reference must take 1, 2 or 4 bytes.
  const std::size_t ref_len = compact_index_len(ref);
  // Low four bits are type 5, Object; the next three are the size code: 0x05 declares 1 byte, 0x15
  // declares 2, 0x25 declares 4. Bit 7 stays clear, so no array index follows. A three-byte
  // reference has no fixed code and is refused.
  std::uint8_t info = 0;
  switch (ref_len) {
    case 1: info = 0x05; break;
    case 2: info = 0x15; break;
    case 4: info = 0x25; break;
    default: return std::unexpected(fmt::format("Verweislaenge {} passt in keine Groessenklasse", ref_len));
  }
  std::vector<std::uint8_t> new_tag;
  // The index is that of the first table entry with this text. If the table holds the name twice,
  // it may differ from the old tag's index but resolves to the same name.
  write_compact_index(name_it - names.begin(), new_tag);
  new_tag.push_back(info);
  write_compact_index(ref, new_tag);

  std::vector<std::uint8_t> out;
  // The old tag lies within the data, so the subtraction cannot wrap. With 100 bytes, an old tag
  // of 3 and a new one of 4, the result has 101, and offsets behind the tag shift by one.
  out.reserve(data.size() - (tag->end - tag->start) + new_tag.size());
  out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(tag->start));
  out.insert(out.end(), new_tag.begin(), new_tag.end());
  out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(tag->end), data.end());
  return out;
}

}  // namespace bs
