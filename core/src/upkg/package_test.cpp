/*
 * Feeds byte strings to the package reader and compares the parsed tables or the exact error,
 * including the offset, the bytes needed and the bytes present. For faulty input, raw_package lays
 * out a header and copies table bytes in unchecked, with small helpers writing single name and
 * export entries. Two tests use PackageBuilder instead, so its output and the reader are checked
 * against each other. The last test converts signed object references.
 */
#include "upkg/package.h"

#include <gtest/gtest.h>

#include <vector>

#include "reader/byte_writer.h"
#include "testkit/package_builder.h"
#include "upkg/object_index.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testkit::PackageBuilder;
using testkit::PackageLayout;

// Hand-assembled tables, for the faults that a well-formed writer never produces.
struct RawTables {
  // Counts are kept apart from the bytes, so a test can claim more entries than it supplies.
  std::uint32_t name_count = 0;
  Bytes names;
  std::uint32_t import_count = 0;
  Bytes imports;
  std::uint32_t export_count = 0;
  Bytes exports;
};

// Header, then names, imports and exports back to back. Plain headers are padded with zeros to
// 44 bytes; SCX headers carry the marker and `scx_text` (a compact length and its bytes).
Bytes raw_package(bool scx, std::uint16_t version, const RawTables& t, const Bytes& scx_text = {0x00}) {
  Bytes out;
  append_u32(out, kPackageTag);
  append_u16(out, version);
  append_u16(out, 0);
  append_u32(out, 0);
  // This extra word moves the table fields from byte 12 to byte 16, which puts the marker after
  // them at byte 40.
  if (scx) append_u32(out, 0xCAFEF00D);
  const std::size_t fields = out.size();
  // Zeros hold the place of the six fields, because the table offsets are known only after the
  // tables are appended.
  for (int i = 0; i < 6; ++i) append_u32(out, 0);
  if (scx) {
    append_u32(out, kScxMarker);
    append_bytes(out, scx_text);
  } else {
    // The plain fields end at byte 36. Zeros up to 44 fill the place where an SCX header has its
    // marker.
    out.resize(44, 0);
  }
  const auto name_offset = static_cast<std::uint32_t>(out.size());
  append_bytes(out, t.names);
  const auto import_offset = static_cast<std::uint32_t>(out.size());
  append_bytes(out, t.imports);
  const auto export_offset = static_cast<std::uint32_t>(out.size());
  append_bytes(out, t.exports);
  // The header lists exports before imports, though the tables lie the other way round. Tests
  // patch plain headers by these positions: name offset at 16, export offset at 24, import offset
  // at 32.
  put_u32(out, fields, t.name_count);
  put_u32(out, fields + 4, name_offset);
  put_u32(out, fields + 8, t.export_count);
  put_u32(out, fields + 12, export_offset);
  put_u32(out, fields + 16, t.import_count);
  put_u32(out, fields + 20, import_offset);
  return out;
}

// One name entry with flags 0. A plain length counts the terminator, so the last letter is
// overwritten: 1024 gives 1023 letters. An SCX length does not, so the 0 is added after 1024
// letters. For a length of 0 or less, back() would be a length byte, so the 0 is appended there
// too.
Bytes long_name_entry(std::int64_t length, bool scx) {
  Bytes out;
  write_compact_index(length, out);
  out.insert(out.end(), static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), 'n');
  if (scx || length <= 0) out.push_back(0);
  else out.back() = 0;
  append_u32(out, 0);
  return out;
}

Bytes header_only(std::size_t size) {
  Bytes out = {0xC1, 0x83, 0x2A, 0x9E};
  out.resize(size, 0);
  return out;
}

// The numbers in ende are the field's offset, the bytes it needs and the bytes left. A header of
// 34 bytes stops inside the import offset at 32, which gives 32, 4 and 2. Four zero bytes can be
// read, so there the tag comparison fails instead.
TEST(PackageReader, ShortOrForeignBytesFailAtTheExactField) {
  const struct {
    const char* name;
    Bytes bytes;
    PackageError error;
  } cases[] = {
      {"3 bytes", {0xC1, 0x83, 0x2A}, PackageError::from_read(ReadError::ende(0, 4, 3))},
      {"tag only", header_only(4), PackageError::from_read(ReadError::ende(4, 2, 0))},
      {"licensee cut", header_only(7), PackageError::from_read(ReadError::ende(6, 2, 1))},
      {"flags cut", header_only(10), PackageError::from_read(ReadError::ende(8, 4, 2))},
      {"export count missing", header_only(20), PackageError::from_read(ReadError::ende(20, 4, 0))},
      {"import offset cut", header_only(34), PackageError::from_read(ReadError::ende(32, 4, 2))},
      {"four zero bytes", {0, 0, 0, 0}, PackageError::kein_paket("Signatur 0x00000000, erwartet 0x9E2A83C1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = parse_package(c.bytes);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), c.error);
  }
  EXPECT_EQ(display_package_error(parse_package(Bytes{0xC1, 0x83, 0x2A}).error()),
            "Daten enden vorzeitig bei Offset 0 (brauche 4, habe 3)");
  EXPECT_EQ(display_package_error(parse_package(Bytes{0, 0, 0, 0}).error()),
            "Kein Unreal-Paket: Signatur 0x00000000, erwartet 0x9E2A83C1");
  EXPECT_EQ(debug_package_error(parse_package(Bytes{0, 0, 0, 0}).error()),
            "KeinPaket(\"Signatur 0x00000000, erwartet 0x9E2A83C1\")");
  EXPECT_EQ(debug_package_error(PackageError::from_read(ReadError::ende(12, 4, 0))),
            "Lese(Ende { offset: 12, brauche: 4, habe: 0 })");
}

// The marker takes bytes 40 to 43, so 43 bytes cannot hold it in full. The offsets of 43 equal the
// length, which is allowed for empty tables.
TEST(PackageReader, A43BytePackageIsPlainWhateverLiesAt40) {
  Bytes bytes = header_only(43);
  put_u32(bytes, 16, 43);  // name offset
  put_u32(bytes, 24, 43);  // export offset
  put_u32(bytes, 32, 43);  // import offset
  bytes[40] = 0xDE;
  bytes[41] = 0xAD;
  bytes[42] = 0xF0;
  const Package p = parse_package(bytes).value();
  EXPECT_FALSE(p.is_scx);
  EXPECT_FALSE(p.scx_text.has_value());
  EXPECT_EQ(p.name_offset, 43u);
}

// Text bytes are stored inverted: 0xB7 is H, 0xBA is E, and 0xFF is the 0 that ends the text. 0x7F
// gives 0x80, which is not valid UTF-8 alone and becomes U+FFFD. A bad length leaves the text
// unset, which differs from empty, and the package still parses.
TEST(PackageReader, ScxHeaderTextIsOptional) {
  Bytes negative;
  write_compact_index(-3, negative);
  negative.insert(negative.end(), {0xB7, 0xBA, 0xFF});
  // All 4097 bytes are present, so the length limit has to reject this text, not missing data.
  Bytes too_long;
  write_compact_index(4097, too_long);
  too_long.resize(too_long.size() + 4097, 0xB7);
  Bytes longest;
  write_compact_index(4096, longest);
  longest.resize(longest.size() + 4096, 0xB7);
  const struct {
    const char* name;
    Bytes field;
    std::optional<std::string> text;
  } cases[] = {
      {"inverted up to 0xFF", {0x04, 0xB7, 0xBA, 0xFF, 0x00}, "HE"},
      {"empty", {0x00}, ""},
      {"longest allowed", longest, std::string(4096, 'H')},
      {"too long", too_long, std::nullopt},
      {"negative length", negative, std::nullopt},
      {"bad UTF-8 replaced", {0x01, 0x7F}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Package p = parse_package(raw_package(true, 129, {}, c.field)).value();
    EXPECT_TRUE(p.is_scx);
    EXPECT_EQ(p.scx_text, c.text);
  }
  // A length that runs past the end of the package: the tables lie before it.
  Bytes cut = raw_package(true, 129, {}, {});
  put_u32(cut, 20, 44);
  put_u32(cut, 28, 44);
  put_u32(cut, 36, 44);
  // The length 0x0A claims 10 bytes and one follows. The counts are zero, so no table entry is
  // read from these bytes.
  cut.insert(cut.end(), {0x0A, 0xB7});
  const Package p = parse_package(cut).value();
  EXPECT_TRUE(p.is_scx);
  EXPECT_FALSE(p.scx_text.has_value());
}

// An offset equal to the length is valid for an empty table, but a greater one is an error even
// with a count of 0. With 44 bytes, a name offset of 45 gives ende(45, 0, 44).
TEST(PackageReader, TableOffsetsAtAndPastTheEnd) {
  Bytes at_end = raw_package(false, 129, {});
  const std::size_t len = at_end.size();
  EXPECT_TRUE(parse_package(at_end).has_value());

  Bytes one_name = at_end;
  put_u32(one_name, 12, 1);
  EXPECT_EQ(parse_package(one_name).error(), PackageError::from_read(ReadError::ende(len, 1, 0)));

  Bytes past = at_end;
  put_u32(past, 16, static_cast<std::uint32_t>(len + 1));
  EXPECT_EQ(parse_package(past).error(), PackageError::from_read(ReadError::ende(len + 1, 0, len)));

  Bytes imports_past = at_end;
  put_u32(imports_past, 32, 0xFFFFFFFF);
  EXPECT_EQ(parse_package(imports_past).error(), PackageError::from_read(ReadError::ende(0xFFFFFFFF, 0, len)));
}

TEST(PackageReader, NameEntryFaults) {
  // A plain name of version 63 has no length in front and runs to a 0 byte. Here that byte is
  // missing at offset 2.
  Bytes terminated_cut = {'a', 'b'};
  Bytes flags_cut = {0x02, 'a', 0x00, 0x10, 0x00};
  Bytes scx_no_terminator = {0x01, 'a', 0x41, 0, 0, 0, 0};
  Bytes scx_cut_after_name = {0x01, 'a'};
  const struct {
    const char* name;
    bool scx;
    std::uint16_t version;
    Bytes names;
    std::size_t error_at;  // relative to the name table; SIZE_MAX for Unplausibel
    ReadError error;
  } cases[] = {
      {"1025", false, 129, long_name_entry(1025, false), SIZE_MAX, ReadError::unplausibel("Namenslaenge 1025")},
      {"-1", false, 129, long_name_entry(-1, false), SIZE_MAX, ReadError::unplausibel("Namenslaenge -1")},
      {"scx 1025", true, 129, long_name_entry(1025, true), SIZE_MAX, ReadError::unplausibel("Namenslaenge 1025")},
      {"scx no terminator", true, 129, scx_no_terminator, SIZE_MAX,
       ReadError::unplausibel("Name ohne Nullterminator (0x41)")},
      {"scx ends after name", true, 129, scx_cut_after_name, 2, ReadError::ende(0, 1, 0)},
      {"terminated name runs off", false, 63, terminated_cut, 2, ReadError::ende(0, 1, 0)},
      {"flags cut", false, 64, flags_cut, 3, ReadError::ende(0, 4, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawTables t;
    t.name_count = 1;
    t.names = c.names;
    const Bytes bytes = raw_package(c.scx, c.version, t);
    const std::size_t table = bytes.size() - c.names.size();
    ReadError want = c.error;
    // The name table starts at a different place in plain and SCX packages, so the row's relative
    // offset is made absolute here.
    if (c.error_at != SIZE_MAX) want.offset = table + c.error_at;
    EXPECT_EQ(parse_package(bytes).error(), PackageError::from_read(want));
  }
  EXPECT_EQ(display_package_error(PackageError::from_read(ReadError::unplausibel("Namenslaenge 1025"))),
            "Unplausibler Wert: Namenslaenge 1025");

  for (bool scx : {false, true}) {
    RawTables t;
    t.name_count = 1;
    t.names = long_name_entry(1024, scx);
    const Package p = parse_package(raw_package(scx, 129, t)).value();
    EXPECT_EQ(p.names.at(0).size(), scx ? 1024u : 1023u);
  }
}

// Versions 63 and 64 lie on either side of the change in how plain packages store names.
TEST(PackageReader, NameLayoutFollowsVersionAndLayout) {
  const struct {
    const char* name;
    PackageLayout layout;
    std::uint16_t version;
  } cases[] = {
      {"plain 63, terminated", PackageLayout::Plain, 63},
      {"plain 64, length prefixed", PackageLayout::Plain, 64},
      {"scx 63, own layout", PackageLayout::Scx, 63},
      {"scx 129", PackageLayout::Scx, 129},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackageBuilder b(c.layout, c.version);
    b.add_name("None");
    b.add_export("StaticMesh", "Gewehr", {1, 2, 3});
    const Package p = parse_package(b.build()).value();
    EXPECT_EQ(p.version, c.version);
    EXPECT_EQ(p.is_scx, c.layout == PackageLayout::Scx);
    EXPECT_EQ(p.names.at(0), "None");
    ASSERT_EQ(p.exports.size(), 1u);
    EXPECT_EQ(p.exports[0].object_name, "Gewehr");
    EXPECT_EQ(p.exports[0].class_name, "StaticMesh");
  }
}

// One name "N", `imports` imports all named N, then the given export entries.
Package parse_exports(std::uint32_t imports, std::uint32_t exports, const Bytes& export_table,
                      std::uint32_t names = 1) {
  RawTables t;
  t.name_count = names;
  for (std::uint32_t i = 0; i < names; ++i) {
    write_compact_index(2, t.names);
    t.names.push_back(static_cast<std::uint8_t>('N' + i));
    t.names.push_back(0);
    append_u32(t.names, 0);
  }
  t.import_count = imports;
  for (std::uint32_t i = 0; i < imports; ++i) {
    write_compact_index(0, t.imports);
    write_compact_index(0, t.imports);
    append_u32(t.imports, 0);
    // Import i takes name index i, so with two names the two imports are called N and O.
    write_compact_index(i, t.imports);
  }
  t.export_count = exports;
  t.exports = export_table;
  return parse_package(raw_package(false, 129, t)).value();
}

// Writes super 0, outer -2 and fixed flags. A negative offset leaves the offset field out, as an
// entry of size 0 or less requires; an extra byte there would be read as the start of the next
// entry.
void export_entry(Bytes& out, std::int64_t cls, std::int64_t name, std::int64_t size, std::int64_t offset = -1) {
  write_compact_index(cls, out);
  write_compact_index(0, out);
  append_u32(out, 0xFFFFFFFE);
  write_compact_index(name, out);
  append_u32(out, 0x00070004);
  write_compact_index(size, out);
  if (offset >= 0) write_compact_index(offset, out);
}

// The entries lie back to back, so a reader expecting an offset after size 0 or -5 would misread
// the third one. The data ends at 200 + 3 = 203; the first two exports alone give no end.
TEST(PackageReader, ExportsWithoutDataHaveNoOffsetField) {
  Bytes table;
  export_entry(table, 0, 0, 0);
  export_entry(table, 0, 0, -5);
  export_entry(table, 0, 0, 3, 200);
  const Package p = parse_exports(0, 3, table);
  ASSERT_EQ(p.exports.size(), 3u);
  EXPECT_EQ(p.exports[0].serial_size, 0);
  EXPECT_EQ(p.exports[0].serial_offset, 0);
  EXPECT_EQ(p.exports[1].serial_size, -5);
  EXPECT_EQ(p.exports[1].serial_offset, 0);
  EXPECT_EQ(p.exports[2].serial_size, 3);
  EXPECT_EQ(p.exports[2].serial_offset, 200);
  EXPECT_EQ(p.exports[2].outer, -2);
  EXPECT_EQ(p.exports[2].object_flags, 0x00070004u);
  EXPECT_EQ(serial_data_end(p.exports), 203);
  EXPECT_EQ(serial_data_end(std::span(p.exports).first(2)), std::nullopt);
}

// A class reference of -n means import n - 1, and n means export n - 1, so -5 becomes import 4 and
// 9 becomes export 8. Placeholders show that converted index. Name indices are not converted, so
// -2 stays -2. In the first-export row the export is its own class.
TEST(PackageReader, ReferencesOutOfRangeResolveToPlaceholders) {
  const struct {
    const char* name;
    std::uint32_t imports;
    std::uint32_t exports;
    std::int64_t cls;
    std::int64_t name_index;
    std::string class_name;
    std::string object_name;
  } cases[] = {
      {"class 0", 0, 1, 0, 0, "Class", "N"},
      {"first import", 2, 1, -1, 0, "N", "N"},
      {"second import", 2, 1, -2, 1, "O", "O"},
      {"first export", 0, 1, 1, 1, "O", "O"},
      {"import past the end", 2, 1, -5, 0, "<import#4>", "N"},
      {"export past the end", 0, 3, 9, 0, "<export#8>", "N"},
      {"negative name", 0, 1, 0, -2, "Class", "<name#-2>"},
      {"name past the end", 0, 1, 0, 7, "Class", "<name#7>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes table;
    for (std::uint32_t i = 0; i < c.exports; ++i) export_entry(table, c.cls, c.name_index, 0);
    const Package p = parse_exports(c.imports, c.exports, table, 2);
    EXPECT_EQ(p.exports.at(0).class_name, c.class_name);
    EXPECT_EQ(p.exports.at(0).object_name, c.object_name);
  }
}

// The reader has to stop at the end of the data whatever the count says. Reserving room for
// 0xFFFFFFFF exports up front could exhaust memory before this error is reached.
TEST(PackageReader, CountsBeyondTheBytesEndAtTheFirstMissingEntry) {
  RawTables t;
  t.export_count = 0xFFFFFFFF;
  export_entry(t.exports, 0, 0, 0);
  const Bytes bytes = raw_package(false, 129, t);
  // The first export reads; the second finds no class byte.
  EXPECT_EQ(parse_package(bytes).error(), PackageError::from_read(ReadError::ende(bytes.size(), 1, 0)));

  RawTables names;
  names.name_count = 0x7FFFFFFF;
  const Bytes many_names = raw_package(true, 129, names);
  EXPECT_EQ(parse_package(many_names).error(), PackageError::from_read(ReadError::ende(many_names.size(), 1, 0)));
}

TEST(PackageReader, EveryTruncationOfARealPackageIsAnError) {
  PackageBuilder b(PackageLayout::Scx);
  const std::int64_t mesh = b.add_export("StaticMesh", "Pistole", Bytes(40, 7));
  b.add_export("Texture", "PistoleTex", Bytes(9, 1), static_cast<std::int32_t>(mesh));
  const Bytes full = b.build();
  // Without this check the loop below would also pass if the full package failed to parse.
  ASSERT_TRUE(parse_package(full).has_value());
  // The export table ends the file, so every shorter prefix misses some table byte. Each prefix
  // gets its own allocation so that the sanitizer sees any read past it.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(parse_package(prefix).has_value()) << n;
  }
}

// Zero refers to nothing, so indices shift by one: 3 is export 2, and import 4 goes back to -5.
TEST(ObjectIndex, ConvertsBothWays) {
  EXPECT_EQ(decode_object_index(0), ObjectRef{});
  EXPECT_EQ(decode_object_index(-1), (ObjectRef{ObjectRef::Kind::Import, 0}));
  EXPECT_EQ(decode_object_index(3), (ObjectRef{ObjectRef::Kind::Export, 2}));
  EXPECT_EQ(import_object_index(4), -5);
  EXPECT_EQ(export_object_index(8), 9);
}

}  // namespace
}  // namespace bs
