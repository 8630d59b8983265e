/*
 * Tests the read-back check by putting real files into a temporary folder and comparing the
 * summary line or the error message word for word. CheckFixture keeps the list of names and the
 * list of built files in step; tests that need a mismatch fill the lists by hand. Small helpers
 * build packages, among them one whose object reaches past the end of the file.
 */
#include "loose/loose_check.h"

#include <gtest/gtest.h>

#include "reader/byte_writer.h"
#include "testkit/dds_builder.h"
#include "testkit/files.h"
#include "testkit/mesh_package.h"
#include "testkit/package_builder.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;

// Two static meshes whose jump marks are right, and some other object between them.
Bytes mesh_package() {
  return testkit::package_with_objects({testkit::mesh_object("Rifle", testkit::kit_square_mesh()),
                                        testkit::data_object("Texture", "RifleSkin", Bytes(40, 7)),
                                        testkit::mesh_object("Pistol", testkit::kit_square_mesh())});
}

// The object's fixed name "Thing" turns up again in the expected message of the "object outside"
// case.
Bytes one_object_package(const char* class_name, Bytes data) {
  testkit::PackageBuilder builder(testkit::PackageLayout::Scx);
  builder.add_export(class_name, "Thing", std::move(data));
  return builder.build();
}

// A package whose last export claims more data than the file holds: its serial size, the
// second-to-last field of the export table at the very end of the file, is patched in place.
Bytes package_with_object_outside() {
  Bytes bytes = one_object_package("Texture", Bytes(100, 3));
  const auto parsed = parse_package(bytes);
  EXPECT_TRUE(parsed);
  const ExportEntry& entry = parsed->exports.back();
  // The export table's last two fields are the size and then the offset, both of variable length,
  // so stepping back from the end over both encoded lengths lands on the first byte of the size.
  const std::size_t size_at =
      bytes.size() - compact_index_len(entry.serial_offset) - compact_index_len(entry.serial_size);
  Bytes huge;
  write_compact_index(8000, huge);
  // The new size must take as many bytes as the old one; a longer one would run into the offset
  // field and a shorter one would leave a stray byte, and the package would then fail for another
  // reason than the one tested.
  EXPECT_EQ(huge.size(), compact_index_len(entry.serial_size));
  std::copy(huge.begin(), huge.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size_at));
  return bytes;
}

// A temporary folder with the two parallel lists the check takes: names[i] belongs to files[i].
struct CheckFixture {
  testkit::TempDir dir{"loose-check"};
  std::vector<std::string> names;
  std::vector<LooseFile> files;

  // Puts the file on disk under `name` and lists it as built with the same bytes.
  void add(std::string name, Bytes bytes) {
    // The name is used for the path and copied into the list before it is moved into the loose
    // file; in another order the later uses would see a moved-from string.
    testkit::write_file(testkit::game_path(dir.path(), name), bytes);
    names.push_back(name);
    files.push_back({std::move(name), std::move(bytes)});
  }

  // Leaves out the last argument, so the check reads through the real file operations.
  std::expected<std::vector<std::string>, std::string> check() { return check_loose_files(dir.path(), names, files); }
};

// Seven files, of which the usx, UTX and ukx count as packages and "m01.dds" and "dds" as
// pictures. The two marks come from the usx alone. The upper-case UTX shows that the kind ignores
// case, and "ddsx" that it must match in full.
TEST(CheckLooseFiles, CountsEqualFilesPackagesJumpMarksAndDds) {
  CheckFixture f;
  f.add("Data\\StaticMeshes\\Ingredients_Obj.usx", mesh_package());
  f.add("Data\\Textures\\Ingredients_Tex.UTX", one_object_package("Texture", Bytes(20, 1)));
  f.add("Data\\Animations\\ESam.ukx", mesh_package());  // meshes in a ukx count as a package only
  f.add("Data\\Maps\\m01.dds", testkit::make_dds(testkit::DdsForm::DXT1, 8, 8, 2));
  f.add("dds", testkit::make_dds(testkit::DdsForm::RGBA8, 4, 4));  // no dot: the whole name is the kind
  f.add("Data\\HUD\\hud_PC.mgb", bytes_of("layout"));
  f.add("Data\\x.ddsx", bytes_of("four letters: bytes only"));
  const auto checked = f.check();
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(*checked, (std::vector<std::string>{"Lose Dateien nachgelesen: 7 Dateien bytegleich, 3 Pakete lesbar, "
                                                "2 Sprungmarken stimmen, 2 DDS lesbar"}));
}

// Objects of other classes with mesh-like data stand before and after a real mesh; one mark is
// counted and the lookalikes add no fault.
TEST(CheckLooseFiles, ObjectsThatOnlyLookLikeMeshesDoNotFailThePackage) {
  CheckFixture f;
  f.add("Data\\StaticMeshes\\Ingredients_Obj.usx",
        testkit::package_with_objects({testkit::mesh_lookalike_object("Model", "Brush"),
                                       testkit::mesh_object("Rifle", testkit::kit_square_mesh()),
                                       testkit::mesh_lookalike_object("Font", "Small")}));
  EXPECT_EQ(f.check().value(), (std::vector<std::string>{"Lose Dateien nachgelesen: 1 Dateien bytegleich, 1 Pakete "
                                                         "lesbar, 1 Sprungmarken stimmen, 0 DDS lesbar"}));
}

// With no pairs the loop does not run, yet the summary line is still given and the result is a
// success.
TEST(CheckLooseFiles, EmptyListGivesAZeroSummary) {
  CheckFixture f;
  EXPECT_EQ(f.check().value(), (std::vector<std::string>{"Lose Dateien nachgelesen: 0 Dateien bytegleich, 0 Pakete "
                                                         "lesbar, 0 Sprungmarken stimmen, 0 DDS lesbar"}));
}

// Runs one broken file per case between a good file and one that would also fail, so the message
// shows that the check passes the first and stops at the second.
TEST(CheckLooseFiles, ReportsTheFirstFileThatFails) {
  struct Case {
    const char* label;
    std::string name;
    Bytes on_disk;
    Bytes built;
    std::string message;
  };
  testkit::PackageBuilder wrong_marks;
  wrong_marks.add_name("None");  // the bodies' property lists close with name 0
  // Bodies written for offset 0, so the tail blocks' skip marks point at the wrong place.
  wrong_marks.add_export("StaticMesh", "A", testkit::static_mesh_body(testkit::kit_square_mesh()));
  // A second mesh with the same fault makes the expected count 2, which shows that the faults of
  // the whole package are added up.
  wrong_marks.add_export("StaticMesh", "B", testkit::static_mesh_body(testkit::kit_square_mesh()));
  const Bytes usx = mesh_package();
  Bytes changed = usx;
  // One flipped bit in the last byte keeps the length equal, so the content has to be compared to
  // notice it.
  changed.back() ^= 1;
  // The first two cases differ between disk and build. The others hold equal bytes on both sides,
  // since the byte comparison would otherwise fail before the parser is reached. The signature in
  // the "not a package" message is the text's first four bytes read as a little-endian number: "no
  // p" is 6E 6F 20 70, hence 0x70206F6E.
  const Case cases[] = {
      {"bytes differ", "Data\\a.usx", changed, usx, "Data\\a.usx: the loose file differs from what was built"},
      {"shorter on disk", "a.bin", bytes_of("ab"), bytes_of("abc"), "a.bin: the loose file differs from what was built"},
      {"not a package", "Data\\b.utx", bytes_of("no package"), bytes_of("no package"),
       "Data\\b.utx does not read as a package (detail: KeinPaket(\"Signatur 0x70206F6E, erwartet 0x9E2A83C1\"))"},
      {"package without objects", "c.ukx", testkit::PackageBuilder().build(), testkit::PackageBuilder().build(),
       "c.ukx: package without objects"},
      {"object outside", "d.utx", package_with_object_outside(), package_with_object_outside(),
       "d.utx: object Thing lies outside the file"},
      {"wrong jump marks", "e.USX", wrong_marks.build(), wrong_marks.build(), "e.USX: 2 jump marks are wrong"},
      {"broken dds", "Maps\\f.dds", bytes_of("DDS nonsense"), bytes_of("DDS nonsense"), "Maps\\f.dds does not read as a DDS picture (detail: keine DDS-Datei)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CheckFixture f;
    f.add("first.dds", testkit::make_dds(testkit::DdsForm::DXT5, 4, 4));
    // Written and listed by hand, because add() would list the same bytes as are on disk.
    testkit::write_file(testkit::game_path(f.dir.path(), c.name), c.on_disk);
    f.names.push_back(c.name);
    f.files.push_back({c.name, c.built});
    f.add("later.dds", bytes_of("never read, so never refused"));
    const auto checked = f.check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), c.message);
  }
}

// The check takes its paths from names, so the loose file's own name "x" plays no part, and the
// same single entry serves both halves of the test.
TEST(CheckLooseFiles, RefusesNamesOutsideTheFolderAndNamesTheUnreadablePath) {
  CheckFixture f;
  f.names = {"..\\outside.dds"};
  f.files = {{"x", {}}};
  EXPECT_EQ(f.check().error(), "..\\outside.dds: not a plain relative entry path");

  f.names = {"Data\\missing.usx"};
  const auto missing = f.check();
  ASSERT_FALSE(missing.has_value());
  const std::string path = path_to_utf8(testkit::game_path(f.dir.path(), "Data\\missing.usx"));
  // The system's wording differs between platforms, so the test pins just the path at the start
  // and the error number's marker.
  EXPECT_TRUE(missing.error().starts_with(path + ": ")) << missing.error();
  EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
}

// The second name has no partner and does not exist on disk, so reading it would fail; it still
// raises the file count to 2.
TEST(CheckLooseFiles, ChecksAsManyPairsAsTheShorterListHolds) {
  CheckFixture f;
  f.add("a.dds", testkit::make_dds(testkit::DdsForm::DXT1, 4, 4));
  f.names.push_back("not\\on\\disk.usx");  // no loose file for it: not read
  EXPECT_EQ(f.check().value(), (std::vector<std::string>{"Lose Dateien nachgelesen: 2 Dateien bytegleich, 0 Pakete "
                                                         "lesbar, 0 Sprungmarken stimmen, 1 DDS lesbar"}));
}

}  // namespace
}  // namespace bs
