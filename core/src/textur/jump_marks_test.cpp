#include "textur/jump_marks.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "reader/byte_writer.h"
#include "testkit/package_builder.h"
#include "testkit/properties.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::PackageBuilder;

// One export of the test package: its body for a given absolute position of that body.
struct ExportSpec {
  std::string class_name;
  std::string object_name;
  std::function<Bytes(PackageBuilder&, std::uint32_t base)> body;
};

// The package with every body written for the position it ends up at: laid out once to learn
// the serial offsets (bodies keep their lengths whatever their base), then again.
Bytes build_package(const std::vector<ExportSpec>& exports) {
  auto build = [&](const std::vector<std::uint32_t>& bases) {
    PackageBuilder b;
    for (std::size_t i = 0; i < exports.size(); ++i)
      b.add_export(exports[i].class_name, exports[i].object_name, exports[i].body(b, bases[i]));
    return b.build();
  };
  const Bytes first = build(std::vector<std::uint32_t>(exports.size(), 0));
  auto parsed = parse_package(first);
  EXPECT_TRUE(parsed);
  std::vector<std::uint32_t> bases;
  for (const ExportEntry& e : parsed->exports) bases.push_back(static_cast<std::uint32_t>(e.serial_offset));
  return build(bases);
}

struct TextureSpec {
  std::vector<std::size_t> mip_sizes = {32, 8};
  std::int32_t uclamp = -1;       // written when not -1
  bool usize_as_byte = false;     // a one-byte USize, which the writer widens
  std::size_t trailing = 0;       // bytes after the last mip
  std::int64_t mip_count = -1;    // stored count when not -1 (no mips written then)
  std::int64_t shift = 0;         // added to the right base: marks off by this much
  bool later_none = false;        // the list ends with a second "None" of the name table
};

// A second "None" far enough down the name table that its compact index takes two bytes.
std::int64_t later_none(PackageBuilder& b) {
  b.add_name("None");
  for (int i = 0; b.add_name(fmt::format("Filler{}", i)) < 64; ++i) {
  }
  return b.add_name_again("None");
}

Bytes int_tag(PackageBuilder& b, std::string_view name, std::int32_t value) {
  return testkit::encode_property({b.add_name(name), PropertyInt{value}});
}

// A Texture body as the game writes it, with jump marks for a body that starts at `base`.
Bytes texture_body(PackageBuilder& b, std::uint32_t base, const TextureSpec& spec) {
  Bytes out;
  if (spec.usize_as_byte) {
    append_bytes(out, testkit::encode_property({b.add_name("USize"), PropertyByte{4}}));
  } else {
    append_bytes(out, int_tag(b, "USize", 4));
  }
  append_bytes(out, int_tag(b, "VSize", 4));
  if (spec.uclamp != -1) append_bytes(out, int_tag(b, "UClamp", spec.uclamp));
  append_bytes(out, testkit::encode_property({b.add_name("Format"), PropertyByte{3}}));
  write_compact_index(spec.later_none ? later_none(b) : b.add_name("None"), out);
  if (spec.mip_count != -1) {
    write_compact_index(spec.mip_count, out);
    return out;
  }
  write_compact_index(static_cast<std::int64_t>(spec.mip_sizes.size()), out);
  for (const std::size_t n : spec.mip_sizes) {
    const auto len = compact_index_len(static_cast<std::int64_t>(n));
    append_u32(out, static_cast<std::uint32_t>(base + spec.shift + out.size() + 4 + len + n));
    write_compact_index(static_cast<std::int64_t>(n), out);
    out.resize(out.size() + n, 0x5A);
    append_u32(out, 4);
    append_u32(out, 4);
    append_u8(out, 2);
    append_u8(out, 2);
  }
  out.resize(out.size() + spec.trailing, 0xEE);
  return out;
}

ExportSpec texture(std::string name, TextureSpec spec = {}, std::string class_name = "Texture") {
  return {std::move(class_name), std::move(name),
          [spec](PackageBuilder& b, std::uint32_t base) { return texture_body(b, base, spec); }};
}

ExportSpec other(std::string class_name, std::string name) {
  return {std::move(class_name), std::move(name), [](PackageBuilder& b, std::uint32_t) {
            Bytes out;
            write_compact_index(b.add_name("None"), out);
            append_bytes(out, Bytes{1, 2, 3, 4});
            return out;
          }};
}

TEST(TextureJumpMarks, PackageWithoutTextures) {
  Bytes package = build_package({other("StaticMesh", "Rifle"), other("Palette", "Pal")});
  const Bytes before = package;
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{0, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);
  EXPECT_EQ(package, before);
}

TEST(TextureJumpMarks, RightMarksCountAndSecondRefreshChangesNothing) {
  Bytes package = build_package({texture("A"), other("StaticMesh", "M"), texture("B", {.mip_sizes = {100, 64, 1}}),
                                 texture("Empty", {.mip_sizes = {}})});
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{3, {}}));
  const Bytes before = package;
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);
  EXPECT_EQ(package, before);
}

// The marks of the export at `index`, as stored.
std::vector<std::uint32_t> marks_of(const Bytes& package, std::size_t index) {
  auto parsed = parse_package(package);
  EXPECT_TRUE(parsed);
  const ExportEntry& e = parsed->exports.at(index);
  auto record = read_texture(std::span(package).subspan(e.serial_offset, e.serial_size), parsed->names);
  EXPECT_TRUE(record);
  std::vector<std::uint32_t> marks;
  for (const TextureMip& mip : record->mips) marks.push_back(mip.jump_mark);
  return marks;
}

TEST(TextureJumpMarks, BodyWrittenAtBaseZeroIsMovedToItsOffset) {
  // Marks written as if the body stood at 0: each is short by the export's serial offset.
  Bytes package = build_package({texture("Right"), {"Texture", "Stale", [](PackageBuilder& b, std::uint32_t) {
                                                      return texture_body(b, 0, {});
                                                    }}});
  const std::vector<std::uint32_t> before = marks_of(package, 1);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{1, {"Stale"}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 1u);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{2, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);

  const auto offset = static_cast<std::uint32_t>(parse_package(package)->exports[1].serial_offset);
  const std::vector<std::uint32_t> after = marks_of(package, 1);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] + offset);
}

TEST(TextureJumpMarks, RefreshBringsPropertiesIntoNormalForm) {
  // Marks right, but UClamp differs from USize: the rewrite changes the body all the same.
  Bytes package = build_package({texture("Clamp", {.uclamp = 2})});
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{1, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 1u);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{1, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);
  // UClamp, the third tag after USize and VSize (six bytes each), now holds the USize 4.
  const auto offset = static_cast<std::size_t>(parse_package(package)->exports[0].serial_offset);
  EXPECT_EQ(package[offset + 6 + 6 + 2], 4);
}

TEST(TextureJumpMarks, AListEndedByALaterNoneKeepsItsEnd) {
  // The name table lists "None" twice; the texture's list ends with the second one, whose index
  // takes two bytes. The rewrite must end it the same way, or the body would shrink.
  Bytes package = build_package({texture("Later", {.shift = 5, .later_none = true})});
  auto parsed = parse_package(package);
  ASSERT_TRUE(parsed);
  ASSERT_GE(std::count(parsed->names.begin(), parsed->names.end(), "None"), 2);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{0, {"Later"}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 1u);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{1, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);
}

TEST(TextureJumpMarks, OnlyTheFirstTwelveWrongNamesAreKept) {
  std::vector<ExportSpec> exports;
  for (int i = 0; i < 13; ++i) exports.push_back(texture("T" + std::to_string(i), {.shift = 7}));
  exports.push_back(texture("Good"));
  Bytes package = build_package(exports);
  auto check = check_texture_jump_marks(package);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->right, 1u);
  ASSERT_EQ(check->wrong.size(), 12u);
  EXPECT_EQ(check->wrong.front(), "T0");
  EXPECT_EQ(check->wrong.back(), "T11");
  EXPECT_EQ(refresh_texture_jump_marks(package), 13u);
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{14, {}}));
}

TEST(TextureJumpMarks, OtherClassesAndUnreadableBodiesAreNotLookedAt) {
  Bytes package = build_package({texture("Pal", {.shift = 3}, "Palette"), texture("Lower", {.shift = 3}, "texture"),
                                 texture("TooMany", {.mip_count = 33}), texture("Ok")});
  const Bytes before = package;
  EXPECT_EQ(check_texture_jump_marks(package), (TextureMarkCheck{1, {}}));
  EXPECT_EQ(refresh_texture_jump_marks(package), 0u);
  EXPECT_EQ(package, before);
}

TEST(TextureJumpMarks, ALengthChangeFailsAndLeavesThePackageAlone) {
  // "First" would be rewritten (stale marks), but "Narrow" grows by three bytes when its
  // one-byte USize becomes an IntProperty: nothing may be written.
  Bytes package = build_package({texture("First", {.shift = 5}), texture("Narrow", {.usize_as_byte = true})});
  const Bytes before = package;
  auto parsed = parse_package(package);
  const auto old_size = parsed->exports[1].serial_size;
  EXPECT_EQ(refresh_texture_jump_marks(package).error(), fmt::format("Narrow: {} statt {} B", old_size + 3, old_size));
  EXPECT_EQ(package, before);

  // Trailing bytes make the marks count as wrong, and the rewrite would drop them.
  Bytes trailing = build_package({texture("Tail", {.trailing = 2})});
  EXPECT_EQ(check_texture_jump_marks(trailing), (TextureMarkCheck{0, {"Tail"}}));
  EXPECT_FALSE(refresh_texture_jump_marks(trailing));
}

TEST(TextureJumpMarks, UnparsablePackageGivesTheReadersText) {
  Bytes junk = {1, 2, 3};
  auto expected = parse_package(junk);
  ASSERT_FALSE(expected);
  EXPECT_EQ(check_texture_jump_marks(junk).error(), display_package_error(expected.error()));
  EXPECT_EQ(refresh_texture_jump_marks(junk).error(), display_package_error(expected.error()));
  EXPECT_EQ(junk, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace bs
