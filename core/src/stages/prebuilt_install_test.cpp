#include "stages/prebuilt_install.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "reader/byte_writer.h"
#include "sha256/sha256.h"
#include "staticmesh/mesh_jump_marks.h"
#include "testkit/mesh_package.h"
#include "testkit/package_builder.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/properties.h"
#include "textur/jump_marks.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;
using testkit::make_prebuilt_entry;
using Lines = std::vector<std::string>;

constexpr const char* kUsx = "Data\\StaticMeshes\\Ingredients_Obj.usx";

// The data of the first export called `object`.
Bytes object_data(const Bytes& package, std::string_view object) {
  const auto parsed = parse_package(package);
  EXPECT_TRUE(parsed);
  for (const ExportEntry& e : parsed->exports) {
    if (e.object_name == object) {
      return Bytes(package.begin() + e.serial_offset, package.begin() + e.serial_offset + e.serial_size);
    }
  }
  ADD_FAILURE() << "no object " << object;
  return {};
}

// The kit's object package: Rifle, a texture in between, Pistol, all with right jump marks.
Bytes mesh_package(testkit::KitStaticMesh rifle = testkit::kit_square_mesh()) {
  return testkit::package_with_objects({testkit::mesh_object("Rifle", std::move(rifle)),
                                        testkit::data_object("Texture", "Skin", Bytes(40, 7)),
                                        testkit::mesh_object("Pistol", testkit::kit_square_mesh())});
}

// The square with one more vertex: the same tail block, a longer body.
testkit::KitStaticMesh grown_square() {
  testkit::KitStaticMesh mesh = testkit::kit_square_mesh();
  mesh.vertices.push_back(mesh.vertices.back());
  return mesh;
}

struct Installed {
  std::expected<Bytes, std::string> bytes;
  Lines report;
};

Installed install(const PrebuiltStage& stage, std::string_view package_name, const Bytes& package,
                  std::vector<std::string> leave_out = {}) {
  Installed out;
  const Bytes before = package;
  out.bytes = install_prebuilt_stage(stage, package_name, package, leave_out, out.report);
  EXPECT_EQ(package, before);
  return out;
}

TEST(InstallPrebuiltStage, ObjectPartMovesLaterMeshesAndTheirJumpMarksAreMended) {
  const Bytes original = mesh_package();
  // The part was built against the original: the Rifle becomes a larger mesh of two sections.
  const Bytes built = mesh_package(testkit::kit_sectioned_mesh(2, 3, 9));
  const PrebuiltStage stage{
      "Gewehr", {make_prebuilt_entry("Ingredients_Obj.usx", "Rifle", object_data(original, "Rifle"),
                                     object_data(built, "Rifle"))}};

  // Replacing the data alone leaves the Pistol's tail block pointing at its old place.
  const auto parsed = parse_package(original);
  const auto plain = replace_object_data(*parsed, original, 0, object_data(built, "Rifle"));
  ASSERT_TRUE(plain);
  ASSERT_EQ(read_package_static_meshes(*plain)->faults.size(), 1u);

  const Installed result = install(stage, kUsx, original);
  ASSERT_TRUE(result.bytes) << result.bytes.error();
  EXPECT_EQ(*result.bytes, built);
  EXPECT_EQ(result.report, (Lines{"Fertigteil Gewehr: Data\\StaticMeshes\\Ingredients_Obj.usx -- 1 Stueck(e) eingesetzt"}));
}

// A Texture body whose mips have the given sizes, with jump marks for a body that starts at `base`.
Bytes texture_body(testkit::PackageBuilder& b, std::uint32_t base, const std::vector<std::size_t>& mips) {
  Bytes out;
  append_bytes(out, testkit::encode_property({b.add_name("USize"), PropertyInt{4}}));
  append_bytes(out, testkit::encode_property({b.add_name("VSize"), PropertyInt{4}}));
  append_bytes(out, testkit::encode_property({b.add_name("Format"), PropertyByte{3}}));
  write_compact_index(b.add_name("None"), out);
  write_compact_index(static_cast<std::int64_t>(mips.size()), out);
  for (const std::size_t n : mips) {
    const auto length = compact_index_len(static_cast<std::int64_t>(n));
    append_u32(out, static_cast<std::uint32_t>(base + out.size() + 4 + length + n));
    write_compact_index(static_cast<std::int64_t>(n), out);
    out.resize(out.size() + n, static_cast<std::uint8_t>(n));
    append_u32(out, 4);
    append_u32(out, 4);
    append_u8(out, 2);
    append_u8(out, 2);
  }
  return out;
}

// Textures "Logo" and "Hud", each body written for where it lands.
Bytes texture_package(const std::vector<std::size_t>& logo_mips) {
  const auto build = [&](std::uint32_t logo_base, std::uint32_t hud_base) {
    testkit::PackageBuilder b;
    b.add_export("Texture", "Logo", texture_body(b, logo_base, logo_mips));
    b.add_export("Texture", "Hud", texture_body(b, hud_base, {32, 8}));
    return b.build();
  };
  const auto first = parse_package(build(0, 0));
  return build(static_cast<std::uint32_t>(first->exports[0].serial_offset),
               static_cast<std::uint32_t>(first->exports[1].serial_offset));
}

TEST(InstallPrebuiltStage, TextureMarksAreRewrittenInATexturePackage) {
  const Bytes original = texture_package({32, 8});
  const Bytes built = texture_package({128, 32, 8});
  const PrebuiltStage stage{
      "Zeichen", {make_prebuilt_entry("Ingredients_Tex.utx", "Logo", object_data(original, "Logo"),
                                      object_data(built, "Logo"))}};
  const auto plain = replace_object_data(*parse_package(original), original, 0, object_data(built, "Logo"));
  ASSERT_EQ(check_texture_jump_marks(*plain)->wrong, (Lines{"Hud"}));

  const Installed result = install(stage, "Data\\Textures\\Ingredients_Tex.UTX", original);
  ASSERT_TRUE(result.bytes) << result.bytes.error();
  EXPECT_EQ(*result.bytes, built);
  EXPECT_EQ(check_texture_jump_marks(*result.bytes), (TextureMarkCheck{2, {}}));
}

TEST(InstallPrebuiltStage, PackagesOfOtherKindsAreNotRepaired) {
  const Bytes original = texture_package({32, 8});
  const Bytes built = texture_package({128, 32, 8});
  const PrebuiltStage stage{
      "Zeichen", {make_prebuilt_entry("ESam.ukx", "Logo", object_data(original, "Logo"), object_data(built, "Logo"))}};
  const Installed result = install(stage, "ESam.ukx", original);
  ASSERT_TRUE(result.bytes) << result.bytes.error();
  EXPECT_EQ(check_texture_jump_marks(*result.bytes)->wrong, (Lines{"Hud"}));
}

TEST(InstallPrebuiltStage, WholeFilePartsAndLeftOutObjects) {
  const Bytes original = mesh_package();
  const Bytes built = mesh_package(grown_square());
  // The whole file as a plain replacement of the Rifle would give it: the Pistol's marks stale.
  const Bytes stale = *replace_object_data(*parse_package(original), original, 0, object_data(built, "Rifle"));
  ASSERT_EQ(read_package_static_meshes(stale)->faults.size(), 1u);
  const PrebuiltEntry whole = make_prebuilt_entry("StaticMeshes\\Ingredients_Obj.usx", std::nullopt, original, stale);
  // A Rifle part of another pass; applied here, it would fail its result check.
  PrebuiltEntry rifle = make_prebuilt_entry(kUsx, "Rifle", object_data(original, "Rifle"), {});
  rifle.result_digest[0] ^= 1;

  // Only whole-file parts: nothing names an object, so the marks are taken as they come.
  const Installed alone = install(PrebuiltStage{"Ganz", {whole}}, kUsx, original);
  ASSERT_TRUE(alone.bytes) << alone.bytes.error();
  EXPECT_EQ(*alone.bytes, stale);
  EXPECT_EQ(alone.report, (Lines{"Fertigteil Ganz: Data\\StaticMeshes\\Ingredients_Obj.usx -- 1 Stueck(e) eingesetzt"}));

  // An object part left out for another pass still asks for the repair.
  const Installed with_left_out = install(PrebuiltStage{"Ganz", {whole, rifle}}, kUsx, original, {"Other", "Rifle"});
  ASSERT_TRUE(with_left_out.bytes) << with_left_out.bytes.error();
  EXPECT_EQ(*with_left_out.bytes, built);
  EXPECT_EQ(with_left_out.report, (Lines{"Fertigteil Ganz: Data\\StaticMeshes\\Ingredients_Obj.usx -- 1 Stueck(e) "
                                         "eingesetzt, 1 ausgelassen (anderer Durchgang)"}));

  // Left out and nothing applied: no repair, bytes as they were. Names are compared exactly.
  const Installed nothing = install(PrebuiltStage{"Ganz", {rifle}}, kUsx, stale, {"Rifle"});
  EXPECT_EQ(nothing.bytes.value(), stale);
  EXPECT_EQ(nothing.report, (Lines{"Fertigteil Ganz: Data\\StaticMeshes\\Ingredients_Obj.usx -- 0 Stueck(e) "
                                   "eingesetzt, 1 ausgelassen (anderer Durchgang)"}));
  const Installed other_case = install(PrebuiltStage{"Ganz", {rifle}}, kUsx, original, {"rifle"});
  EXPECT_EQ(other_case.bytes.error(), "Ganz: Rifle did not come out as it was built. Nothing was installed.");
}

TEST(InstallPrebuiltStage, NoMatchingPartLeavesTheBytesAndReportsZero) {
  const Bytes original = mesh_package();
  const PrebuiltStage stage{"Gewehr", {make_prebuilt_entry("MyIngredients_Obj.usx", "Rifle", {}, {})}};
  const Installed result = install(stage, "Ingredients_Obj.usx", original);
  EXPECT_EQ(result.bytes.value(), original);
  EXPECT_EQ(result.report, (Lines{"Fertigteil Gewehr: Ingredients_Obj.usx -- 0 Stueck(e) eingesetzt"}));
}

TEST(InstallPrebuiltStage, PartsApplyInStageOrderEachOnTheBytesBefore) {
  const Bytes a = bytes_of("first state of the file");
  const Bytes b = bytes_of("second state of the file, longer");
  const Bytes c = bytes_of("third");
  const PrebuiltEntry one = make_prebuilt_entry("x.bin", std::nullopt, a, b);
  const PrebuiltEntry two = make_prebuilt_entry("x.bin", std::nullopt, b, c);
  EXPECT_EQ(install(PrebuiltStage{"S", {one, two}}, "x.bin", a).bytes.value(), c);
  EXPECT_EQ(install(PrebuiltStage{"S", {two, one}}, "x.bin", a).bytes.error(),
            "S: x.bin is not the game's original any more, the prebuilt data does not fit it.");

  // Two parts on one object: the second is checked against what the first made of it.
  const Bytes original = mesh_package();
  const Bytes middle = mesh_package(grown_square());
  const Bytes last = mesh_package(testkit::kit_sectioned_mesh(1, 2, 5));
  const PrebuiltStage twice{"Zweimal", {make_prebuilt_entry(kUsx, "Rifle", object_data(original, "Rifle"),
                                                            object_data(middle, "Rifle")),
                                        make_prebuilt_entry(kUsx, "Rifle", object_data(middle, "Rifle"),
                                                            object_data(last, "Rifle"))}};
  const Installed result = install(twice, kUsx, original);
  ASSERT_TRUE(result.bytes) << result.bytes.error();
  EXPECT_EQ(*result.bytes, last);
  EXPECT_EQ(result.report.back(), "Fertigteil Zweimal: Data\\StaticMeshes\\Ingredients_Obj.usx -- 2 Stueck(e) eingesetzt");
}

// Object parts are gathered and written into the package together: the result is byte for
// byte what replacing the objects one at a time gives, across a whole-file part and with one
// object patched twice.
TEST(InstallPrebuiltStage, GatheredObjectPartsGiveWhatSingleReplacementsGive) {
  const Bytes original = mesh_package();
  const Bytes grown_rifle = object_data(mesh_package(grown_square()), "Rifle");
  const Bytes sectioned_rifle = object_data(mesh_package(testkit::kit_sectioned_mesh(1, 2, 5)), "Rifle");
  const Bytes new_skin = Bytes(13, 9);
  const Bytes new_pistol = object_data(mesh_package(grown_square()), "Rifle");

  // The same replacements, one at a time.
  const auto replaced = [](const Bytes& bytes, std::string_view object, const Bytes& data) {
    const Package package = parse_package(bytes).value();
    std::size_t index = 0;
    while (package.exports[index].object_name != object) ++index;
    return replace_object_data(package, bytes, index, data).value();
  };
  const Bytes step1 = replaced(original, "Pistol", new_pistol);
  const Bytes step2 = replaced(step1, "Rifle", grown_rifle);
  const Bytes step3 = replaced(step2, "Skin", new_skin);
  const Bytes whole = replaced(step3, "Skin", Bytes(5, 1));  // a whole-file part makes this
  const Bytes step4 = replaced(whole, "Rifle", sectioned_rifle);
  const Bytes step5 = replaced(step4, "Pistol", grown_rifle);

  const PrebuiltStage stage{
      "Viele",
      {make_prebuilt_entry("Kit.uax", "Pistol", object_data(original, "Pistol"), new_pistol),
       make_prebuilt_entry("Kit.uax", "Rifle", object_data(original, "Rifle"), grown_rifle),
       make_prebuilt_entry("Kit.uax", "Skin", Bytes(40, 7), new_skin),
       make_prebuilt_entry("Kit.uax", std::nullopt, step3, whole),
       make_prebuilt_entry("Kit.uax", "Rifle", grown_rifle, sectioned_rifle),
       make_prebuilt_entry("Kit.uax", "Pistol", new_pistol, grown_rifle)}};
  const Installed result = install(stage, "Kit.uax", original);
  ASSERT_TRUE(result.bytes) << result.bytes.error();
  EXPECT_EQ(*result.bytes, step5);
  EXPECT_EQ(result.report.back(), "Fertigteil Viele: Kit.uax -- 6 Stueck(e) eingesetzt");

  // A part that fails after others were gathered is the one reported, and nothing is returned.
  PrebuiltStage broken = stage;
  broken.entries[4].original_digest[0] ^= 1;
  EXPECT_EQ(install(broken, "Kit.uax", original).bytes.error(),
            "Viele: Rifle in Kit.uax is not the game's original, the prebuilt data does not fit it.");
}

TEST(InstallPrebuiltStage, Messages) {
  const Bytes original = mesh_package();
  const Bytes rifle = object_data(original, "Rifle");
  const Bytes new_rifle = object_data(mesh_package(grown_square()), "Rifle");
  const auto with = [](PrebuiltEntry entry, const std::function<void(PrebuiltEntry&)>& change) {
    change(entry);
    return entry;
  };
  const PrebuiltEntry good = make_prebuilt_entry(kUsx, "Rifle", rifle, new_rifle);
  const PrebuiltEntry whole = make_prebuilt_entry(kUsx, std::nullopt, original, bytes_of("new"));

  testkit::PackageBuilder empty_first;
  empty_first.add_name("None");  // the bodies' property lists close with name 0
  empty_first.add_export("StaticMesh", "Rifle", {});
  empty_first.add_export("StaticMesh", "Rifle", rifle);  // not at its place: marks wrong, digest right

  struct Case {
    const char* label;
    PrebuiltEntry entry;
    Bytes package;
    std::string message;
  };
  const Case cases[] = {
      {"file not the original", whole, bytes_of("changed"),
       "S: Data\\StaticMeshes\\Ingredients_Obj.usx is not the game's original any more, the prebuilt data does not "
       "fit it."},
      {"file delta broken", with(whole, [](PrebuiltEntry& e) { e.delta = bytes_of("BSD2"); }), original,
       "S: Data\\StaticMeshes\\Ingredients_Obj.usx: the prebuilt data is not a delta."},
      {"file result differs", with(whole, [](PrebuiltEntry& e) { e.result_digest[0] ^= 1; }), original,
       "S: Data\\StaticMeshes\\Ingredients_Obj.usx did not come out as it was built. Nothing was installed."},
      {"not a package", good, bytes_of("no package here"),
       "Data\\StaticMeshes\\Ingredients_Obj.usx: Kein Unreal-Paket: Signatur 0x70206F6E, erwartet 0x9E2A83C1"},
      {"object missing", with(good, [](PrebuiltEntry& e) { e.object = "Knife"; }), original,
       "S: Knife is missing in Data\\StaticMeshes\\Ingredients_Obj.usx."},
      {"object not the original", good, mesh_package(grown_square()),
       "S: Rifle in Data\\StaticMeshes\\Ingredients_Obj.usx is not the game's original, the prebuilt data does not "
       "fit it."},
      {"object delta broken", with(good, [](PrebuiltEntry& e) { e.delta.resize(7); }), original,
       "S: Rifle: the prebuilt data ends too early."},
      {"object result differs", with(good, [](PrebuiltEntry& e) { e.result_digest[31] ^= 1; }), original,
       "S: Rifle did not come out as it was built. Nothing was installed."},
      // The first Rifle has no data and is passed over; the second is patched, but its tail block
      // was never at its place.
      {"marks wrong after the repair", good, empty_first.build(),
       "S: 1 jump marks in Data\\StaticMeshes\\Ingredients_Obj.usx are wrong. Nothing was installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Installed result = install(PrebuiltStage{"S", {c.entry}}, kUsx, c.package);
    ASSERT_FALSE(result.bytes.has_value());
    EXPECT_EQ(result.bytes.error(), c.message);
    EXPECT_TRUE(result.report.empty());
  }
}

TEST(InstallPrebuiltStage, ObjectOutsideThePackage) {
  // A last export whose serial size reaches past the end of the file.
  testkit::PackageBuilder b;
  b.add_export("StaticMesh", "Rifle", Bytes(100, 1));
  Bytes package = b.build();
  const ExportEntry entry = parse_package(package)->exports.back();
  const std::size_t size_at =
      package.size() - compact_index_len(entry.serial_offset) - compact_index_len(entry.serial_size);
  Bytes huge;
  write_compact_index(8000, huge);
  ASSERT_EQ(huge.size(), compact_index_len(entry.serial_size));
  std::copy(huge.begin(), huge.end(), package.begin() + static_cast<std::ptrdiff_t>(size_at));
  const PrebuiltStage stage{"S", {make_prebuilt_entry("a.usx", "Rifle", {}, {})}};
  EXPECT_EQ(install(stage, "a.usx", package).bytes.error(), "Rifle lies outside a.usx");
}

// A file of a few MiB whose bytes vary, so that the original's digest is worked out on a second
// thread while the delta is applied.
Bytes varied_file(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  std::uint32_t x = 2463534242u + seed;
  for (std::uint8_t& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

// A whole-file part of "Big.uax" built from the operations given (encoding the difference of
// files this large would take the test longer than the install does).
PrebuiltEntry whole_file_part(const Bytes& original, const Bytes& result, const std::vector<testkit::DeltaOp>& ops) {
  PrebuiltEntry entry;
  entry.target = "Big.uax";
  entry.original_digest = sha256(std::span<const std::uint8_t>(original));
  entry.result_digest = sha256(std::span<const std::uint8_t>(result));
  entry.delta = testkit::write_delta(static_cast<std::uint32_t>(original.size()),
                                     static_cast<std::uint32_t>(result.size()), ops);
  return entry;
}

// On a large file the checks run side by side, yet each refusal is the one that checking and
// applying step by step gives: a wrong original wins over a broken delta, and nothing comes out.
TEST(InstallPrebuiltStage, LargeFilesAreRefusedForTheFirstFailingCheck) {
  const Bytes original = varied_file(3 << 20, 1);
  Bytes result = original;
  result.resize(result.size() - 100);
  result[12345] ^= 0xFF;
  Bytes other = original;
  other[original.size() / 2] ^= 1;  // same length: the delta applies to it
  const auto size = static_cast<std::uint32_t>(result.size());
  const PrebuiltEntry good = whole_file_part(
      original, result,
      {testkit::copy_op(0, 12345), testkit::insert_op({result[12345]}), testkit::copy_op(12346, size - 12346)});
  PrebuiltEntry broken_delta = good;
  broken_delta.delta.resize(20);
  PrebuiltEntry wrong_result = good;
  wrong_result.result_digest[5] ^= 1;

  const Installed done = install(PrebuiltStage{"S", {good}}, "Big.uax", original);
  ASSERT_TRUE(done.bytes) << done.bytes.error();
  EXPECT_EQ(*done.bytes, result);

  struct Case {
    const char* label;
    PrebuiltEntry entry;
    const Bytes& package;
    std::string message;
  };
  const std::string not_original = "S: Big.uax is not the game's original any more, the prebuilt data does not fit it.";
  const Case cases[] = {
      {"another file", good, other, not_original},
      {"another file and a broken delta", broken_delta, other, not_original},
      {"another file and a wrong result", wrong_result, other, not_original},
      {"broken delta", broken_delta, original, "S: Big.uax: the prebuilt data ends too early."},
      {"wrong result", wrong_result, original, "S: Big.uax did not come out as it was built. Nothing was installed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Installed refused = install(PrebuiltStage{"S", {c.entry}}, "Big.uax", c.package);
    ASSERT_FALSE(refused.bytes.has_value());
    EXPECT_EQ(refused.bytes.error(), c.message);
    EXPECT_TRUE(refused.report.empty());
  }
}

// A digest handed from stage to stage spares the next stage digesting the same bytes, but every
// part is still checked against it; it is handed on only while it is the digest of the bytes.
TEST(InstallPrebuiltStage, TheDigestHandedOnIsThatOfTheBytes) {
  const Bytes a = varied_file(2 << 20, 2);
  Bytes b = a;
  b.insert(b.end(), {1, 2, 3, 4, 5, 6, 7});
  const Bytes c = bytes_of("third");
  const PrebuiltStage first{
      "Eins",
      {whole_file_part(a, b, {testkit::copy_op(0, static_cast<std::uint32_t>(a.size())),
                              testkit::insert_op({1, 2, 3, 4, 5, 6, 7})})}};
  const PrebuiltStage second{"Zwei", {whole_file_part(b, c, {testkit::insert_op(c)})}};
  const PrebuiltStage not_after_first{"Drei", {whole_file_part(a, c, {testkit::insert_op(c)})}};
  Lines report;

  std::optional<Sha256Digest> digest;
  const auto made = install_prebuilt_stage(first, "Big.uax", a, digest, {}, report);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(digest, sha256(b));
  std::optional<Sha256Digest> after_made = digest;
  const auto last = install_prebuilt_stage(second, "Big.uax", *made, after_made, {}, report);
  ASSERT_TRUE(last) << last.error();
  EXPECT_EQ(*last, c);
  EXPECT_EQ(after_made, sha256(c));
  std::optional<Sha256Digest> refused_digest = digest;
  EXPECT_EQ(install_prebuilt_stage(not_after_first, "Big.uax", *made, refused_digest, {}, report).error(),
            "Drei: Big.uax is not the game's original any more, the prebuilt data does not fit it.");

  // No part applied: the digest given is the digest of the same bytes; none given, none known.
  std::optional<Sha256Digest> unchanged = digest;
  ASSERT_TRUE(install_prebuilt_stage(PrebuiltStage{"Leer", {}}, "Big.uax", *made, unchanged, {}, report));
  EXPECT_EQ(unchanged, sha256(b));
  std::optional<Sha256Digest> none;
  ASSERT_TRUE(install_prebuilt_stage(PrebuiltStage{"Leer", {}}, "Big.uax", *made, none, {}, report));
  EXPECT_FALSE(none);

  // An object part after a whole-file part writes the package anew and its marks are mended: no
  // digest.
  const Bytes package = mesh_package();
  const Bytes built = mesh_package(grown_square());
  const PrebuiltStage mixed{"Gemischt",
                            {make_prebuilt_entry(kUsx, std::nullopt, package, package),
                             make_prebuilt_entry(kUsx, "Rifle", object_data(package, "Rifle"),
                                                 object_data(built, "Rifle"))}};
  std::optional<Sha256Digest> mixed_digest = sha256(package);
  const auto mended = install_prebuilt_stage(mixed, kUsx, package, mixed_digest, {}, report);
  ASSERT_TRUE(mended) << mended.error();
  EXPECT_EQ(*mended, built);
  EXPECT_FALSE(mixed_digest);

  // Only a whole-file part applied, but a left-out object part asks for the marks to be mended,
  // which changes the bytes the part's result digest was checked on.
  const Bytes stale = *replace_object_data(*parse_package(package), package, 0, object_data(built, "Rifle"));
  const PrebuiltStage left_out{"Ganz",
                               {make_prebuilt_entry(kUsx, std::nullopt, package, stale),
                                make_prebuilt_entry(kUsx, "Rifle", object_data(package, "Rifle"), {})}};
  std::optional<Sha256Digest> left_out_digest;
  const std::vector<std::string> rifle = {"Rifle"};
  const auto repaired = install_prebuilt_stage(left_out, kUsx, package, left_out_digest, rifle, report);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(*repaired, built);
  EXPECT_FALSE(left_out_digest);
}

}  // namespace
}  // namespace bs
