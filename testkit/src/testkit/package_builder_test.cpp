/*
 * Builds packages with PackageBuilder and reads them back with parse_package, so writer and reader
 * are checked against each other. The first test runs the same content through both layouts and
 * compares header, table order, imports and exports; the second checks name sharing and the name
 * form of versions below 64.
 */
#include "testkit/package_builder.h"

#include <gtest/gtest.h>

#include "upkg/object_index.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// The range must lie inside the package; the serial offset counts from the package's first byte.
Bytes serial_data(const Bytes& package, const ExportEntry& e) {
  return Bytes(package.begin() + e.serial_offset, package.begin() + e.serial_offset + e.serial_size);
}

TEST(PackageBuilder, RoundTripsThroughThePackageReaderInBothLayouts) {
  for (PackageLayout layout : {PackageLayout::Plain, PackageLayout::Scx}) {
    SCOPED_TRACE(layout == PackageLayout::Scx ? "scx" : "plain");
    PackageBuilder b(layout, 129, 7);
    b.set_package_flags(0x00040001);
    // Set for both layouts, but build() writes it only for SCX, so the plain package must read
    // back without a text.
    b.set_scx_text("SCCT package");
    const std::int64_t mesh = b.add_export("StaticMesh", "Gewehr_Lauf", Bytes{1, 2, 3, 4});
    const std::int64_t empty = b.add_export("Material", "Leer", {}, static_cast<std::int32_t>(mesh));
    // Class index 0 marks a class of the package's own, which the reader reports with the class
    // name "Class".
    const std::int64_t own_class = b.add_export_with_class(0, "EigeneKlasse", Bytes(70, 9));
    b.add_export_with_class(own_class, "Instanz", Bytes{5}, 0, 0x4, mesh);
    const Bytes bytes = b.build();

    const Package p = parse_package(bytes).value();
    EXPECT_EQ(p.is_scx, layout == PackageLayout::Scx);
    EXPECT_EQ(p.version, 129);
    EXPECT_EQ(p.licensee, 7);
    EXPECT_EQ(p.package_flags, 0x00040001u);
    EXPECT_EQ(p.scx_text, layout == PackageLayout::Scx ? std::optional<std::string>("SCCT package") : std::nullopt);
    // Header, names, object data, imports, exports: the order the editors rely on.
    EXPECT_LT(p.name_offset, p.import_offset);
    EXPECT_LT(p.import_offset, p.export_offset);
    // The builder puts the imports directly after the data, so the two positions may be equal.
    EXPECT_LE(serial_data_end(p.exports).value(), p.import_offset);

    ASSERT_EQ(p.imports.size(), 3u);
    // Both engine classes share the one package import, hence outer -1 twice and three imports
    // rather than four.
    EXPECT_EQ(p.imports[0], (ImportEntry{"Core", "Package", "Engine", 0}));
    EXPECT_EQ(p.imports[1], (ImportEntry{"Core", "Class", "StaticMesh", -1}));
    EXPECT_EQ(p.imports[2], (ImportEntry{"Core", "Class", "Material", -1}));

    ASSERT_EQ(p.exports.size(), 4u);
    EXPECT_EQ(p.exports[0].class_name, "StaticMesh");
    EXPECT_EQ(p.exports[0].object_name, "Gewehr_Lauf");
    EXPECT_EQ(serial_data(bytes, p.exports[0]), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(p.exports[1].class_name, "Material");
    EXPECT_EQ(p.exports[1].serial_size, 0);
    EXPECT_EQ(p.exports[1].outer, mesh);
    EXPECT_EQ(p.exports[2].class_name, "Class");
    EXPECT_EQ(serial_data(bytes, p.exports[2]), Bytes(70, 9));
    EXPECT_EQ(p.exports[3].class_name, "EigeneKlasse");
    EXPECT_EQ(p.exports[3].super_index, mesh);
    EXPECT_EQ(p.exports[3].object_flags, 0x4u);
    // own_class is object index 3, the third export, which decodes to the zero-based index 2.
    EXPECT_EQ(decode_object_index(p.exports[3].class_index).index, 2u);
    EXPECT_EQ(empty, 2);
  }
}

TEST(PackageBuilder, NamesAreSharedAndOldVersionsUseTerminatedNames) {
  PackageBuilder b(PackageLayout::Plain, 61);
  EXPECT_EQ(b.add_name("None"), 0);
  EXPECT_EQ(b.add_name("Tex"), 1);
  EXPECT_EQ(b.add_name("None"), 0);
  b.add_export("Texture", "Tex", Bytes{0xAA});
  const Package p = parse_package(b.build()).value();
  // "None" and "Tex" were added by hand. The package import then adds "Core", "Package" and
  // "Engine", and the class import reuses "Core" and adds "Class" and "Texture". The export's own
  // name finds "Tex" again.
  EXPECT_EQ(p.names, (std::vector<std::string>{"None", "Tex", "Core", "Package", "Engine", "Class", "Texture"}));
  EXPECT_EQ(p.exports.at(0).object_name, "Tex");
}

}  // namespace
}  // namespace bs::testkit
