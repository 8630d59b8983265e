#pragma once
// Tagged property lists: the run of (name, info byte, size, value) tags at the start of most
// objects' data, ended by a tag named "None". Reads the list, looks up one object reference and
// rewrites the reference held by one object-reference property.
//
// Tag layout: compact name index; info byte (bits 0-3 type, bits 4-6 size code, bit 7 array
// flag, or the value itself for Bool); a compact struct name for structs (type 10); the size
// (size codes 0-4 give 1, 2, 4, 12, 16; 5, 6, 7 are followed by a u8, u16, u32 holding it); an
// array index in 1, 2 or 4 bytes when bit 7 is set (not for Bool); then the value.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reader/read_error.h"

namespace bs {

// Type codes of the info byte that are decoded; every other code is kept as raw bytes.
enum class PropertyType : std::uint8_t {
  Byte = 1,
  Int = 2,
  Bool = 3,
  Float = 4,
  Object = 5,
  Name = 6,
  Struct = 10,
};

struct PropertyByte {
  std::uint8_t value = 0;
  friend bool operator==(const PropertyByte&, const PropertyByte&) = default;
};
struct PropertyInt {
  std::int32_t value = 0;
  friend bool operator==(const PropertyInt&, const PropertyInt&) = default;
};
struct PropertyBool {
  bool value = false;
  friend bool operator==(const PropertyBool&, const PropertyBool&) = default;
};
struct PropertyFloat {
  float value = 0;
  friend bool operator==(const PropertyFloat&, const PropertyFloat&) = default;
};
// An object reference: 0 none, -k import k - 1, k export k - 1.
struct PropertyObject {
  std::int64_t ref = 0;
  friend bool operator==(const PropertyObject&, const PropertyObject&) = default;
};
struct PropertyName {
  std::int64_t index = 0;  // into the package's names
  friend bool operator==(const PropertyName&, const PropertyName&) = default;
};
// Any other type (structs, strings, arrays, …): the type code and the declared bytes unchanged.
struct PropertyRaw {
  std::uint8_t type_code = 0;
  std::vector<std::uint8_t> bytes;
  friend bool operator==(const PropertyRaw&, const PropertyRaw&) = default;
};

using PropertyValue =
    std::variant<PropertyByte, PropertyInt, PropertyBool, PropertyFloat, PropertyObject, PropertyName, PropertyRaw>;

struct PropertyTag {
  std::string name;
  std::optional<std::string> struct_name;  // structs (type 10) only
  PropertyValue value;
  std::size_t start = 0;  // position of the tag's name index in the object data
  std::size_t end = 0;    // position just after the tag's value
  std::uint32_t array_index = 0;

  friend bool operator==(const PropertyTag&, const PropertyTag&) = default;
};

struct PropertyList {
  std::vector<PropertyTag> tags;  // in file order
  std::size_t end = 0;            // just after the name index of the closing "None"
};

// Reads the list that starts at `start` in `data`, resolving names through `names`. A name
// index below 1 is taken as 0; one beyond the table resolves to "?{index}" (never "None", so it
// does not end the list). Fails with Ende for any field that does not fit, and with
// Unplausibel("{name}: {n} B angekuendigt, {m} B gelesen") when a Byte, Int, Float, Object or
// Name value does not take the declared size (a declared size of 0 is not compared).
std::expected<PropertyList, ReadError> parse_properties(std::span<const std::uint8_t> data, std::size_t start,
                                                        std::span<const std::string> names);

// The reference held by the first tag named `name` (byte for byte), when that tag is an Object
// property; nothing otherwise. Later tags of the same name are not looked at.
std::optional<std::int64_t> object_property_value(std::span<const PropertyTag> tags, std::string_view name);

// The object data with the first tag named `name` replaced by an Object tag holding `ref`
// (without array index); every other byte unchanged. Errors: the reader's text, "Eigenschaft {}
// fehlt", "{} ist keine Objekt-Eigenschaft", "Name {} nicht in der Tabelle", "Verweislaenge {}
// passt in keine Groessenklasse".
std::expected<std::vector<std::uint8_t>, std::string> set_object_property(std::span<const std::uint8_t> data,
                                                                          std::size_t start,
                                                                          std::span<const std::string> names,
                                                                          std::string_view name, std::int64_t ref);

}  // namespace bs
