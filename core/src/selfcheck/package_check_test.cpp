/*
 * Builds packages and mesh records in memory, runs the checks on them and compares the findings
 * with exact German texts, severities and order. The package tests assemble bytes with the testkit
 * and, where a fault is wanted, alter the header or the export table; the mesh tests mostly change
 * a StaticMeshRecord directly. Package findings start with a version note and end with the mesh
 * count, with the problems in between, so several tests pick findings by position.
 */
#include "selfcheck/package_check.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "reader/byte_writer.h"
#include "testkit/mesh_package.h"
#include "testkit/package_builder.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;

constexpr auto E = CheckSeverity::Error;
constexpr auto W = CheckSeverity::Warning;
constexpr auto N = CheckSeverity::Note;

// Takes the kit mesh through the real reader. The error text is evaluated only when the
// expectation fails, since only then is there an error to describe; the test then goes on with an
// empty record.
StaticMeshRecord read_kit(const testkit::KitStaticMesh& kit) {
  auto mesh = read_static_mesh(testkit::static_mesh_body(kit, 0), testkit::kit_body_names());
  EXPECT_TRUE(mesh) << debug_mesh_error(mesh.error());
  return mesh ? *mesh : StaticMeshRecord{};
}

// Writes the export table anew at its place, with one export's serial size and offset changed.
Bytes with_export_range(const Bytes& bytes, std::size_t index, std::int64_t size, std::int64_t offset) {
  auto package = parse_package(bytes);
  EXPECT_TRUE(package);
  // The result ends with the export table, so bytes behind it in the input are dropped. The table
  // is rewritten whole because compact indexes vary in length: a larger size or offset can shift
  // the entries that follow.
  Bytes out(bytes.begin(), bytes.begin() + package->export_offset);
  for (std::size_t i = 0; i < package->exports.size(); ++i) {
    const ExportEntry& e = package->exports[i];
    write_compact_index(e.class_index, out);
    write_compact_index(e.super_index, out);
    append_u32(out, static_cast<std::uint32_t>(e.outer));
    write_compact_index(e.name_index, out);
    append_u32(out, e.object_flags);
    const std::int64_t s = i == index ? size : e.serial_size;
    write_compact_index(s, out);
    // An export of size 0 has no offset field, so this depends on the size just written, not on
    // the entry's old one.
    if (s > 0) write_compact_index(i == index ? offset : e.serial_offset, out);
  }
  return out;
}

TEST(PackageCheck, BytesThatAreNoPackageGiveOneError) {
  // Zero bytes read as signature 0x00000000. The check ends there, with neither version note nor
  // mesh count.
  const auto findings = check_package_structure(Bytes(16, 0), "Ingredients_Obj.usx");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0],
            (CheckFinding{"Ingredients_Obj.usx: Kein Unreal-Paket: Signatur 0x00000000, erwartet 0x9E2A83C1", E}));
  EXPECT_EQ(count_findings(findings), (FindingCounts{1, 0}));
}

TEST(PackageCheck, ASoundPackageGivesOnlyNotes) {
  const Bytes plain = testkit::package_with_objects({testkit::data_object("Texture", "Skin", Bytes(12, 1))});
  auto findings = check_package_structure(plain, "P");
  EXPECT_EQ(findings, (std::vector<CheckFinding>{{"P: Version 129/0, 7 Namen, 1 Objekte", N},
                                                 {"0 StaticMeshes geprueft", N}}));
  EXPECT_EQ(count_findings(findings), (FindingCounts{0, 0}));

  const Bytes meshes = testkit::package_with_objects(
      {testkit::mesh_object("Rifle", testkit::kit_square_mesh()),
       testkit::mesh_object("Pistol", testkit::kit_sectioned_mesh(3, 2, 4)),
       testkit::data_object("staticmesh", "Lower", Bytes(3, 0)), testkit::data_object("StaticMesh", "Empty", {})},
      testkit::PackageLayout::Scx);
  findings = check_package_structure(meshes, "Ingredients_Obj.usx");
  // Four objects went in, but the lower-case class name and the StaticMesh without data add
  // neither a finding nor to the count of 2.
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_TRUE(findings[0].message.starts_with("Ingredients_Obj.usx: Version 129/0, ")) << findings[0].message;
  EXPECT_EQ(findings[1], (CheckFinding{"2 StaticMeshes geprueft", N}));
}

TEST(PackageCheck, ReportsMeshesThatDoNotReadOrDoNotWriteBack) {
  testkit::KitStaticMesh invalid_box = testkit::kit_square_mesh();
  invalid_box.box_valid = 2;
  testkit::KitStaticMesh zero_box = testkit::kit_square_mesh();
  zero_box.box_valid = 0;  // reads, but is written back with 1
  const Bytes package = testkit::package_with_objects({testkit::mesh_object("Broken", invalid_box),
                                                       testkit::mesh_object("Loose", zero_box),
                                                       testkit::mesh_object("Good", testkit::kit_square_mesh())});
  const auto findings = check_package_structure(package, "P");
  // Findings follow the order of the exports. Broken cannot be read and is left out of the count;
  // Loose is counted despite its warning.
  EXPECT_EQ(findings, (std::vector<CheckFinding>{{"P: Version 129/0, 9 Namen, 3 Objekte", N},
                                                 {"Broken: Formatabweichung: Box-IsValid = 2", E},
                                                 {"Loose: laesst sich nicht bytegleich zurueckschreiben", W},
                                                 {"2 StaticMeshes geprueft", N}}));
  EXPECT_EQ(count_findings(findings), (FindingCounts{1, 1}));
}

TEST(PackageCheck, ReportsTableOrderDataPastTheImportsAndDataOutsideTheFile) {
  const Bytes package = testkit::package_with_objects(
      {testkit::mesh_object("Rifle", testkit::kit_square_mesh()), testkit::data_object("Texture", "Skin", Bytes(8, 0))});
  auto parsed = parse_package(package);
  ASSERT_TRUE(parsed);

  // The rifle's data said to run far past the end of the file.
  const Bytes outside = with_export_range(package, 0, 100'000, parsed->exports[0].serial_offset);
  // One wrong size gives two errors, because offset + 100000 lies behind both the start of the
  // import table and the end of the file. The rifle is then not counted as checked.
  auto findings = check_package_structure(outside, "P");
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[1], (CheckFinding{fmt::format("Objektdaten enden bei {}, Importtabelle beginnt aber schon bei {}",
                                                   parsed->exports[0].serial_offset + 100'000, parsed->import_offset),
                                       E}));
  EXPECT_EQ(findings[2], (CheckFinding{"Rifle: Objektdaten liegen ausserhalb der Datei", E}));
  EXPECT_EQ(findings[3], (CheckFinding{"0 StaticMeshes geprueft", N}));

  // A copy of the name table behind the export table, and the header pointing at it.
  Bytes names_last = package;
  // Copying everything from the name table on keeps the names readable at their new place, while
  // the import and export offsets still point at the old tables in front of it.
  names_last.insert(names_last.end(), package.begin() + parsed->name_offset, package.end());
  put_u32(names_last, 16, static_cast<std::uint32_t>(package.size()));  // plain layout: name offset at 16
  findings = check_package_structure(names_last, "P");
  ASSERT_GE(findings.size(), 2u);
  EXPECT_EQ(findings[1], (CheckFinding{"Tabellenreihenfolge weicht ab (erwartet: Namen, Importe, Exporte)", E}));
}

TEST(PackageCheck, EmptyTablesAreInOrderWhereverTheyStand) {
  // Empty tables start where the next one does, as the engine writes them: equal offsets.
  testkit::PackageBuilder names_only;
  names_only.add_name("None");
  struct Case {
    const char* label;
    Bytes bytes;
    const char* version_note;
  };
  const Case cases[] = {
      {"empty", testkit::PackageBuilder().build(), "P: Version 129/0, 0 Namen, 0 Objekte"},
      {"empty scx", testkit::PackageBuilder(testkit::PackageLayout::Scx).build(), "P: Version 129/0, 0 Namen, 0 Objekte"},
      {"names only", names_only.build(), "P: Version 129/0, 1 Namen, 0 Objekte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(check_package_structure(c.bytes, "P"),
              (std::vector<CheckFinding>{{c.version_note, N}, {"0 StaticMeshes geprueft", N}}));
  }

  // Empty import and export tables that point anywhere, even in front of the names.
  Bytes pointing_back = names_only.build();
  // The table counts stay 0. The offsets put exports (0) before imports (1) and both before the
  // names, yet tables without entries do not count as out of order.
  put_u32(pointing_back, 24, 0);  // export offset
  put_u32(pointing_back, 32, 1);  // import offset
  EXPECT_EQ(count_findings(check_package_structure(pointing_back, "P")), (FindingCounts{0, 0}));
}

TEST(PackageCheck, ChecksIndicesWireframeAndTheSectionRecord) {
  StaticMeshRecord mesh = read_kit(testkit::kit_square_mesh());
  EXPECT_TRUE(check_static_mesh(mesh, "M").empty());

  StaticMeshRecord bad = mesh;
  // Index 4 is one past the last of four vertices, and 7 indices are two triangles with one left
  // over. The section record still fits those two triangles, so no section finding is expected.
  bad.indices = {0, 1, 4, 0, 1, 2, 3};
  bad.wireframe = {0, 9};
  const auto findings = check_static_mesh(bad, "M");
  EXPECT_EQ(findings, (std::vector<CheckFinding>{{"M: Index 4 bei nur 4 Vertices", E},
                                                 {"M: 7 Indizes sind nicht durch 3 teilbar", E},
                                                 {"M: Drahtgitter verweist auf Vertex 9, es gibt nur 4", E}}));

  StaticMeshRecord stale = mesh;
  // The new vertex repeats the first and so stays within the bounds. Only the section record is
  // out of date: five vertices make the highest index 4, and nine indices make 3 triangles.
  stale.vertices.push_back(stale.vertices[0]);
  stale.indices.insert(stale.indices.end(), {0, 1, 4});
  EXPECT_EQ(check_static_mesh(stale, "M"),
            (std::vector<CheckFinding>{{"M: Section meldet maxVertex 3 statt 4", E},
                                       {"M: Section meldet 2 bzw. 2 Dreiecke statt 3", E}}));

  StaticMeshRecord empty;
  // All three indices are out of range, but they share one finding.
  empty.indices = {0, 0, 0};
  EXPECT_EQ(check_static_mesh(empty, "M"), (std::vector<CheckFinding>{{"M: Index 0 bei nur 0 Vertices", E}}));
}

TEST(PackageCheck, ChecksBoundsAndSphere) {
  StaticMeshRecord mesh;
  mesh.vertices.resize(2);
  mesh.vertices[1].x = 2;
  mesh.vertices[1].y = 2;
  mesh.vertices[1].z = 1;
  // Half the diagonal of this box is sqrt(1 + 1 + 0.25) = 1.5, measured from its centre (1, 1,
  // 0.5).
  mesh.box_min = {0, 0, 0};
  mesh.box_max = {2, 2, 1};
  mesh.sphere = {1, 1, 0.5f, 1.5f};  // r = 1.5015: within 1 %
  EXPECT_TRUE(check_static_mesh(mesh, "M").empty());

  // About 3.4 % below 1.5015, so past the tolerance.
  mesh.sphere[3] = 1.45f;
  EXPECT_EQ(check_static_mesh(mesh, "M"),
            (std::vector<CheckFinding>{
                {"M: Kugelradius 1.450 statt 1.502 \u2014 zu klein laesst das Objekt im Spiel verschwinden", W}}));

  mesh.sphere[3] = 1.5f;
  mesh.vertices[0].x = 2.0005f;  // inside the slack
  EXPECT_TRUE(check_static_mesh(mesh, "M").empty());
  mesh.vertices[0].x = 2.002f;
  // One vertex is now 0.002 beyond the box in x, the other 0.5 below it in z; one finding counts
  // both. The second is sqrt(3), about 1.73, from the sphere's centre, yet no radius warning is
  // expected.
  mesh.vertices[1].z = -0.5f;
  EXPECT_EQ(check_static_mesh(mesh, "M"),
            (std::vector<CheckFinding>{{"M: 2 Vertices liegen ausserhalb der Bounding Box", E}}));
}

}  // namespace
}  // namespace bs
