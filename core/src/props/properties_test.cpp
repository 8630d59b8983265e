/*
 * Checks parse_properties, object_property_value and set_object_property on lists of tagged values
 * that a None name closes. Lists come from two sources: testkit's encoder, whose output must
 * survive a round trip, and byte strings written by hand, which pin the layout without relying on
 * the encoder. Names are resolved through a table passed to each call, so the expected texts
 * depend on the index order of that table. Failures are compared by their full error or message,
 * including the offset.
 */
#include "props/properties.h"

#include <gtest/gtest.h>

#include "reader/byte_writer.h"
#include "testkit/properties.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::PropertySpec;

// names[0] is "None" as in the game's packages.
const std::vector<std::string> kNames = {"None", "Base", "Normal", "USize", "Vector", "Specular", "bMasked", "Format"};

// GoogleTest's ASSERT macros need a void function, so a failed parse is recorded with its error
// text and an empty list is returned. Tests that check the tag count with ASSERT_EQ then stop
// before indexing into it.
PropertyList parse_ok(const Bytes& data, std::size_t start = 0) {
  auto list = parse_properties(data, start, kNames);
  EXPECT_TRUE(list.has_value()) << (list ? "" : display_read_error(list.error()));
  return list.value_or(PropertyList{});
}

TEST(Properties, EveryTagTypeRoundTrips) {
  // One entry for each value type, plus the sizes and array indices that change the header's
  // length. 300 bytes exceed a one-byte size and 70000 a two-byte one; in the same way, index 258
  // needs two bytes and 70000 four.
  const std::vector<PropertySpec> specs = {
      {7, PropertyByte{200}},
      {3, PropertyInt{-123456}},
      {6, PropertyBool{true}},
      {6, PropertyBool{false}},
      {2, PropertyFloat{-0.375f}},
      {1, PropertyObject{-3}},
      {1, PropertyObject{10000}},  // three-byte reference, declared through a size byte
      {5, PropertyName{4}},
      {4, PropertyRaw{10, Bytes(12, 0xAB)}, 0, 4},                      // struct, 12 bytes
      {4, PropertyRaw{10, Bytes(300, 0x5A)}, 0, 4},                     // struct with a u16 size
      {5, PropertyRaw{0, {}}},                                          // unknown type, no bytes
      {5, PropertyRaw{13, Bytes(70000, 0x01)}},                         // u32 size
      {2, PropertyInt{9}, 258},                                         // two-byte array index
      {2, PropertyInt{10}, 70000},                                      // four-byte array index
  };
  const Bytes data = testkit::encode_property_list(specs, 0);
  const PropertyList list = parse_ok(data);
  ASSERT_EQ(list.tags.size(), specs.size());
  // The end offset includes the None that closes the list, so it equals the whole encoding.
  EXPECT_EQ(list.end, data.size());
  // Each spec is also encoded alone and the lengths are summed. The tags must therefore lie back
  // to back, each starting where the one before ended.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    const PropertyTag& tag = list.tags[i];
    EXPECT_EQ(tag.name, kNames[static_cast<std::size_t>(specs[i].name_index)]);
    EXPECT_EQ(tag.value, specs[i].value);
    EXPECT_EQ(tag.array_index, specs[i].array_index);
    // Only type code 10 carries a struct name; the other raw types, 0 and 13 here, must leave it
    // unset.
    EXPECT_EQ(tag.struct_name.has_value(), std::holds_alternative<PropertyRaw>(specs[i].value) &&
                                               std::get<PropertyRaw>(specs[i].value).type_code == 10);
    EXPECT_EQ(tag.start, pos);
    pos += testkit::encode_property(specs[i]).size();
    EXPECT_EQ(tag.end, pos);
  }
  // Entry 8 is the 12-byte struct, whose struct name index 4 is "Vector" in kNames.
  EXPECT_EQ(list.tags[8].struct_name, "Vector");
}

// Tag offsets and the end offset count from the start of the buffer, not of the list. With 3
// leading bytes, a 6-byte Int tag and None, the list ends at 3 + 6 + 1 = 10, where the 0x99
// stands.
TEST(Properties, ListStartsWhereAsked) {
  Bytes data = {0xEE, 0xEE, 0xEE};
  const Bytes list = testkit::encode_property_list({{3, PropertyInt{5}}}, 0);
  data.insert(data.end(), list.begin(), list.end());
  data.push_back(0x99);  // what follows the list is not read
  const PropertyList parsed = parse_ok(data, 3);
  ASSERT_EQ(parsed.tags.size(), 1u);
  EXPECT_EQ(parsed.tags[0].start, 3u);
  EXPECT_EQ(parsed.end, data.size() - 1);
}

// One hand-written list and what it must parse to; `end` is the offset just past the closing None.
struct ParseCase {
  const char* what;
  Bytes data;
  std::vector<PropertyValue> values;  // expected values when the parse succeeds
  std::size_t end = 0;
};

// The byte after the name index holds the type in its low four bits, the size code in the next
// three and the array flag in the top bit. 0xA2 is thus an Int (2) with size code 2, four bytes,
// followed by an array index.
TEST(Properties, EdgeCasesThatParse) {
  const std::vector<ParseCase> cases = {
      {"only None", {0x00}, {}, 1},
      // A negative name index reads as names[0], "None".
      {"negative name index is None", {0x81}, {}, 1},
      // Bool 0x83: value true, no array index and no value bytes, whatever the size code.
      {"bool with array flag", {0x06, 0x83, 0x00}, {PropertyBool{true}}, 3},
      // Object with size code 5 and size byte 0: read, not compared.
      {"object size 0 not compared", {0x01, 0x55, 0x00, 0x40, 0x01, 0x00}, {PropertyObject{64}}, 6},
      // Struct, size code 3: struct name before the size, 12 bytes raw with type 10.
      {"struct", [] {
         // Name index 4, then 0x3A for size code 3 and type 10, then struct name index 4. With 12
         // value bytes and None the list takes 3 + 12 + 1 = 16 bytes.
         Bytes b = {0x04, 0x3A, 0x04};
         b.insert(b.end(), 12, 0x07);
         b.push_back(0x00);
         return b;
       }(), {PropertyRaw{10, Bytes(12, 0x07)}}, 16},
      // Array index 0x81 0x02 = 258.
      {"array index 2 bytes", {0x03, 0xA2, 0x81, 0x02, 1, 0, 0, 0, 0x00}, {PropertyInt{1}}, 9},
      // Array index C0 00 01 00 = 256.
      {"array index 4 bytes", {0x03, 0xA2, 0xC0, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0x00}, {PropertyInt{1}}, 11},
      // A name index past the table gives "?7", which does not end the list.
      {"unknown name", {0x09, 0x01, 0x05, 0x00}, {PropertyByte{5}}, 4},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.what);
    const PropertyList list = parse_ok(c.data);
    // Must stop the test on a mismatch, because the loop below indexes both lists.
    ASSERT_EQ(list.tags.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(list.tags[i].value, c.values[i]);
    EXPECT_EQ(list.end, c.end);
  }
  // The table has no columns for names and array indices, so these cases are parsed once more. An
  // index without an entry becomes "?" and the index, here 9.
  EXPECT_EQ(parse_ok({0x09, 0x01, 0x05, 0x00}).tags[0].name, "?9");
  // Array indices are stored high byte first, unlike the integers: 0x81 without its marker bit is
  // 1, and 1 * 256 + 2 = 258.
  EXPECT_EQ(parse_ok({0x03, 0xA2, 0x81, 0x02, 1, 0, 0, 0, 0x00}).tags[0].array_index, 258u);
  EXPECT_EQ(parse_ok({0x03, 0xA2, 0xC0, 0x00, 0x01, 0x00, 1, 0, 0, 0, 0x00}).tags[0].array_index, 256u);
}

// Each case expects one exact error. A start beyond the data has an error of its own that needs 0
// bytes, while empty data read from 0 fails on the missing name byte and needs 1. Fixed-width
// parts fail as a whole at their first byte, as the cut size and float do; the array index is read
// byte by byte, so its error points at the first missing byte.
TEST(Properties, EdgeCasesThatFail) {
  struct Case {
    const char* what;
    Bytes data;
    std::size_t start;
    ReadError error;
  };
  const std::vector<Case> cases = {
      {"start beyond the data", {0x00}, 2, ReadError::ende(2, 0, 1)},
      {"empty data", {}, 0, ReadError::ende(0, 1, 0)},
      {"byte declared as 2", {0x07, 0x11, 0x05, 0x00}, 0,
       ReadError::unplausibel("Format: 2 B angekuendigt, 1 B gelesen")},
      {"int declared as 1", {0x03, 0x02, 1, 0, 0, 0, 0x00}, 0, ReadError::unplausibel("USize: 1 B angekuendigt, 4 B gelesen")},
      {"no None", {0x03, 0x22, 1, 0, 0, 0}, 0, ReadError::ende(6, 1, 0)},
      {"info byte missing", {0x03}, 0, ReadError::ende(1, 1, 0)},
      {"u16 size cut", {0x04, 0x6A, 0x04, 0x10}, 0, ReadError::ende(3, 2, 1)},
      {"array index cut", {0x03, 0xA2, 0xC0, 0x00}, 0, ReadError::ende(4, 1, 0)},
      {"raw value cut", {0x04, 0x3A, 0x04, 1, 2, 3}, 0, ReadError::ende(3, 12, 3)},
      {"float cut", {0x02, 0x24, 0, 0}, 0, ReadError::ende(2, 4, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = parse_properties(c.data, c.start, kNames);
    // Calling error() on a result that holds a value is undefined, so the test has to stop here if
    // the parse succeeded.
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), c.error);
  }
}

// Tries each proper prefix, from no bytes up to the list without its None, so that a truncated
// list is never taken for a shorter valid one. The full length is left out because it parses.
TEST(Properties, EveryCutOfAListFails) {
  const Bytes data = testkit::encode_property_list(
      {{7, PropertyByte{1}}, {3, PropertyInt{2}}, {1, PropertyObject{300}}, {4, PropertyRaw{10, Bytes(12, 3)}, 9, 4}}, 0);
  for (std::size_t n = 0; n < data.size(); ++n) {
    const Bytes cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(parse_properties(cut, 0, kNames).has_value()) << n;
  }
}

// The first tag with the name decides, even if its type is wrong: "Base" is an Int first, so the
// Object 4 behind it is not found. Names are compared with regard to case.
TEST(Properties, ObjectValueUsesTheFirstTagOfAName) {
  const PropertyList list = parse_ok(testkit::encode_property_list(
      {{1, PropertyInt{3}}, {1, PropertyObject{4}}, {2, PropertyObject{-2}}, {5, PropertyObject{6}}, {5, PropertyObject{7}}},
      0));
  EXPECT_EQ(object_property_value(list.tags, "Base"), std::nullopt);  // first "Base" is an Int
  EXPECT_EQ(object_property_value(list.tags, "Normal"), -2);
  EXPECT_EQ(object_property_value(list.tags, "Specular"), 6);
  EXPECT_EQ(object_property_value(list.tags, "specular"), std::nullopt);
  EXPECT_EQ(object_property_value(list.tags, "Missing"), std::nullopt);
}

// The expected buffer is put together from separately encoded parts, so a change to a byte outside
// the "Base" tag shows up. The replaced tag may grow or shrink, and the bytes behind it move
// along.
TEST(Properties, SetObjectPropertyRewritesOnlyThatTag) {
  const Bytes before = testkit::encode_property_list({{3, PropertyInt{64}}}, 0);
  const Bytes after = testkit::encode_property_list({{7, PropertyByte{1}}, {6, PropertyBool{true}}}, 0);
  struct Case {
    const char* what;
    std::int64_t old_ref;
    std::uint32_t old_array_index;
    std::int64_t new_ref;
    Bytes new_tag;
  };
  // The second byte of each new tag follows the length of the reference: 0x05 for one byte, 0x15
  // for two, 0x25 for four. 100 is stored as 0x64 0x01 and so takes 0x15. The last case starts
  // with array index 5 and ends with the array flag clear.
  const std::vector<Case> cases = {
      {"same size", 3, 0, 4, {0x01, 0x05, 0x04}},
      {"grows to two bytes", 3, 0, 100, {0x01, 0x15, 0x64, 0x01}},
      {"negative", 200, 0, -5, {0x01, 0x05, 0x85}},
      {"four bytes", 1, 0, 1048576, {0x01, 0x25, 0x40, 0x80, 0x80, 0x01}},
      {"array index dropped", 3, 5, 0, {0x01, 0x05, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = {0xAA, 0xBB};  // bytes before the list stay as they are
    const Bytes body = testkit::encode_property_list({{3, PropertyInt{64}}, {1, PropertyObject{c.old_ref}, c.old_array_index},
                                                      {7, PropertyByte{1}}, {6, PropertyBool{true}}},
                                                     0);
    data.insert(data.end(), body.begin(), body.end());
    data.push_back(0xCC);  // and so do those after it
    auto changed = set_object_property(data, 2, kNames, "Base", c.new_ref);
    ASSERT_TRUE(changed.has_value()) << changed.error();
    Bytes expected = {0xAA, 0xBB};
    // The last byte of `before` is its None, which would end the list ahead of the new tag; the
    // None in `after` closes the joined list.
    expected.insert(expected.end(), before.begin(), before.end() - 1);
    expected.insert(expected.end(), c.new_tag.begin(), c.new_tag.end());
    expected.insert(expected.end(), after.begin(), after.end());
    expected.push_back(0xCC);
    EXPECT_EQ(*changed, expected);
    const PropertyList reread = parse_ok(*changed, 2);
    EXPECT_EQ(object_property_value(reread.tags, "Base"), c.new_ref);
  }
}

// References of three and five bytes are refused because only lengths 1, 2 and 4 have a size code
// of their own here. 10000 needs three bytes, and 200000000 lies above 2^27 and needs five. In the
// last case the tags take 6 + 3 + 3 = 12 bytes, so the missing None is reported at offset 12.
TEST(Properties, SetObjectPropertyRefusals) {
  const std::vector<std::string> names = {"None", "Base", "USize", "Diffuse"};
  const Bytes data = testkit::encode_property_list({{2, PropertyInt{1}}, {1, PropertyObject{3}}, {1, PropertyObject{4}}}, 0);
  // A tag whose name index resolves to a text that is not in the table ("?9").
  const Bytes unknown = testkit::encode_property_list({{9, PropertyObject{1}}}, 0);
  struct Case {
    const char* what;
    Bytes data;
    std::string name;
    std::int64_t ref;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing", data, "Diffuse", 1, "Eigenschaft Diffuse fehlt"},
      {"not an object", data, "USize", 1, "USize ist keine Objekt-Eigenschaft"},
      {"name not in table", unknown, "?9", 1, "Name ?9 nicht in der Tabelle"},
      {"three-byte reference", data, "Base", 10000, "Verweislaenge 3 passt in keine Groessenklasse"},
      {"five-byte reference", data, "Base", 200000000, "Verweislaenge 5 passt in keine Groessenklasse"},
      {"unreadable list", Bytes(data.begin(), data.end() - 1), "Base", 1,
       "Daten enden vorzeitig bei Offset 12 (brauche 1, habe 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto result = set_object_property(c.data, 0, names, c.name, c.ref);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.message);
  }
}

}  // namespace
}  // namespace bs
