#pragma once
// Writer of tagged property lists as the game stores them at the start of object data, for
// tests of the property reader and of everything that reads materials and textures.

#include <cstdint>
#include <optional>

#include "props/properties.h"
#include "testkit/files.h"

namespace bs::testkit {

// One tag: name index, value, and for structs the struct's name index. Decoded types get the
// size code of their natural width; raw values the smallest size code that holds their length.
struct PropertySpec {
  std::int64_t name_index = 0;
  PropertyValue value;
  std::uint32_t array_index = 0;  // written (with the array flag) when not 0; never for Bool
  std::int64_t struct_name_index = 0;
};

// The encoded tag.
Bytes encode_property(const PropertySpec& spec);

// The tags one after another, then the name index of "None".
Bytes encode_property_list(const std::vector<PropertySpec>& tags, std::int64_t none_index);

}  // namespace bs::testkit
