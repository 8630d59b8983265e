#include "upkg/package_edit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "reader/byte_writer.h"
#include "testkit/package_builder.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::PackageBuilder;
using testkit::PackageLayout;

struct Built {
  Bytes bytes;
  Package package;
};

Built parse_built(Bytes bytes) {
  auto package = parse_package(bytes);
  EXPECT_TRUE(package.has_value()) << (package ? "" : display_package_error(package.error()));
  return {std::move(bytes), package.value_or(Package{})};
}

// Three objects with data, one without, inside one group: the layout the game's packages have.
Built three_objects(PackageLayout layout) {
  PackageBuilder b(layout);
  const auto group = b.add_export_with_class(0, "Group", {});
  b.add_export("StaticMesh", "Rifle", Bytes(40, 0x11), static_cast<std::int32_t>(group));
  b.add_export("Texture", "Skin", Bytes(25, 0x22), static_cast<std::int32_t>(group));
  b.add_export("Shader", "Shine", Bytes(7, 0x33), static_cast<std::int32_t>(group), 0x00000004);
  return parse_built(b.build());
}

Bytes data_of(const Built& p, std::size_t export_index) {
  const ExportEntry& e = p.package.exports[export_index];
  if (e.serial_size <= 0) return {};
  return Bytes(p.bytes.begin() + e.serial_offset, p.bytes.begin() + e.serial_offset + e.serial_size);
}

std::string edit_error(const std::expected<Bytes, PackageError>& result) {
  return result ? std::string("(no error)") : display_package_error(result.error());
}

class PackageEditLayouts : public ::testing::TestWithParam<PackageLayout> {};

TEST_P(PackageEditLayouts, SameLengthReplacementChangesOnlyTheData) {
  const Built in = three_objects(GetParam());
  auto out = replace_object_data(in.package, in.bytes, 2, Bytes(25, 0x99));
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  ASSERT_EQ(out->size(), in.bytes.size());
  const auto at = static_cast<std::size_t>(in.package.exports[2].serial_offset);
  Bytes expected = in.bytes;
  std::fill(expected.begin() + static_cast<std::ptrdiff_t>(at), expected.begin() + static_cast<std::ptrdiff_t>(at + 25),
            0x99);
  EXPECT_EQ(*out, expected);
}

TEST_P(PackageEditLayouts, ReplacementsOfEveryLengthReadBack) {
  const Built in = three_objects(GetParam());
  for (const std::size_t target : {1u, 2u, 3u}) {
    for (const std::size_t length : {0u, 1u, 7u, 25u, 300u, 70000u}) {
      SCOPED_TRACE(testing::Message() << "export " << target << ", " << length << " bytes");
      const Bytes new_data(length, 0xA5);
      auto out = replace_object_data(in.package, in.bytes, target, new_data);
      ASSERT_TRUE(out.has_value()) << edit_error(out);
      const Built back = parse_built(*out);
      const std::int64_t delta = static_cast<std::int64_t>(length) - in.package.exports[target].serial_size;

      EXPECT_EQ(back.package.names, in.package.names);
      EXPECT_EQ(back.package.imports, in.package.imports);
      EXPECT_EQ(back.package.import_offset, in.package.import_offset + delta);
      EXPECT_EQ(back.package.export_offset, in.package.export_offset + delta);
      EXPECT_EQ(back.package.name_offset, in.package.name_offset);
      EXPECT_EQ(back.package.scx_text, in.package.scx_text);
      ASSERT_EQ(back.package.exports.size(), in.package.exports.size());
      for (std::size_t i = 0; i < in.package.exports.size(); ++i) {
        SCOPED_TRACE(i);
        const ExportEntry& before = in.package.exports[i];
        const ExportEntry& after = back.package.exports[i];
        EXPECT_EQ(after.object_name, before.object_name);
        EXPECT_EQ(after.class_name, before.class_name);
        EXPECT_EQ(after.outer, before.outer);
        EXPECT_EQ(after.object_flags, before.object_flags);
        if (i == target) {
          EXPECT_EQ(after.serial_size, static_cast<std::int64_t>(length));
          EXPECT_EQ(after.serial_offset, length > 0 ? before.serial_offset : 0);
          EXPECT_EQ(data_of(back, i), new_data);
        } else {
          EXPECT_EQ(after.serial_size, before.serial_size);
          const bool later = before.serial_size > 0 && before.serial_offset > in.package.exports[target].serial_offset;
          EXPECT_EQ(after.serial_offset, before.serial_offset + (later ? delta : 0));
          EXPECT_EQ(data_of(back, i), data_of(in, i));
        }
      }
      // The input stays as it was.
      EXPECT_EQ(parse_built(in.bytes).package.exports, in.package.exports);
    }
  }
}

TEST_P(PackageEditLayouts, TrailingBytesAreDropped) {
  Built in = three_objects(GetParam());
  const std::size_t length = in.bytes.size();
  in.bytes.insert(in.bytes.end(), {1, 2, 3, 4, 5});
  auto out = replace_object_data(in.package, in.bytes, 1, data_of(in, 1));
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  EXPECT_EQ(*out, Bytes(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, PackageEditLayouts, ::testing::Values(PackageLayout::Plain, PackageLayout::Scx));

TEST(PackageEdit, ReplaceRefusals) {
  const Built base = three_objects(PackageLayout::Plain);
  const auto len = base.bytes.size();
  struct Case {
    const char* what;
    std::size_t target;
    std::function<void(Package&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"target without data", 0, [](Package&) {}, "Kein Unreal-Paket: Zielobjekt hat keine Daten"},
      {"negative target size", 1, [](Package& p) { p.exports[1].serial_size = -3; },
       "Kein Unreal-Paket: Zielobjekt hat keine Daten"},
      {"imports before names", 1, [](Package& p) { p.import_offset = 4; },
       fmt::format("Kein Unreal-Paket: Unerwartete Tabellenreihenfolge: Namen@{} Importe@4 Exporte@{}",
                   base.package.name_offset, base.package.export_offset)},
      {"exports before imports", 1, [](Package& p) { p.export_offset = p.import_offset; },
       fmt::format("Kein Unreal-Paket: Unerwartete Tabellenreihenfolge: Namen@{} Importe@{} Exporte@{}",
                   base.package.name_offset, base.package.import_offset, base.package.import_offset)},
      {"data past the import offset", 1, [](Package& p) { p.exports[3].serial_size += 1; },
       fmt::format("Kein Unreal-Paket: Objektdaten ({}) ragen ueber den Importoffset ({}) hinaus",
                   base.package.import_offset + 1, base.package.import_offset)},
      {"data past the end of the file", 1, [len](Package& p) { p.exports[2].serial_offset = static_cast<std::int64_t>(len); },
       fmt::format("Kein Unreal-Paket: Objektdaten ({}) ragen ueber den Importoffset ({}) hinaus",
                   len + 25, base.package.import_offset)},
      {"negative data offset", 1, [](Package& p) { p.exports[2].serial_offset = -10; },
       "Kein Unreal-Paket: Objektdaten von Skin liegen ausserhalb der Datei (Offset -10, Groesse 25)"},
      {"export table past the end", 1, [len](Package& p) { p.export_offset = static_cast<std::uint32_t>(len + 1); },
       fmt::format("Kein Unreal-Paket: Exporttabelle ({}) liegt hinter dem Dateiende ({})", len + 1, len)},
      {"export index past the table", 4, [](Package&) {}, "Kein Unreal-Paket: Export 4 fehlt (4 Exporte)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package package = base.package;
    c.spoil(package);
    EXPECT_EQ(edit_error(replace_object_data(package, base.bytes, c.target, Bytes(3, 1))), c.message);
  }
}

TEST(PackageEdit, AppendWritesNamesDataAndExports) {
  const Built in = three_objects(PackageLayout::Scx);
  const std::vector<NewObject> objects = {{"Foo", Bytes(9, 0x44)}, {"Empty", {}}, {"Bar", Bytes(300, 0x55)}};
  auto out = append_objects(in.package, in.bytes, 2, objects);
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  const Built back = parse_built(*out);

  // The first new name entry sits where the old names ended.
  const Bytes foo_entry = {0x03, 'F', 'o', 'o', 0x00, 0x10, 0x00, 0x07, 0x04};
  const auto first_data = static_cast<std::size_t>(in.package.exports[1].serial_offset);  // old names end
  ASSERT_GE(out->size(), first_data + foo_entry.size());
  EXPECT_EQ(Bytes(out->begin() + static_cast<std::ptrdiff_t>(first_data),
                  out->begin() + static_cast<std::ptrdiff_t>(first_data + foo_entry.size())),
            foo_entry);

  const std::size_t added_names = 9 + 11 + 9;
  const auto n = in.package.names.size();
  ASSERT_EQ(back.package.names.size(), n + 3);
  EXPECT_EQ(back.package.names[n], "Foo");
  EXPECT_EQ(back.package.names[n + 1], "Empty");
  EXPECT_EQ(back.package.names[n + 2], "Bar");
  EXPECT_EQ(back.package.name_offset, in.package.name_offset);
  EXPECT_EQ(back.package.imports, in.package.imports);
  EXPECT_EQ(back.package.scx_text, in.package.scx_text);
  EXPECT_EQ(back.package.import_offset, in.package.import_offset + added_names + 309);
  ASSERT_EQ(back.package.exports.size(), in.package.exports.size() + 3);
  for (std::size_t i = 0; i < in.package.exports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(data_of(back, i), data_of(in, i));
    EXPECT_EQ(back.package.exports[i].object_name, in.package.exports[i].object_name);
  }
  const ExportEntry& templ = in.package.exports[2];
  for (std::size_t k = 0; k < objects.size(); ++k) {
    SCOPED_TRACE(k);
    const ExportEntry& e = back.package.exports[in.package.exports.size() + k];
    EXPECT_EQ(e.object_name, objects[k].name);
    EXPECT_EQ(e.name_index, static_cast<std::int64_t>(n + k));
    EXPECT_EQ(e.class_index, templ.class_index);
    EXPECT_EQ(e.class_name, templ.class_name);
    EXPECT_EQ(e.super_index, 0);
    EXPECT_EQ(e.outer, templ.outer);
    EXPECT_EQ(e.object_flags, templ.object_flags);
    EXPECT_EQ(data_of(back, in.package.exports.size() + k), objects[k].data);
  }
}

TEST(PackageEdit, AppendNothingRewritesTheTables) {
  Built in = three_objects(PackageLayout::Scx);
  const Bytes original = in.bytes;
  // Bytes between the object data and the import table, and after the export table.
  const Bytes gap = {0xDE, 0xAD, 0xBE, 0xEF};
  in.bytes.insert(in.bytes.begin() + in.package.import_offset, gap.begin(), gap.end());
  put_u32(in.bytes, 36, in.package.import_offset + 4);
  put_u32(in.bytes, 28, in.package.export_offset + 4);
  in.bytes.insert(in.bytes.end(), {7, 7, 7});
  in = parse_built(in.bytes);
  auto out = append_objects(in.package, in.bytes, 0, {});
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  EXPECT_EQ(*out, original);
}

TEST(PackageEdit, AppendRefusals) {
  const Built scx = three_objects(PackageLayout::Scx);
  const Built plain = three_objects(PackageLayout::Plain);
  const auto name_offset = scx.package.name_offset;
  struct Case {
    const char* what;
    const Built* base;
    std::size_t templ;
    std::function<void(Package&, Bytes&)> spoil;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"plain package", &plain, 0, [](Package&, Bytes&) {}, "Kein Unreal-Paket: Anbau nur fuer SCX-Pakete"},
      {"template past the exports", &scx, 4, [](Package&, Bytes&) {}, "Kein Unreal-Paket: Vorbild fehlt"},
      {"tables out of order", &scx, 0, [](Package& p, Bytes&) { p.import_offset = p.export_offset + 1; },
       fmt::format("Kein Unreal-Paket: Unerwartete Tabellenreihenfolge: Namen@{} Importe@{} Exporte@{}", name_offset,
                   scx.package.export_offset + 1, scx.package.export_offset)},
      {"bytes end before the names", &scx, 0,
       [](Package& p, Bytes& b) {
         p.name_offset = static_cast<std::uint32_t>(b.size() + 1);
         p.import_offset = p.name_offset + 1;
         p.export_offset = p.name_offset + 2;
       },
       fmt::format("Kein Unreal-Paket: Daten enden vorzeitig bei Offset {} (brauche 0, habe {})", scx.bytes.size() + 1,
                   scx.bytes.size())},
      {"name entry cut off", &scx, 0, [name_offset](Package&, Bytes& b) { b.resize(name_offset + 3); },
       fmt::format("Kein Unreal-Paket: Daten enden vorzeitig bei Offset {} (brauche {}, habe 2)", name_offset + 1,
                   scx.package.names[0].size() + 5)},
      {"name length missing", &scx, 0, [name_offset](Package&, Bytes& b) { b.resize(name_offset); },
       fmt::format("Kein Unreal-Paket: Daten enden vorzeitig bei Offset {} (brauche 1, habe 0)", name_offset)},
      {"data past the import offset", &scx, 0, [](Package& p, Bytes&) { p.exports[3].serial_size += 2; },
       fmt::format("Kein Unreal-Paket: Objektdaten ({}) ragen ueber den Importoffset ({}) hinaus",
                   scx.package.import_offset + 2, scx.package.import_offset)},
      {"data before the names end", &scx, 0, [](Package& p, Bytes&) {
         for (ExportEntry& e : p.exports) e.serial_offset = e.serial_size > 0 ? 50 : 0;
       },
       fmt::format("Kein Unreal-Paket: Objektdaten ({}) enden vor dem Ende der Namen ({})", 50 + 40,
                   scx.package.exports[1].serial_offset)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Package package = c.base->package;
    Bytes bytes = c.base->bytes;
    c.spoil(package, bytes);
    const std::vector<NewObject> one = {{"Foo", {1}}};
    EXPECT_EQ(edit_error(append_objects(package, bytes, c.templ, one)), c.message);
  }
}

}  // namespace
}  // namespace bs
