#include "staticmesh/mesh_jump_marks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "staticmesh/static_mesh.h"
#include "testkit/mesh_package.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitObject;

testkit::KitStaticMesh big_payload_mesh() {
  testkit::KitStaticMesh mesh = testkit::kit_square_mesh();
  mesh.rest.payload.assign(300, 0x33);
  return mesh;
}

// A mesh before the object that changes size and two behind it.
std::vector<KitObject> objects_with_skin(std::size_t skin_length) {
  return {testkit::mesh_object("Front", testkit::kit_square_mesh()),
          // 0xFF bytes never read as a static mesh (zero bytes of this length would).
          testkit::data_object("Texture", "Skin", Bytes(skin_length, 0xFF)),
          testkit::mesh_object("Rifle", testkit::kit_sectioned_mesh(2, 3, 5)),
          testkit::mesh_object("Pistol", big_payload_mesh())};
}

// The package as a rewrite leaves it: objects moved, every body as it was before.
Bytes moved_without_new_marks(const Bytes& old_bytes, std::size_t new_skin_length) {
  auto old_package = parse_package(old_bytes);
  EXPECT_TRUE(old_package);
  testkit::PackageBuilder builder;
  builder.add_name("None");  // the bodies' property lists close with name 0
  for (const ExportEntry& entry : old_package->exports) {
    Bytes data(old_bytes.begin() + entry.serial_offset, old_bytes.begin() + entry.serial_offset + entry.serial_size);
    if (entry.object_name == "Skin") data.assign(new_skin_length, 0xFF);
    builder.add_export(entry.class_name, entry.object_name, std::move(data));
  }
  return builder.build();
}

TEST(MeshJumpMarks, APackageWithoutStaticMeshesHasNothingToReport) {
  const Bytes package = testkit::package_with_objects(
      {testkit::data_object("Texture", "Skin", Bytes(40, 0x11)), testkit::data_object("Sound", "Shot", Bytes{})});
  auto marks = read_package_static_meshes(package);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_EQ(marks->clean, 0u);
  EXPECT_TRUE(marks->faults.empty());
}

TEST(MeshJumpMarks, ReadsEveryMeshAtItsPlace) {
  const Bytes package = testkit::package_with_objects(objects_with_skin(50), testkit::PackageLayout::Scx);
  auto marks = read_package_static_meshes(package);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_EQ(marks->clean, 3u);
  EXPECT_TRUE(marks->faults.empty());
}

TEST(MeshJumpMarks, OnlyStaticMeshesWithUnreadableBlocksAreFaults) {
  // Every object reads as a mesh body with a tail block that does not read at its place; only
  // the one of class "StaticMesh" is a broken mesh, the others merely look like one.
  testkit::KitObject broken = testkit::mesh_lookalike_object("StaticMesh", "Broken");
  const Bytes package = testkit::package_with_objects(
      {testkit::mesh_lookalike_object("Model", "Brush"), testkit::mesh_object("Front", testkit::kit_square_mesh()),
       testkit::mesh_lookalike_object("Polys", "Faces"), testkit::mesh_lookalike_object("Texture", "Skin"),
       testkit::mesh_lookalike_object("Font", "Small"), broken,
       testkit::mesh_lookalike_object("staticmesh", "Lower")});
  auto marks = read_package_static_meshes(package);
  ASSERT_TRUE(marks) << marks.error();
  EXPECT_EQ(marks->clean, 1u);
  ASSERT_EQ(marks->faults.size(), 1u);
  EXPECT_TRUE(marks->faults[0].starts_with("Broken: Sprungmarke zeigt auf 0x")) << marks->faults[0];
}

TEST(MeshJumpMarks, FindsAndMendsStaleMarksBehindAGrownObject) {
  const Bytes old_bytes = testkit::package_with_objects(objects_with_skin(50));
  Bytes new_bytes = moved_without_new_marks(old_bytes, 60);

  // "Front" lies before the change. The rifle has no payload, so its stale mark points behind
  // itself; the pistol's mark, 10 bytes short of its 300-byte payload, still reads as a mark.
  auto stale = read_package_static_meshes(new_bytes);
  ASSERT_TRUE(stale) << stale.error();
  EXPECT_EQ(stale->clean, 2u);
  ASSERT_EQ(stale->faults.size(), 1u);
  EXPECT_TRUE(stale->faults[0].starts_with("Rifle: Sprungmarke zeigt auf 0x")) << stale->faults[0];
  EXPECT_TRUE(stale->faults[0].ends_with("\u2014 Abstand -10")) << stale->faults[0];

  auto patched = rewrite_package_objects(old_bytes, new_bytes);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_EQ(*patched, 2u);
  auto mended = read_package_static_meshes(new_bytes);
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->clean, 3u);
  EXPECT_TRUE(mended->faults.empty());
  // Exactly the package that is written with the right marks from the start.
  EXPECT_EQ(new_bytes, testkit::package_with_objects(objects_with_skin(60)));

  // A second pass finds nothing more to do.
  EXPECT_EQ(rewrite_package_objects(new_bytes, new_bytes).value(), 0u);
}

TEST(MeshJumpMarks, AChangedMeshKeepsItsNewBlockWithAMendedMark) {
  // The Rifle is replaced by a mesh of another shape, made for the Rifle's place before the
  // change, while the Skin in front of it grows: its new block must stay, with a new mark.
  const Bytes old_bytes = testkit::package_with_objects(objects_with_skin(50));
  auto old_package = parse_package(old_bytes);
  ASSERT_TRUE(old_package);
  const testkit::KitStaticMesh new_rifle = testkit::kit_sectioned_mesh(3, 2, 7);
  testkit::PackageBuilder builder;
  builder.add_name("None");  // the bodies' property lists close with name 0
  for (const ExportEntry& entry : old_package->exports) {
    Bytes data(old_bytes.begin() + entry.serial_offset, old_bytes.begin() + entry.serial_offset + entry.serial_size);
    if (entry.object_name == "Skin") data.assign(60, 0xFF);
    if (entry.object_name == "Rifle") {
      data = testkit::static_mesh_body(new_rifle, static_cast<std::uint64_t>(entry.serial_offset));
    }
    builder.add_export(entry.class_name, entry.object_name, std::move(data));
  }
  Bytes new_bytes = builder.build();
  ASSERT_FALSE(read_package_static_meshes(new_bytes)->faults.empty());

  ASSERT_TRUE(rewrite_package_objects(old_bytes, new_bytes));
  std::vector<KitObject> expected = objects_with_skin(60);
  expected[2].mesh = new_rifle;
  EXPECT_EQ(new_bytes, testkit::package_with_objects(expected));
}

TEST(MeshJumpMarks, ObjectsAtTheSamePlacesNeedNoPatch) {
  const Bytes old_bytes = testkit::package_with_objects(objects_with_skin(50));
  Bytes same = old_bytes;
  EXPECT_EQ(rewrite_package_objects(old_bytes, same).value(), 0u);
  EXPECT_EQ(same, old_bytes);
}

TEST(MeshJumpMarks, RewriteNeedsTheSameObjectsAndParsablePackages) {
  const Bytes old_bytes = testkit::package_with_objects(objects_with_skin(50));
  std::vector<KitObject> more = objects_with_skin(50);
  more.push_back(testkit::data_object("Sound", "Shot", Bytes(4, 1)));
  Bytes longer = testkit::package_with_objects(more);
  EXPECT_EQ(rewrite_package_objects(old_bytes, longer).error(), "Objektzahl hat sich geaendert");

  Bytes junk(8, 0);
  EXPECT_EQ(rewrite_package_objects(old_bytes, junk).error(),
            "KeinPaket(\"Signatur 0x00000000, erwartet 0x9E2A83C1\")");
  EXPECT_EQ(rewrite_package_objects(junk, junk).error(), "KeinPaket(\"Signatur 0x00000000, erwartet 0x9E2A83C1\")");
  EXPECT_EQ(read_package_static_meshes(Bytes{0xC1, 0x83}).error(), "Lese(Ende { offset: 0, brauche: 4, habe: 2 })");
}

TEST(MeshJumpMarks, ADamagedOldBlockGetsNoPatchAndStaysListed) {
  std::vector<KitObject> objects = objects_with_skin(50);
  // A mark that points behind itself: the block does not read in the old package either.
  objects[2].mesh->rest.payload.clear();
  Bytes old_bytes = testkit::package_with_objects(objects);
  auto old_package = parse_package(old_bytes);
  ASSERT_TRUE(old_package);
  const ExportEntry& rifle = old_package->exports[2];
  const std::size_t mark_at = static_cast<std::size_t>(rifle.serial_offset + rifle.serial_size) - 4 -
                              objects[2].mesh->rest.tail.size();
  old_bytes[mark_at] = 0;
  old_bytes[mark_at + 1] = 0;
  ASSERT_EQ(read_package_static_meshes(old_bytes)->faults.size(), 1u);

  Bytes new_bytes = moved_without_new_marks(old_bytes, 70);
  EXPECT_EQ(rewrite_package_objects(old_bytes, new_bytes).value(), 1u);  // only "Pistol"
  auto after = read_package_static_meshes(new_bytes);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->clean, 2u);
  ASSERT_EQ(after->faults.size(), 1u);
  EXPECT_TRUE(after->faults[0].starts_with("Rifle: Sprungmarke zeigt auf 0x")) << after->faults[0];
}

TEST(MeshJumpMarks, APatchThatWouldReachOutsideItsObjectIsNotWritten) {
  // The new "Pistol" is shorter than its old tail block: re-marking that block at the end of the
  // new data would overwrite the objects in front of it.
  const Bytes old_bytes = testkit::package_with_objects(objects_with_skin(50));
  std::vector<KitObject> shrunk = objects_with_skin(60);
  testkit::KitStaticMesh tiny;
  tiny.rest.with_mark = false;
  shrunk[3].mesh = tiny;
  Bytes new_bytes = testkit::package_with_objects(shrunk);
  const Bytes before = new_bytes;
  auto patched = rewrite_package_objects(old_bytes, new_bytes);
  ASSERT_TRUE(patched) << patched.error();
  EXPECT_EQ(*patched, 1u);  // "Rifle" only; its new body was written right, so nothing changes
  EXPECT_EQ(new_bytes, before);
}

TEST(MeshJumpMarks, AFollowerMarksMovedMeshesAsARewriteWould) {
  // A texture in front of the meshes changes size three times; a lookalike and a mesh whose mark
  // was wrong from the start move with them. After every step the follower's package and count
  // must be the rewrite's.
  std::vector<KitObject> objects = objects_with_skin(50);
  objects.insert(objects.begin() + 2, testkit::mesh_lookalike_object("Model", "Brush"));
  objects.push_back(testkit::mesh_object("Stale", testkit::kit_square_mesh()));
  Bytes bytes = testkit::package_with_objects(objects);
  Package package = parse_package(bytes).value();
  const ExportEntry stale = package.exports.back();
  // "Stale"'s mark points 4 bytes short of its 8-byte payload: its block still reads, with a
  // payload that is too short, and a rewrite keeps that length.
  const std::size_t mark_at = static_cast<std::size_t>(stale.serial_offset + stale.serial_size) - 4 - 8 - 2;
  std::uint32_t mark = 0;
  for (std::size_t b = 0; b < 4; ++b) mark |= static_cast<std::uint32_t>(bytes[mark_at + b]) << (8 * b);
  mark -= 4;
  for (std::size_t b = 0; b < 4; ++b) bytes[mark_at + b] = static_cast<std::uint8_t>(mark >> (8 * b));

  MeshMarkFollower follower(package, bytes);
  const std::size_t counts[] = {3, 3, 0};  // Rifle, Pistol and Stale move, the lookalike is left
  const std::size_t sizes[] = {70, 31, 31};
  for (std::size_t step = 0; step < 3; ++step) {
    const Bytes skin(sizes[step], 0xFF);
    Bytes by_rewrite = replace_object_data(package, bytes, 1, skin).value();
    Bytes by_follower = by_rewrite;
    const Package next = parse_package(by_rewrite).value();
    EXPECT_EQ(rewrite_package_objects(bytes, by_rewrite).value(), counts[step]) << step;
    EXPECT_EQ(follower.follow_replacement(package, bytes, 1, next, by_follower).value(), counts[step]) << step;
    EXPECT_EQ(by_follower, by_rewrite) << step;
    bytes = std::move(by_follower);
    package = next;
  }
  EXPECT_EQ(read_package_static_meshes(bytes)->clean, 4u);
}

TEST(MeshJumpMarks, AFollowerMarksAReplacedMeshWithItsOldPayload) {
  // The pistol's new body is longer in front of its tail block and still carries the mark its old
  // body had. That mark still reads, 8 bytes short of the payload; the follower marks the block
  // for its place with the old payload of 300 bytes.
  const Bytes bytes = testkit::package_with_objects(objects_with_skin(50));
  const Package package = parse_package(bytes).value();
  const ExportEntry& pistol = package.exports[3];
  StaticMeshRecord mesh =
      read_static_mesh(std::span(bytes).subspan(static_cast<std::size_t>(pistol.serial_offset),
                                                static_cast<std::size_t>(pistol.serial_size)),
                       package.names)
          .value();
  mesh.wireframe.insert(mesh.wireframe.end(), {0, 1, 1, 2});
  Bytes replaced = replace_object_data(package, bytes, 3, write_static_mesh(mesh)).value();
  const Package next = parse_package(replaced).value();

  MeshMarkFollower follower(package, bytes);
  EXPECT_EQ(follower.follow_replacement(package, bytes, 3, next, replaced).value(), 1u);
  std::vector<KitObject> expected = objects_with_skin(50);
  expected[3].mesh->wireframe.insert(expected[3].mesh->wireframe.end(), {0, 1, 1, 2});
  EXPECT_EQ(replaced, testkit::package_with_objects(expected));
}

}  // namespace
}  // namespace bs
