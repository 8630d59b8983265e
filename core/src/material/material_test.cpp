/*
 * Checks path resolution and texture slots, first on packages assembled by hand and then on one
 * built, edited and parsed again. The path tests fill only the import and export tables, because
 * resolving a path reads no object data. The slot tests share a fixture in which export 0 is a
 * material whose encoded property list lies behind some filler bytes. In the cases, object
 * references count from 1 while the expected slots count from 0, so reference 5 is expected as
 * slot 4.
 */
#include "material/material.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "props/properties.h"
#include "testkit/package_builder.h"
#include "testkit/properties.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::PropertySpec;

// Leaves the serial offset and size untouched, so an export that needs data must have both set
// afterwards, as the material fixture does.
ExportEntry make_export(std::string name, std::string class_name, std::int32_t outer) {
  ExportEntry e;
  e.object_name = std::move(name);
  e.class_name = std::move(class_name);
  e.outer = outer;
  return e;
}

ImportEntry make_import(std::string name, std::string class_name, std::int32_t outer) {
  return {"Core", class_name, std::move(name), outer};
}

TEST(ObjectPath, FollowsTheOuterChain) {
  Package p;
  p.imports = {make_import("Engine", "Package", 0), make_import("Textures", "Package", -1)};
  p.exports = {
      make_export("Lonely", "Texture", 0),
      make_export("Group", "Package", -1),       // inside the imported package Engine
      make_export("Skin", "Texture", 2),         // inside Group
      make_export("Deep", "Material", -2),       // import chain Textures -> Engine
  };
  struct Case {
    const char* what;
    std::int64_t index;
    std::optional<ObjectPath> expected;
  };
  // Index 3 shows the full walk: Skin has outer 2, which is Group, whose outer -1 is the import
  // Engine. The names arrive as Group, Engine and are reversed, so Engine becomes the package.
  // Index 5 is one past four exports and -3 is one past two imports.
  const std::vector<Case> cases = {
      {"no outer", 1, ObjectPath{"", {}, "Lonely", "Texture"}},
      {"object in a group", 3, ObjectPath{"Engine", {"Group"}, "Skin", "Texture"}},
      {"outer chain through imports", 4, ObjectPath{"Engine", {"Textures"}, "Deep", "Material"}},
      {"an import itself", -2, ObjectPath{"Engine", {}, "Textures", "Package"}},
      {"none", 0, std::nullopt},
      {"export past the table", 5, std::nullopt},
      {"import past the table", -3, std::nullopt},
      {"most negative index", std::numeric_limits<std::int64_t>::min(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolve_object_path(p, c.index), c.expected);
  }
}

TEST(ObjectPath, OuterOutsideItsTableGivesNothing) {
  Package p;
  p.imports = {make_import("Engine", "Package", 0)};
  p.exports = {make_export("Group", "Package", -7), make_export("Skin", "Texture", 1)};
  // Skin's outer 1 is Group, but Group's outer -7 means import 6 in a table of one. The names
  // already gathered are dropped.
  EXPECT_EQ(resolve_object_path(p, 2), std::nullopt);  // not a partial path
  p.exports[0].outer = 9;
  // The same failure on the export side: 9 means export 8, and there are only two.
  EXPECT_EQ(resolve_object_path(p, 2), std::nullopt);
}

TEST(ObjectPath, LongChainsKeepTheEightNearestOuters) {
  Package p;
  // Export k (1-based) has export k + 1 as its outer; export 11 has none: a chain of ten outers.
  for (int k = 1; k <= 11; ++k) p.exports.push_back(make_export(fmt::format("O{}", k), "Package", k < 11 ? k + 1 : 0));
  // O1 has the outers O2 to O11. The walk stops after eight, at O9, which then takes the package
  // place although it has an outer of its own.
  const std::optional<ObjectPath> path = resolve_object_path(p, 1);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->object_name, "O1");
  EXPECT_EQ(path->package, "O9");
  EXPECT_EQ(path->groups, (std::vector<std::string>{"O8", "O7", "O6", "O5", "O4", "O3", "O2"}));

  // A loop ends at the limit as well.
  p.exports[10].outer = 1;
  const std::optional<ObjectPath> looped = resolve_object_path(p, 11);
  ASSERT_TRUE(looped.has_value());
  // From O11 the walk goes through O1 to O8. O8 becomes the package, which leaves the seven groups
  // O7 to O1.
  EXPECT_EQ(looped->groups.size(), 7u);
}

// A package in memory whose export 0 is a material with the given properties; exports 1..9 are
// textures, so references up to 10 point at exports of the package.
struct MaterialFixture {
  Package package;
  Bytes bytes;
};

// The position in this list is the name number used in the property cases: 1 is Base, 5 is Normal,
// 7 is Specular. Reordering the list would silently change what each case tests; entry 0 is the
// number handed to the encoder as the list's end name.
const std::vector<std::string> kNames = {"None", "Base", "Diffuse", "Glow", "Texture", "Normal", "SpecularMask", "Specular"};

MaterialFixture material_with(const std::vector<PropertySpec>& props) {
  MaterialFixture f;
  f.package.names = kNames;
  f.bytes = Bytes(40, 0xEE);  // stands in for the header
  const Bytes list = testkit::encode_property_list(props, 0);
  ExportEntry material = make_export("Mat", "Shader", 0);
  // The offset is taken before the list is appended, so it is 40. A reader that ignored the offset
  // would meet filler bytes instead of properties.
  material.serial_offset = static_cast<std::int64_t>(f.bytes.size());
  // The range ends exactly at the last byte of the buffer. The case that removes one byte depends
  // on this.
  material.serial_size = static_cast<std::int64_t>(list.size());
  f.bytes.insert(f.bytes.end(), list.begin(), list.end());
  f.package.exports.push_back(material);
  for (int k = 0; k < 9; ++k) f.package.exports.push_back(make_export(fmt::format("T{}", k), "Texture", 0));
  return f;
}

TEST(MaterialSlots, PicksTheFirstQualifyingName) {
  struct Case {
    const char* what;
    std::vector<PropertySpec> props;
    MaterialTextureSlots expected;
  };
  // The order of names decides, not the order of tags: Texture 3 stands before Glow 7 in the list,
  // yet Glow wins and gives slot 6. Only the first tag of a name counts, so a null first Base
  // hides the second one. With ten exports, reference 11 fails and reference 10 gives slot 9.
  const std::vector<Case> cases = {
      {"Base null, Diffuse 5", {{1, PropertyObject{0}}, {2, PropertyObject{5}}}, {4, {}, {}}},
      {"Diffuse import, Texture 2", {{2, PropertyObject{-3}}, {4, PropertyObject{2}}}, {1, {}, {}}},
      {"Glow before Texture", {{4, PropertyObject{3}}, {3, PropertyObject{7}}}, {6, {}, {}}},
      {"first Normal is an Int", {{5, PropertyInt{4}}, {5, PropertyObject{4}}}, {}},
      {"Specular 3 and SpecularMask 7", {{7, PropertyObject{3}}, {6, PropertyObject{7}}}, {{}, {}, 6}},
      {"all three", {{1, PropertyObject{1}}, {5, PropertyObject{2}}, {7, PropertyObject{3}}}, {0, 1, 2}},
      {"first Base is null, second not looked at", {{1, PropertyObject{0}}, {1, PropertyObject{4}}}, {}},
      {"reference past the export table", {{1, PropertyObject{11}}, {4, PropertyObject{10}}}, {9, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MaterialFixture f = material_with(c.props);
    EXPECT_EQ(material_texture_slots(f.package, f.bytes, 0), c.expected);
  }
}

TEST(MaterialSlots, BadExportsGiveEmptySlots) {
  const MaterialFixture good = material_with({{1, PropertyObject{2}}});
  // Proves that the unspoiled fixture yields a texture. Otherwise the cases below could pass for a
  // reason unrelated to their one change.
  ASSERT_EQ(material_texture_slots(good.package, good.bytes, 0).diffuse, 1u);
  struct Case {
    const char* what;
    std::function<void(MaterialFixture&)> spoil;
    std::size_t index = 0;
  };
  // Index 10 is the first one past the ten exports. The other cases keep index 0 and damage either
  // the material's range or the bytes under it.
  const std::vector<Case> cases = {
      {"index past the exports", [](MaterialFixture&) {}, 10},
      {"serial size 0", [](MaterialFixture& f) { f.package.exports[0].serial_size = 0; }},
      {"negative offset", [](MaterialFixture& f) { f.package.exports[0].serial_offset = -1; }},
      {"negative size", [](MaterialFixture& f) { f.package.exports[0].serial_size = -4; }},
      {"data past the end", [](MaterialFixture& f) { f.bytes.pop_back(); }},
      {"huge offset", [](MaterialFixture& f) { f.package.exports[0].serial_offset = std::int64_t{1} << 40; }},
      {"unreadable list", [](MaterialFixture& f) { f.bytes.back() = 0x01, f.bytes.push_back(0x01); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils its own copy, so damage does not carry over to the next one.
    MaterialFixture f = good;
    c.spoil(f);
    EXPECT_EQ(material_texture_slots(f.package, f.bytes, c.index), MaterialTextureSlots{});
  }
}

// The road of Sam's gear: append new textures to an SCX package, point the material's slots at
// them, put the material's new data in place, and read everything back through the reader.
TEST(MaterialSlots, AppendSetAndReplaceRoundTrip) {
  testkit::PackageBuilder b(testkit::PackageLayout::Scx);
  const std::int64_t none = b.add_name("None");
  const std::int64_t diffuse_name = b.add_name("Diffuse");
  const std::int64_t normal_name = b.add_name("Normal");
  const auto group = b.add_export_with_class(0, "Suit", {});
  const auto old_skin = b.add_export("Texture", "OldSkin", Bytes(30, 0x10), static_cast<std::int32_t>(group));
  // Normal starts as a null reference, so its slot is empty in the first check and filled only by
  // the later edit.
  const Bytes props = testkit::encode_property_list(
      {{diffuse_name, PropertyObject{old_skin}}, {normal_name, PropertyObject{0}}}, none);
  Bytes material_data = props;
  material_data.insert(material_data.end(), {0xF0, 0xF1, 0xF2});  // the material's own data after its properties
  const auto material = b.add_export("Shader", "SuitShader", material_data, static_cast<std::int32_t>(group));
  const Bytes bytes = b.build();
  auto package = parse_package(bytes);
  ASSERT_TRUE(package.has_value());
  // The builder returns references counted from 1, while the export table counts from 0.
  const auto material_index = static_cast<std::size_t>(material - 1);
  EXPECT_EQ(material_texture_slots(*package, bytes, material_index),
            (MaterialTextureSlots{static_cast<std::size_t>(old_skin - 1), {}, {}}));

  const std::vector<NewObject> textures = {{"NewSkin", Bytes(64, 0x20)}, {"NewNormal", Bytes(64, 0x30)}};
  auto appended = append_objects(*package, bytes, static_cast<std::size_t>(old_skin - 1), textures);
  ASSERT_TRUE(appended.has_value()) << display_package_error(appended.error());
  auto grown = parse_package(*appended);
  ASSERT_TRUE(grown.has_value());
  // The two new objects are the last exports, in the order they were passed in. The material keeps
  // its index, which is why material_index is used again below.
  const std::size_t new_skin = grown->exports.size() - 2;
  const std::size_t new_normal = grown->exports.size() - 1;
  // OldSkin's index was handed to the append call, and the new texture shows the same class and
  // the same outer, Suit.
  EXPECT_EQ(resolve_object_path(*grown, static_cast<std::int64_t>(new_skin) + 1),
            (ObjectPath{"Suit", {}, "NewSkin", "Texture"}));

  const ExportEntry& m = grown->exports[material_index];
  // The offset and size come from the reparsed package, because they must describe the appended
  // bytes and not the original ones.
  const auto data = std::span<const std::uint8_t>(*appended).subspan(static_cast<std::size_t>(m.serial_offset),
                                                                     static_cast<std::size_t>(m.serial_size));
  auto changed = set_object_property(data, 0, grown->names, "Diffuse", static_cast<std::int64_t>(new_skin) + 1);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The second edit starts from the result of the first. Starting from data again would lose the
  // new Diffuse reference.
  changed = set_object_property(*changed, 0, grown->names, "Normal", static_cast<std::int64_t>(new_normal) + 1);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // The three bytes behind the property list must come through both edits unchanged.
  EXPECT_EQ(Bytes(changed->end() - 3, changed->end()), (Bytes{0xF0, 0xF1, 0xF2}));

  auto replaced = replace_object_data(*grown, *appended, material_index, *changed);
  ASSERT_TRUE(replaced.has_value()) << display_package_error(replaced.error());
  // Replacing the data yields a new byte buffer, so the table is parsed again before slots and
  // offsets are read from it.
  auto final_package = parse_package(*replaced);
  ASSERT_TRUE(final_package.has_value());
  EXPECT_EQ(material_texture_slots(*final_package, *replaced, material_index),
            (MaterialTextureSlots{new_skin, new_normal, {}}));
  // The textures' data survived both edits.
  const ExportEntry& skin = final_package->exports[new_skin];
  EXPECT_EQ(Bytes(replaced->begin() + skin.serial_offset, replaced->begin() + skin.serial_offset + skin.serial_size),
            Bytes(64, 0x20));
}

}  // namespace
}  // namespace bs
