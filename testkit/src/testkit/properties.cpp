#include "testkit/properties.h"

#include <bit>
#include <type_traits>

#include "reader/byte_writer.h"

namespace bs::testkit {
namespace {

void append_array_index(Bytes& out, std::uint32_t index) {
  if (index < 0x80) {
    out.push_back(static_cast<std::uint8_t>(index));
  } else if (index < 0x4000) {
    out.push_back(static_cast<std::uint8_t>(0x80 | index >> 8));
    out.push_back(static_cast<std::uint8_t>(index));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xC0 | (index >> 24 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(index >> 16));
    out.push_back(static_cast<std::uint8_t>(index >> 8));
    out.push_back(static_cast<std::uint8_t>(index));
  }
}

// The size code and the bytes that follow the info byte for it.
std::uint8_t size_code_for(std::size_t size, Bytes& size_field) {
  switch (size) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 12: return 3;
    case 16: return 4;
    default: break;
  }
  if (size <= 0xFF) {
    append_u8(size_field, static_cast<std::uint8_t>(size));
    return 5;
  }
  if (size <= 0xFFFF) {
    append_u16(size_field, static_cast<std::uint16_t>(size));
    return 6;
  }
  append_u32(size_field, static_cast<std::uint32_t>(size));
  return 7;
}

}  // namespace

Bytes encode_property(const PropertySpec& spec) {
  Bytes out;
  write_compact_index(spec.name_index, out);
  if (const auto* b = std::get_if<PropertyBool>(&spec.value)) {
    out.push_back(static_cast<std::uint8_t>(3 | (b->value ? 0x80 : 0)));
    return out;
  }
  std::uint8_t type_code = 0;
  Bytes value;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PropertyByte>) {
          type_code = 1, append_u8(value, v.value);
        } else if constexpr (std::is_same_v<T, PropertyInt>) {
          type_code = 2, append_u32(value, static_cast<std::uint32_t>(v.value));
        } else if constexpr (std::is_same_v<T, PropertyFloat>) {
          type_code = 4, append_u32(value, std::bit_cast<std::uint32_t>(v.value));
        } else if constexpr (std::is_same_v<T, PropertyObject>) {
          type_code = 5, write_compact_index(v.ref, value);
        } else if constexpr (std::is_same_v<T, PropertyName>) {
          type_code = 6, write_compact_index(v.index, value);
        } else if constexpr (std::is_same_v<T, PropertyRaw>) {
          type_code = v.type_code, value = v.bytes;
        }
      },
      spec.value);
  Bytes size_field;
  const std::uint8_t size_code = size_code_for(value.size(), size_field);
  out.push_back(static_cast<std::uint8_t>(type_code | size_code << 4 | (spec.array_index != 0 ? 0x80 : 0)));
  if (type_code == 10) write_compact_index(spec.struct_name_index, out);
  out.insert(out.end(), size_field.begin(), size_field.end());
  if (spec.array_index != 0) append_array_index(out, spec.array_index);
  out.insert(out.end(), value.begin(), value.end());
  return out;
}

Bytes encode_property_list(const std::vector<PropertySpec>& tags, std::int64_t none_index) {
  Bytes out;
  for (const PropertySpec& tag : tags) {
    const Bytes one = encode_property(tag);
    out.insert(out.end(), one.begin(), one.end());
  }
  write_compact_index(none_index, out);
  return out;
}

}  // namespace bs::testkit
