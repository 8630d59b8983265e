/*
 * Runs the package rebuild and the geometry comparison on small packages built in memory and
 * checks the resulting bytes, report lines and error texts. A test makes a package, queues
 * builders by export name, hands the queue over by move and then parses the result again to see
 * what became of offsets, skip marks and vertices. The helpers at the top edit a mesh, find an
 * export, cut out its bytes or falsify its place in the export table. Several tests address
 * exports by number, so the order of objects in the standard package matters.
 */
#include "waffen/mesh_package_rebuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <memory>

#include "rest/restblock.h"
#include "staticmesh/gentle_rebuild.h"
#include "testkit/mesh_edit.h"
#include "testkit/mesh_package.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"
#include "upkg/table_writer.h"

namespace bs {
namespace {

using testkit::Bytes;

using BuildResult = std::expected<void, std::string>;

// Takes the mesh by value, so the caller's mesh keeps its own payload; a length of 0 gives an
// empty one.
testkit::KitStaticMesh with_payload(testkit::KitStaticMesh mesh, std::size_t length) {
  mesh.rest.payload.assign(length, 0x5A);
  return mesh;
}

// Five meshes with right jump marks, two of them called "Twin", and a texture between them; the
// import of a material comes first.
Bytes weapon_package(testkit::KitStaticMesh first = testkit::kit_square_mesh()) {
  // Export numbers follow this order: Frame 0, Skin 1, first Twin 2, Sight 3, second Twin 4,
  // Barrel 5. Tests below use 0, 2, 3 and 4 directly, so a new object belongs at the end, and the
  // mesh count of 5 in the expected texts has to follow it.
  return testkit::package_with_objects(
      {testkit::mesh_object("Frame", std::move(first)),
       testkit::data_object("Texture", "Skin", Bytes(40, 0xFF)),
       testkit::mesh_object("Twin", testkit::kit_square_mesh()),
       testkit::mesh_object("Sight", with_payload(testkit::kit_sectioned_mesh(2, 3, 5), 300)),
       testkit::mesh_object("Twin", testkit::kit_sectioned_mesh(1, 2, 4)),
       testkit::mesh_object("Barrel", with_payload(testkit::kit_square_mesh(), 20))},
      testkit::PackageLayout::Scx, {{"Engine", "Shader", "Metal"}});
}

// The third member stays empty, so such an entry has no first step; the one test that needs one
// sets `first` afterwards.
PartBuilder entry(std::string part, PartBuild build) { return PartBuilder{std::move(part), std::move(build), {}}; }

// Appends `count` copies of vertex 0 and one triangle over the first new ones.
PartBuild grow_by(std::size_t count) {
  // `count` must be at least 2, because the new triangle uses the first two copies: with 4
  // vertices and a count of 2 it is {0, 4, 5}, and with a count of 1 the index 5 would point past
  // the list.
  return [count](StaticMeshRecord& mesh) -> BuildResult {
    // The lists are copied and the longer ones handed over, so the mesh itself changes through
    // apply_gentle_rebuild and not here.
    auto vertices = mesh.vertices;
    auto indices = mesh.indices;
    const auto first = static_cast<std::uint16_t>(vertices.size());
    for (std::size_t i = 0; i < count; ++i) vertices.push_back(mesh.vertices[0]);
    indices.insert(indices.end(), {0, first, static_cast<std::uint16_t>(first + 1)});
    if (auto ok = apply_gentle_rebuild(mesh, std::move(vertices), std::move(indices)); !ok) {
      return std::unexpected(debug_mesh_error(ok.error()));
    }
    return {};
  };
}

// The text is captured by value, since the builder runs long after this call has returned. Where
// the text is "never", it would appear in the error if the builder were called before the expected
// fault is found.
PartBuild fails_with(std::string text) {
  return [text](StaticMeshRecord&) -> BuildResult { return std::unexpected(text); };
}

// With a name that occurs twice the first export wins, so "Twin" gives export 2. A missing name
// fails the test but still returns an empty entry, so the caller runs on.
ExportEntry export_named(const Bytes& package, std::string_view name) {
  auto parsed = parse_package(package);
  EXPECT_TRUE(parsed);
  for (const ExportEntry& e : parsed->exports)
    if (e.object_name == name) return e;
  ADD_FAILURE() << name << " not found";
  return {};
}

// The range is not compared with the package size; the entry must come from the same package and
// lie inside it.
Bytes data_of(const Bytes& package, const ExportEntry& entry) {
  return Bytes(package.begin() + entry.serial_offset, package.begin() + entry.serial_offset + entry.serial_size);
}

// The payload behind each static mesh's skip mark, read at the mesh's place; empty for a mesh
// whose mark does not read there.
std::vector<std::vector<std::uint8_t>> payloads_at_place(const Bytes& package) {
  // One element per static mesh in export order, so the lists of two packages can be compared
  // place by place; the texture is skipped and leaves no gap.
  std::vector<std::vector<std::uint8_t>> payloads;
  const Package parsed = parse_package(package).value();
  for (const ExportEntry& e : parsed.exports) {
    if (e.class_name != "StaticMesh") continue;
    auto mesh = read_static_mesh(data_of(package, e), testkit::kit_body_names());
    EXPECT_TRUE(mesh) << e.object_name;
    // The rest block is the tail of the object, so its place in the file is the object's end minus
    // its length: an object at 1000 with 400 bytes and a rest of 120 has it at 1280. A mark that
    // was not moved along with its mesh does not fit this place.
    auto block = parse_restblock(mesh->rest, true,
                                 static_cast<std::uint64_t>(e.serial_offset + e.serial_size) - mesh->rest.size());
    payloads.push_back(block ? block->lazy_payload : std::vector<std::uint8_t>{});
  }
  return payloads;
}

// The package with export `index`'s serial size and offset set as given (the export table is the
// last thing in the file, so it is written anew in place).
Bytes with_export_range(const Bytes& package, std::size_t index, std::int64_t size, std::int64_t offset) {
  // Size and offset are signed, so negative values can be written as well. Entries other than
  // `index` are written back with their parsed values, and a table that comes out longer or
  // shorter shifts nothing behind it.
  Package parsed = parse_package(package).value();
  Bytes out(package.begin(), package.begin() + parsed.export_offset);
  for (std::size_t i = 0; i < parsed.exports.size(); ++i) {
    ExportEntry e = parsed.exports[i];
    if (i == index) {
      e.serial_size = size;
      e.serial_offset = offset;
    }
    append_export_entry(out, e, e.serial_offset);
  }
  return out;
}

// The caller's earlier lines stay in front of the summary. With nothing rebuilt there is no line
// about moved marks either, and the size difference is printed as +0.
TEST(MeshPackageRebuild, AnEmptyListGivesACopyAndOnlyTheSummaryLine) {
  const Bytes package = weapon_package();
  auto result = rebuild_static_mesh_package(package, {}, {"earlier line"});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->package, package);
  EXPECT_EQ(result->report,
            (std::vector<std::string>{
                "earlier line", fmt::format("Paket {0} -> {0} B (+0), 5 Meshes gelesen, 5 Sprungmarken stimmen, 0 Fehler, "
                                            "0 Warnungen",
                                            package.size())}));
}

TEST(MeshPackageRebuild, AGrownMeshMovesTheLaterOnesAndEveryMarkFollows) {
  // Frame gets a payload of 40 bytes so that a bad mark on the grown mesh shows: it would give an
  // empty element where 40 bytes were before.
  const Bytes package = weapon_package(with_payload(testkit::kit_square_mesh(), 40));
  const std::size_t frame_size = static_cast<std::size_t>(export_named(package, "Frame").serial_size);
  // Taken before the run, because the comparison at the end is against the payloads at their old
  // places.
  const auto payloads = payloads_at_place(package);
  std::vector<PartBuilder> list;
  list.push_back(entry("Frame", grow_by(3)));
  auto result = rebuild_static_mesh_package(package, std::move(list), {});
  ASSERT_TRUE(result) << result.error();

  // Three vertices of 28 bytes; the compact counts stay one byte long.
  const std::size_t grown = 3 * 28 + 3 * 2;
  // Sight lies behind Frame in the file and is not in the list, so its offset has to move by
  // exactly the 90 bytes that Frame gains.
  const ExportEntry sight_before = export_named(package, "Sight");
  const ExportEntry sight_after = export_named(result->package, "Sight");
  EXPECT_EQ(sight_after.serial_offset, sight_before.serial_offset + static_cast<std::int64_t>(grown));
  EXPECT_EQ(result->report,
            (std::vector<std::string>{
                fmt::format("Frame: 4 -> 7 Vertices, 2 -> 3 Dreiecke, {} -> {} B", frame_size, frame_size + grown),
                "5 Sprungmarken nachgezogen",
                fmt::format("Paket {} -> {} B (+{}), 5 Meshes gelesen, 5 Sprungmarken stimmen, 0 Fehler, 0 Warnungen",
                            package.size(), package.size() + grown, grown)}));
  // Every mark points past the payload the mesh had: the grown one and the moved ones.
  EXPECT_EQ(payloads_at_place(result->package), payloads);
  EXPECT_EQ(testkit::package_check_problems(result->package), "");
  EXPECT_EQ(parse_package(result->package)->imports, parse_package(package)->imports);
}

TEST(MeshPackageRebuild, ASecondEntryForTheSameMeshRunsOnTheFirstOnesResult) {
  const Bytes package = weapon_package();
  // The second builder writes here through a reference, so the variable has to outlive the run.
  std::size_t seen = 0;
  std::vector<PartBuilder> list;
  list.push_back(entry("Sight", grow_by(2)));
  list.push_back(entry("Sight", [&seen](StaticMeshRecord& mesh) -> BuildResult {
    seen = mesh.vertices.size();
    return {};
  }));
  auto result = rebuild_static_mesh_package(package, std::move(list), {});
  ASSERT_TRUE(result) << result.error();
  // Sight has 5 vertices at the start and the first entry adds 2; a second entry working on the
  // old package would see 5.
  EXPECT_EQ(seen, 7u);
  // The four lines are the first entry's, the one about its moved marks, the second entry's and
  // the summary. The second entry leaves the size alone and adds no marks line, so its own line is
  // at place 2.
  ASSERT_EQ(result->report.size(), 4u);
  EXPECT_TRUE(result->report[2].starts_with("Sight: 7 -> 7 Vertices, 7 -> 7 Dreiecke, ")) << result->report[2];
}

TEST(MeshPackageRebuild, OnlyTheFirstOfTwoExportsWithOneNameIsRebuilt) {
  const Bytes package = weapon_package();
  std::vector<PartBuilder> list;
  list.push_back(entry("Twin", grow_by(2)));
  auto result = rebuild_static_mesh_package(package, std::move(list), {});
  ASSERT_TRUE(result) << result.error();
  auto before = parse_package(package)->exports;
  auto after = parse_package(result->package)->exports;
  // Export 2 is the first Twin with 4 + 2 = 6 vertices; export 4 has the same name and must keep
  // the vertices it had.
  EXPECT_EQ(read_static_mesh(data_of(result->package, after[2]), testkit::kit_body_names())->vertices.size(), 6u);
  EXPECT_EQ(read_static_mesh(data_of(result->package, after[4]), testkit::kit_body_names())->vertices,
            read_static_mesh(data_of(package, before[4]), testkit::kit_body_names())->vertices);
}

TEST(MeshPackageRebuild, AFailingBuilderLeavesNoTraceAndStopsTheRun) {
  const Bytes package = weapon_package();
  const Bytes untouched = package;
  // The three builders each hold a copy of this pointer, so its use count tells how many of them
  // are still alive. Before the run it is 4: this variable and three builders.
  auto tracker = std::make_shared<int>(0);
  long references_in_second = 0;
  bool third_called = false;
  std::vector<PartBuilder> list;
  list.push_back(entry("Frame", [tracker](StaticMeshRecord&) -> BuildResult { return {}; }));
  list.push_back(entry("Sight", [tracker, &references_in_second](StaticMeshRecord&) -> BuildResult {
    // Read during the second call: this variable, the second and the third builder make 3. A first
    // builder still alive, or an extra copy of the running one, would make it 4.
    references_in_second = tracker.use_count();
    return std::unexpected(std::string("Ring passt nicht"));
  }));
  list.push_back(entry("Barrel", [tracker, &third_called](StaticMeshRecord&) -> BuildResult {
    third_called = true;
    return {};
  }));
  auto result = rebuild_static_mesh_package(package, std::move(list), {"earlier line"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Sight: Ring passt nicht");
  EXPECT_EQ(package, untouched);
  EXPECT_FALSE(third_called);
  // The first builder was released after its call; every builder is released at the end.
  EXPECT_EQ(references_in_second, 3);
  EXPECT_EQ(tracker.use_count(), 1);
}

TEST(MeshPackageRebuild, EveryFaultOfAnEntryEndsTheRunWithItsText) {
  const Bytes package = weapon_package();
  const ExportEntry skin = export_named(package, "Skin");
  const ExportEntry frame = export_named(package, "Frame");
  // The expected text comes from the reader itself, so the case asks that the reader's message is
  // passed on as it is, without the name of the part in front.
  const std::string texture_text =
      display_mesh_error(read_static_mesh(data_of(package, skin), testkit::kit_body_names()).error());
  // The build step succeeds here, so the error can come from `first` alone.
  auto first_step_fails = entry("Frame", [](StaticMeshRecord&) -> BuildResult { return {}; });
  first_step_fails.first = [](StaticMeshRecord&) -> std::expected<void, MeshError> {
    return std::unexpected(MeshError::format("Restblock fehlt"));
  };
  // The builder has to be moved out of its case, so the table is not const and a case can be run
  // once.
  struct Case {
    const char* name;
    Bytes package;
    std::string part;
    PartBuild build;
    std::string error;
  };
  Case cases[] = {
      {"missing name", package, "Stock", fails_with("never"), "Stock fehlt im Paket"},
      {"not a mesh", package, "Skin", fails_with("never"), texture_text},
      {"negative offset", with_export_range(package, 0, frame.serial_size, -4), "Frame", fails_with("never"),
       "Objektdaten ausserhalb des Pakets"},
      {"negative size", with_export_range(package, 0, -4, 0), "Frame", fails_with("never"),
       "Objektdaten ausserhalb des Pakets"},
      {"past the end", with_export_range(package, 0, 100, static_cast<std::int64_t>(package.size()) - 50), "Frame",
       fails_with("never"), "Objektdaten ausserhalb des Pakets"},
      {"index past the vertices", package, "Frame",
       [](StaticMeshRecord& mesh) -> BuildResult {
         // Writes past the usual helper straight into the index list: the mesh has vertices 0 to
         // 3, and the extra triangle names 9. The builder reports success, so the fault has to be
         // found after it.
         mesh.indices.insert(mesh.indices.end(), {0, 1, 9});
         return {};
       },
       "Selbstpruefung: Formatabweichung: Index 9 verweist hinter Vertexanzahl 4"},
      {"broken section record", package, "Frame",
       [](StaticMeshRecord& mesh) -> BuildResult {
         // The section then claims 9 triangles while the index list still holds 2.
         mesh.rest[23] = 9;  // the only section's triangle count
         return {};
       },
       "Strukturpruefung: 1 Fehler"},
  };
  for (Case& c : cases) {
    std::vector<PartBuilder> list;
    list.push_back(entry(c.part, std::move(c.build)));
    auto result = rebuild_static_mesh_package(c.package, std::move(list), {});
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error(), c.error) << c.name;
  }
  std::vector<PartBuilder> list;
  list.push_back(std::move(first_step_fails));
  // An error from `first` carries the part's name and the debug form of the error, unlike the
  // reader's message for the texture above.
  EXPECT_EQ(rebuild_static_mesh_package(package, std::move(list), {}).error(), "Frame: Format(\"Restblock fehlt\")");

  // A static mesh whose mark was wrong before the run fails the last check, however small the run.
  const Bytes broken = testkit::package_with_objects({testkit::mesh_object("Frame", testkit::kit_square_mesh()),
                                                      testkit::mesh_lookalike_object("StaticMesh", "Broken")});
  const std::string marks = rebuild_static_mesh_package(broken, {}, {}).error();
  EXPECT_TRUE(marks.starts_with("1 Sprungmarken zeigen daneben -- so startet das Spiel nicht: Broken: Sprungmarke "
                                "zeigt auf 0x"))
      << marks;
}

TEST(MeshPackageRebuild, TheFinalComparisonFindsLostGeometryOutsideTheRebuiltNames) {
  const Bytes package = weapon_package();
  // A package in which "Sight" and the second "Twin" were changed behind the comparison's back.
  std::vector<PartBuilder> list;
  list.push_back(entry("Sight", grow_by(2)));
  const Bytes sight_changed = rebuild_static_mesh_package(package, std::move(list), {})->package;
  const std::vector<std::string> none;
  const std::vector<std::string> sight = {"Sight"};
  // Sight has merely gained two vertices and a triangle, yet it counts as lost geometry: a mesh
  // not named in the list has to be equal, not just contain the old one.
  EXPECT_EQ(compare_static_meshes(package, sight_changed, none).error(), "Sight hat Geometrie verloren");
  // Naming Sight excuses the difference, and the mesh still counts among the 5.
  EXPECT_EQ(compare_static_meshes(package, sight_changed, sight).value(), 5u);

  // The second "Twin" gets Frame's body: it still reads, but its geometry is another.
  const Package parsed = parse_package(package).value();
  const Bytes twin_doctored = replace_object_data(parsed, package, 4, data_of(package, parsed.exports[0])).value();
  EXPECT_EQ(compare_static_meshes(package, twin_doctored, none).error(), "Twin hat Geometrie verloren");
  const std::vector<std::string> twin = {"Twin"};
  // The list works by name, so "Twin" excuses export 4 although a rebuild of that name would touch
  // export 2.
  EXPECT_EQ(compare_static_meshes(package, twin_doctored, twin).value(), 5u);

  // A NaN position never equals itself.
  testkit::KitStaticMesh nan_mesh = testkit::kit_square_mesh();
  nan_mesh.vertices[1].y = std::nanf("");
  const Bytes with_nan = weapon_package(nan_mesh);
  // Both sides are the same bytes, so this shows that positions are compared as floating-point
  // numbers: a mesh with a NaN fails even when nothing changed.
  EXPECT_EQ(compare_static_meshes(with_nan, with_nan, none).error(), "Frame hat Geometrie verloren");
}

TEST(MeshPackageRebuild, TheFinalComparisonTreatsNegativeRangesAsOutside) {
  const Bytes package = weapon_package();
  const std::vector<std::string> none;
  const ExportEntry sight = export_named(package, "Sight");
  struct Case {
    const char* name;
    Bytes before, after;
    // Two expected values are equal if both hold the same count or both the same error, so
    // successes and failures fit in one table.
    std::expected<std::size_t, std::string> expected;
  };
  const Case cases[] = {
      {"negative offset after", package, with_export_range(package, 3, sight.serial_size, -8),
       std::unexpected(std::string("Sight liegt ausserhalb"))},
      {"negative size after", package, with_export_range(package, 3, -8, 0),
       std::unexpected(std::string("Sight liegt ausserhalb"))},
      // Before the run such an export is no mesh to keep; the others are compared.
      {"negative size before", with_export_range(package, 3, -8, 0), package, 4u},
      {"unreadable after", package, with_export_range(package, 3, 8, sight.serial_offset),
       std::unexpected(std::string("Sight unlesbar"))},
      {"one export less", package,
       testkit::package_with_objects({testkit::mesh_object("Frame", testkit::kit_square_mesh())}),
       std::unexpected(std::string("Objektzahl hat sich geaendert"))},
  };
  // Export 3 is Sight in each altered package. The cut to 8 bytes keeps the range inside the file,
  // so that case gets as far as reading the mesh, and the last case sets 6 exports against 1.
  for (const Case& c : cases) EXPECT_EQ(compare_static_meshes(c.before, c.after, none), c.expected) << c.name;
}

}  // namespace
}  // namespace bs
