/*
 * Tests the prebuilt stage parser and the package name matching. Valid stages come from the
 * testkit writer, and the failure cases are made by cutting those bytes short or overwriting a
 * length or count in them. The expected messages are compared word for word, so changing a parser
 * message means changing it here too. The matching tests give each entry a one-letter object,
 * which lets a result be written as a short string.
 */
#include "stages/prebuilt_stage.h"

#include <gtest/gtest.h>

#include "testkit/prebuilt_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::bytes_of;

// The digests run 0 to 31 and 255 down to 224, so they differ in each byte and a parser that
// swapped them would fail the round trip.
PrebuiltEntry entry(std::string target, std::optional<std::string> object, Bytes delta) {
  PrebuiltEntry e;
  e.target = std::move(target);
  e.object = std::move(object);
  for (std::size_t i = 0; i < 32; ++i) {
    e.original_digest[i] = static_cast<std::uint8_t>(i);
    e.result_digest[i] = static_cast<std::uint8_t>(0xFF - i);
  }
  e.delta = std::move(delta);
  return e;
}

// One entry with an object and one without, so both states of the has-object byte are covered.
PrebuiltStage two_entry_stage() {
  return PrebuiltStage{"Gewehr",
                       {entry("StaticMeshes\\Ingredients_Obj.usx", "Rifle", bytes_of("BSD1delta")),
                        entry("Maps.dds", std::nullopt, bytes_of("BSD1whole"))}};
}

TEST(ParsePrebuiltStage, ReadsWhatTheWriterWrote) {
  const PrebuiltStage stage = two_entry_stage();
  // The second argument is what the writer stores as object name for an entry that has none. The
  // parser has to drop it, or the comparison with `stage` would fail.
  const auto parsed = parse_prebuilt_stage(testkit::write_prebuilt_stage(stage, "ignored name"));
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, stage);
  EXPECT_FALSE(parsed->entries[1].object.has_value());
}

TEST(ParsePrebuiltStage, ZeroEntriesParseAndOneExtraByteDoesNot) {
  Bytes bytes = testkit::write_prebuilt_stage(PrebuiltStage{"leer", {}});
  const auto parsed = parse_prebuilt_stage(bytes);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->name, "leer");
  EXPECT_TRUE(parsed->entries.empty());
  // The entry count is still 0, so this byte belongs to nothing and only the check at the end of
  // the parse can notice it.
  bytes.push_back(0);
  EXPECT_EQ(parse_prebuilt_stage(bytes).error(), "the prebuilt stage has bytes left over");
}

// Overwrites four bytes in little-endian order. `bytes` is taken by value, so the caller's `good`
// stays intact for the next case.
Bytes with_u32_at(Bytes bytes, std::size_t pos, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[pos + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return bytes;
}

TEST(ParsePrebuiltStage, Messages) {
  const Bytes good = testkit::write_prebuilt_stage(two_entry_stage());
  // Offsets in `good`: name length at 4, name "Gewehr" at 8, count at 14, first target length at 18.
  const std::size_t first_target_end = 18 + 4 + std::string("StaticMeshes\\Ingredients_Obj.usx").size();
  struct Case {
    const char* label;
    Bytes bytes;
    const char* message;
  };
  // The first target is 32 bytes long, so `first_target_end` is 54. The flag, the length and
  // "Rifle" take 1 + 4 + 5 bytes, which puts the digests at 64, the delta length at 128 and the
  // 9-byte delta at 132. A cut inside a u32 gives the "data" message, a cut inside the bytes it
  // announces or at the flag gives the "stage" message. The huge count reads both real entries and
  // then fails on the length of a third target.
  const Case cases[] = {
      {"empty", {}, "this is not a prebuilt stage"},
      {"three bytes", bytes_of("BSF"), "this is not a prebuilt stage"},
      {"wrong magic", bytes_of("BSD1\0\0\0\0"), "this is not a prebuilt stage"},
      {"no name length", bytes_of("BSF1"), "the prebuilt data ends too early"},
      {"name length cut", Bytes(good.begin(), good.begin() + 6), "the prebuilt data ends too early"},
      {"name longer than the rest", with_u32_at(good, 4, 0xFFFFFFF0), "the prebuilt stage ends too early"},
      {"no count", Bytes(good.begin(), good.begin() + 14), "the prebuilt data ends too early"},
      {"count cut", Bytes(good.begin(), good.begin() + 16), "the prebuilt data ends too early"},
      {"huge count", with_u32_at(good, 14, 0xFFFFFFFF), "the prebuilt data ends too early"},
      {"no has-object byte", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(first_target_end)),
       "the prebuilt stage ends too early"},
      {"digests cut", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(first_target_end + 1 + 4 + 5 + 63)),
       "the prebuilt stage ends too early"},
      {"delta length cut",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(first_target_end + 1 + 4 + 5 + 64 + 2)),
       "the prebuilt data ends too early"},
      {"delta cut",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(first_target_end + 1 + 4 + 5 + 64 + 4 + 8)),
       "the prebuilt stage ends too early"},
      {"delta length huge", with_u32_at(good, first_target_end + 1 + 4 + 5 + 64, 0xFFFFFFFF),
       "the prebuilt stage ends too early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto parsed = parse_prebuilt_stage(c.bytes);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error(), c.message);
  }
}

TEST(ParsePrebuiltStage, RefusesBrokenUtf8InEveryName) {
  // In order: a lead byte without its continuation, a byte that UTF-8 never uses, an encoded
  // surrogate, and an overlong form of a slash.
  for (const char* broken : {"\xC3", "\xFF", "\xED\xA0\x80", "\xC0\xAF"}) {
    SCOPED_TRACE(broken);
    EXPECT_EQ(parse_prebuilt_stage(testkit::write_prebuilt_stage(PrebuiltStage{broken, {}})).error(),
              "the prebuilt stage carries a broken name");
    EXPECT_EQ(parse_prebuilt_stage(testkit::write_prebuilt_stage(PrebuiltStage{"s", {entry(broken, "o", {})}})).error(),
              "the prebuilt stage carries a broken name");
    // The object name is checked even when the entry has no object.
    EXPECT_EQ(parse_prebuilt_stage(testkit::write_prebuilt_stage(PrebuiltStage{"s", {entry("t", std::nullopt, {})}}, broken))
                  .error(),
              "the prebuilt stage carries a broken name");
  }
  // The name holds a real U+FFFD. It must pass, because the parser compares the converted text
  // with the input and does not search for replacement characters.
  EXPECT_TRUE(parse_prebuilt_stage(testkit::write_prebuilt_stage(PrebuiltStage{"Gro\xC3\x9F \xEF\xBF\xBD", {}})));
}

TEST(ParsePrebuiltStage, EveryCutOfAValidStageFailsCleanly) {
  const Bytes good = testkit::write_prebuilt_stage(two_entry_stage());
  // Stops one byte short of the full size, since the whole stage is valid.
  for (std::size_t size = 0; size < good.size(); ++size) {
    const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(parse_prebuilt_stage(cut).has_value()) << size;
  }
}

TEST(ReadPrebuiltName, AdvancesThePosition) {
  // Two names back to back: length 3 with "abc" ends at 4 + 3 = 7, and the empty name takes only
  // its length and ends at 11. The third read finds no bytes left.
  const Bytes bytes = {3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};
  std::size_t pos = 0;
  EXPECT_EQ(read_prebuilt_name(bytes, pos).value(), "abc");
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(read_prebuilt_name(bytes, pos).value(), "");
  EXPECT_EQ(pos, 11u);
  EXPECT_EQ(read_prebuilt_name(bytes, pos).error(), "the prebuilt data ends too early");
}

TEST(ParsePrebuiltStages, NamesTheBlobThatFails) {
  const Bytes good = testkit::write_prebuilt_stage(two_entry_stage());
  const Bytes bad = bytes_of("nope");
  // The blobs hold only spans, so `good` and `bad` must outlive them.
  const NamedStageBlob blobs[] = {{"stage-a", good}, {"stage-b", bad}};
  EXPECT_EQ(parse_prebuilt_stages(blobs).error(), "stage-b: this is not a prebuilt stage");
  // A span of length 1 leaves out the failing blob.
  const auto both = parse_prebuilt_stages(std::span(blobs, 1));
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->size(), 1u);
}

TEST(EntriesMatchingName, MatchesByTrailingPathEitherWay) {
  const std::vector<PrebuiltEntry> entries = {
      entry("Ingredients_Obj.usx", "a", {}),
      entry("Data\\StaticMeshes\\INGREDIENTS_OBJ.USX", "b", {}),
      entry("Data/StaticMeshes/Ingredients_Obj.usx", "c", {}),
      entry("MyIngredients_Obj.usx", "d", {}),
      entry("Ingredients_Tex.utx", "e", {}),
  };
  // Dereferences `object` without a check, which works because each entry above has one.
  const auto objects = [](const std::vector<const PrebuiltEntry*>& found) {
    std::string out;
    for (const PrebuiltEntry* e : found) out += *e->object;
    return out;
  };
  // "d" stays out because the character before the suffix is 'y', not a separator.
  EXPECT_EQ(objects(entries_matching_name(entries, "ingredients_obj.usx")), "abc");
  // Separators inside the names are compared as they stand.
  EXPECT_EQ(objects(entries_matching_name(entries, "StaticMeshes\\Ingredients_Obj.usx")), "ab");
  // "a" matches because the package path ends with it, "c" is equal apart from case, and "b" fails
  // on its backslashes.
  EXPECT_EQ(objects(entries_matching_name(entries, "Data/StaticMeshes/ingredients_obj.usx")), "ac");
  EXPECT_EQ(objects(entries_matching_name(entries, "Other\\Ingredients_Obj.usx")), "a");
  EXPECT_EQ(objects(entries_matching_name(entries, "Ingredients_Obj.usx.bak")), "");
}

}  // namespace
}  // namespace bs
