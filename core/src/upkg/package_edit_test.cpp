/*
 * Checks package edits by building small packages in memory, editing them and comparing the output
 * bytes, the parsed tables or the refusal text. The first tests drive `replace_object_data` and
 * `append_objects` alone; the later ones send edit lists through `apply_package_edits` and
 * `edit_package_in_one_pass` and compare both with `in_turn`, which makes the same edits singly
 * and parses in between. The builders return bytes and parsed record together as a `Built`, and
 * tests for refusals or odd layouts then alter one or both. Export indexes and sizes appear as
 * literals throughout, so a change to a builder touches many expectations.
 */
#include "upkg/package_edit.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "reader/byte_writer.h"
#include "testkit/package_builder.h"
#include "upkg/package_edit_pass.h"
#include "upkg/table_writer.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::PackageBuilder;
using testkit::PackageLayout;

// The record holds offsets into `bytes`, so the two belong together. Several tests change one side
// on purpose to see how an edit treats a record and bytes that disagree.
struct Built {
  Bytes bytes;
  Package package;
};

// A failed parse is reported as a test failure but does not stop the test: the caller then gets an
// empty `Package` instead of an access to a missing value.
Built parse_built(Bytes bytes) {
  auto package = parse_package(bytes);
  EXPECT_TRUE(package.has_value()) << (package ? "" : display_package_error(package.error()));
  return {std::move(bytes), package.value_or(Package{})};
}

// Three objects with data, one without, inside one group: the layout the game's packages have.
Built three_objects(PackageLayout layout) {
  // Exports are numbered in the order they are added: 0 is the group without data, 1 Rifle with 40
  // bytes, 2 Skin with 25, 3 Shine with 7. Their data lies in the same order, directly after the
  // names and up to the import table, and the tests below count on both.
  PackageBuilder b(layout);
  const auto group = b.add_export_with_class(0, "Group", {});
  b.add_export("StaticMesh", "Rifle", Bytes(40, 0x11), static_cast<std::int32_t>(group));
  b.add_export("Texture", "Skin", Bytes(25, 0x22), static_cast<std::int32_t>(group));
  b.add_export("Shader", "Shine", Bytes(7, 0x33), static_cast<std::int32_t>(group), 0x00000004);
  return parse_built(b.build());
}

// The offset is used without a range check, so `package` must describe `bytes`. An export of size
// zero or less gives empty data, and its offset is not looked at.
Bytes data_of(const Built& p, std::size_t export_index) {
  const ExportEntry& e = p.package.exports[export_index];
  if (e.serial_size <= 0) return {};
  return Bytes(p.bytes.begin() + e.serial_offset, p.bytes.begin() + e.serial_offset + e.serial_size);
}

// Success becomes a fixed text as well, so a refusal test that compares messages fails readably
// when the edit unexpectedly goes through.
std::string edit_error(const std::expected<Bytes, PackageError>& result) {
  return result ? std::string("(no error)") : display_package_error(result.error());
}

class PackageEditLayouts : public ::testing::TestWithParam<PackageLayout> {};

// With 25 bytes replaced by 25 the shift is zero, so header, offsets and tables must come out bit
// for bit as they went in. Comparing the whole file catches a stray change anywhere outside the
// object's own range.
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

// Each target is shrunk, grown and emptied, always starting from the same input. For Rifle with
// its 40 bytes the lengths give shifts of -40, -39, -33, -15, 260 and 69960.
TEST_P(PackageEditLayouts, ReplacementsOfEveryLengthReadBack) {
  const Built in = three_objects(GetParam());
  for (const std::size_t target : {1u, 2u, 3u}) {
    for (const std::size_t length : {0u, 1u, 7u, 25u, 300u, 70000u}) {
      SCOPED_TRACE(testing::Message() << "export " << target << ", " << length << " bytes");
      const Bytes new_data(length, 0xA5);
      auto out = replace_object_data(in.package, in.bytes, target, new_data);
      ASSERT_TRUE(out.has_value()) << edit_error(out);
      const Built back = parse_built(*out);
      // Signed, because shorter data moves what follows towards the start of the file. Both table
      // offsets must move by exactly this amount, while the names in front stay put.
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
          // The replaced object keeps its place, since only what lies behind it moves. Emptied, it
          // has no offset to store and reads back with 0.
          EXPECT_EQ(after.serial_offset, length > 0 ? before.serial_offset : 0);
          EXPECT_EQ(data_of(back, i), new_data);
        } else {
          EXPECT_EQ(after.serial_size, before.serial_size);
          // Only objects that have data and lie behind the target move. With Skin grown from 25 to
          // 300 bytes, Shine moves by 275, Rifle stays, and the group without data keeps its
          // offset of 0.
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

// The record is the one parsed before the five bytes were added. Rifle gets its own data back, so
// the only difference left between input and output is the tail behind the export table, which the
// rewrite does not carry over.
TEST_P(PackageEditLayouts, TrailingBytesAreDropped) {
  Built in = three_objects(GetParam());
  const std::size_t length = in.bytes.size();
  in.bytes.insert(in.bytes.end(), {1, 2, 3, 4, 5});
  auto out = replace_object_data(in.package, in.bytes, 1, data_of(in, 1));
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  EXPECT_EQ(*out, Bytes(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(length)));
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, PackageEditLayouts, ::testing::Values(PackageLayout::Plain, PackageLayout::Scx));

// Only the record is spoiled, the bytes stay intact, so these refusals come from the numbers in
// the record. Some cases target export 1 but damage export 2 or 3: the range checks cover the
// other objects too, not just the one being replaced. An export offset equal to the import offset
// already counts as the wrong order.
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
    // A fresh copy for each case, so that one case's damage does not carry over into the next.
    Package package = base.package;
    c.spoil(package);
    EXPECT_EQ(edit_error(replace_object_data(package, base.bytes, c.target, Bytes(3, 1))), c.message);
  }
}

// Covers three things an append has to keep in step: a name entry, the data and an export entry
// for each new object. The object without data in the middle shows that it still takes a name and
// an export slot while adding nothing to the data area.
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

  // An entry here takes one length byte, the characters and five more bytes: 1+3+5 = 9 for Foo,
  // 1+5+5 = 11 for Empty and 9 for Bar. Together with the 9+0+300 bytes of data, the import table
  // moves by 29+309 = 338.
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
  // New exports take class, outer and flags from the template at index 2, but neither its name nor
  // its data. Each points to its own new name, numbered on from the old count `n`.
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

// An append without objects still lays the file out afresh. Since the gap before the import table
// and the tail behind the export table are both left out, the result must be the package as it was
// before the test put them in.
TEST(PackageEdit, AppendNothingRewritesTheTables) {
  Built in = three_objects(PackageLayout::Scx);
  const Bytes original = in.bytes;
  // Bytes between the object data and the import table, and after the export table.
  const Bytes gap = {0xDE, 0xAD, 0xBE, 0xEF};
  in.bytes.insert(in.bytes.begin() + in.package.import_offset, gap.begin(), gap.end());
  // Inserting the gap pushes both tables back by four bytes, so the two header fields that hold
  // their offsets must follow or the package would not parse. The fields lie in front of the gap
  // and have not moved themselves. `in.package` still has the old offsets here, hence the +4.
  put_u32(in.bytes, 36, in.package.import_offset + 4);
  put_u32(in.bytes, 28, in.package.export_offset + 4);
  in.bytes.insert(in.bytes.end(), {7, 7, 7});
  in = parse_built(in.bytes);
  auto out = append_objects(in.package, in.bytes, 0, {});
  ASSERT_TRUE(out.has_value()) << edit_error(out);
  EXPECT_EQ(*out, original);
}

// Here a case may spoil the record, the bytes or both, because an append also reads the name table
// from the bytes to find where the names end. The expected texts hold the offsets at which that
// reading stops.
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
         // The three offsets still rise, so the table order check passes and the refusal has to
         // come from reading names at a position beyond the end of the bytes.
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
         // All objects with data are put at offset 50. Rifle, the longest with 40 bytes, then ends
         // last at 90, which is still inside the names, and that end is the one the message
         // reports.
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

// The edits one at a time by the rules of the single edits, each on the parsed result of the one
// before. The package record given to the first differs from the bytes in the one field the edits
// never read (the import count), which keeps the one pass out of this reference.
std::expected<Bytes, PackageError> in_turn(const Built& in, std::span<const PackageEdit> edits) {
  Package apart = in.package;
  ++apart.import_count;
  // Makes sure that the changed count really turns the one pass away. If it stopped doing so, the
  // reference could end up being compared with itself.
  EXPECT_FALSE(edit_package_in_one_pass(apart, in.bytes, edits));
  Bytes current = in.bytes;
  Package parsed = apart;
  for (const PackageEdit& edit : edits) {
    const auto* replace = std::get_if<ReplaceObjectData>(&edit);
    const auto* append = std::get_if<AppendObjects>(&edit);
    auto out = replace ? replace_object_data(parsed, current, replace->export_index, replace->data)
                       : append_objects(parsed, current, append->template_index, append->objects);
    // The first refusal ends the run, and its error is the one the whole list must report. Later
    // edits are not tried.
    if (!out) return out;
    current = std::move(*out);
    // The last result is returned without being parsed. An edit whose output cannot be read back
    // therefore counts as a success at the end of the list, but as an error when another edit
    // follows it.
    if (&edit == &edits.back()) break;
    auto again = parse_package(current);
    if (!again) return std::unexpected(again.error());
    parsed = std::move(*again);
    // Parsing gives the true count again, so it has to be put out of step anew before each further
    // edit.
    ++parsed.import_count;
  }
  return current;
}

std::string outcome(const std::expected<Bytes, PackageError>& result) {
  if (!result) return "error: " + display_package_error(result.error());
  return fmt::format("{} bytes", result->size());
}

// The package with the data of the exports named "Gap…" left where it is but no longer theirs
// (serial size 0): bytes in the object data area that belong to no object.
Built with_stray_bytes(const Built& in) {
  // The copy ends where the export table begins, and the table is then written again behind it. As
  // the table comes last, entries may change their length without moving anything the header
  // points to. The number of entries stays the same, so no header field needs a change.
  Bytes out(in.bytes.begin(), in.bytes.begin() + in.package.export_offset);
  for (ExportEntry e : in.package.exports) {
    if (e.object_name.starts_with("Gap")) e.serial_size = 0;
    append_export_entry(out, e, e.serial_offset);
  }
  return parse_built(std::move(out));
}

// Objects with stray bytes before, between and after them, and bytes behind the export table.
Built spread_objects(PackageLayout layout) {
  // Once the Gap exports have lost their data, the area reads: 5 stray bytes, Rifle, 3 stray,
  // Skin, 4 stray, Shine, 9 stray. The Gap exports stay in the table, so Rifle is export 1, Skin 3
  // and Shine 6.
  PackageBuilder b(layout);
  b.add_export("Texture", "Gap0", Bytes(5, 0xE0));
  b.add_export("StaticMesh", "Rifle", Bytes(40, 0x11));
  b.add_export("Texture", "Gap1", Bytes(3, 0xE1));
  b.add_export("Texture", "Skin", Bytes(25, 0x22));
  b.add_export("Shader", "Empty", {});
  b.add_export("Texture", "Gap2", Bytes(4, 0xE2));
  b.add_export("Shader", "Shine", Bytes(7, 0x33));
  b.add_export("Texture", "Gap3", Bytes(9, 0xE3));
  Built in = with_stray_bytes(parse_built(b.build()));
  in.bytes.insert(in.bytes.end(), {0xAB, 0xCD});
  return in;
}

// Many edits at once give byte for byte what the single edits give one after another, and the
// one pass takes every ordinary package: it stands back only where the edits are refused or a
// result would not read back, and the edits then go one at a time.
TEST(PackageEdits, ManyAtOnceEqualTheSingleEditsInTurn) {
  // As named locals these live as long as the case list, so any view that an edit keeps of the
  // bytes stays valid.
  const Bytes longer(90, 0xA1), shorter(2, 0xA2), same(25, 0xA3), none;
  const std::vector<NewObject> two = {{"Foo", Bytes(9, 0x44)}, {"Bar", Bytes(300, 0x55)}};
  const std::vector<NewObject> empty_one = {{"Hollow", {}}};
  const std::vector<NewObject> long_name = {{std::string(1025, 'x'), Bytes(4, 1)}};
  enum Layouts { Both, ScxOnly, PlainOnly };
  // `refused` and `in_one_pass` are separate because both can be false: with an unreadable name in
  // the last edit the single edits succeed, yet the one pass stands back.
  struct Case {
    const char* what;
    std::vector<PackageEdit> edits;
    Layouts layouts;
    bool refused;      // the edits fail, in turn and at once alike
    bool in_one_pass;  // the one pass takes them
  };
  // Indexes above 3 mean objects that an earlier edit in the same list appended. In the case with
  // the appended template, the first append makes exports 4 and 5, the second makes 6 from
  // template 4, and the third makes 7 and 8 from 6, which has no data.
  const std::vector<Case> cases = {
      {"three objects, longer, shorter, empty",
       {ReplaceObjectData{3, longer}, ReplaceObjectData{1, shorter}, ReplaceObjectData{2, none}}, Both, false, true},
      {"the same length", {ReplaceObjectData{2, same}}, Both, false, true},
      {"one object twice", {ReplaceObjectData{1, longer}, ReplaceObjectData{1, shorter}}, Both, false, true},
      {"append, then replace a new and an old object",
       {AppendObjects{2, two}, ReplaceObjectData{5, shorter}, ReplaceObjectData{1, longer}}, ScxOnly, false, true},
      {"append from an appended template, an empty object",
       {AppendObjects{1, two}, AppendObjects{4, empty_one}, AppendObjects{6, two}}, ScxOnly, false, true},
      {"the last object emptied, then an append", {ReplaceObjectData{3, none}, AppendObjects{0, two}}, ScxOnly, false,
       true},
      {"an append of nothing between replacements",
       {ReplaceObjectData{2, longer}, AppendObjects{0, {}}, ReplaceObjectData{3, shorter}}, ScxOnly, false, true},
      {"a name too long to read back, as the last edit",
       {ReplaceObjectData{1, longer}, AppendObjects{0, long_name}}, ScxOnly, false, false},
      {"a name too long to read back, before another edit",
       {AppendObjects{0, long_name}, ReplaceObjectData{1, none}}, ScxOnly, true, false},
      {"an emptied object replaced again", {ReplaceObjectData{1, none}, ReplaceObjectData{1, longer}}, Both, true,
       false},
      {"an export past the table", {ReplaceObjectData{1, longer}, ReplaceObjectData{9, shorter}}, Both, true, false},
      {"an append to a plain package", {ReplaceObjectData{1, longer}, AppendObjects{0, two}}, PlainOnly, true, false},
  };
  for (const PackageLayout layout : {PackageLayout::Plain, PackageLayout::Scx}) {
    const Built in = three_objects(layout);
    for (const Case& c : cases) {
      if (c.layouts == (layout == PackageLayout::Scx ? PlainOnly : ScxOnly)) continue;
      SCOPED_TRACE(fmt::format("{} ({})", c.what, layout == PackageLayout::Scx ? "SCX" : "plain"));
      const auto expected = in_turn(in, c.edits);
      ASSERT_EQ(expected.has_value(), !c.refused) << outcome(expected);
      // Compares the error as well as the bytes, so a refused list must fail with the same error
      // as the edits made singly.
      EXPECT_EQ(apply_package_edits(in.package, in.bytes, c.edits), expected) << outcome(expected);
      const auto once = edit_package_in_one_pass(in.package, in.bytes, c.edits);
      EXPECT_EQ(once.has_value(), c.in_one_pass);
      if (once && expected) {
        EXPECT_TRUE(*once == *expected);
      }
    }
  }
}

// Random runs of edits on packages with stray bytes around and between the objects: at once and
// in turn agree every time, refusals included.
TEST(PackageEdits, RandomRunsAgreeWithTheSingleEditsInTurn) {
  const std::vector<Built> packages = {three_objects(PackageLayout::Plain), three_objects(PackageLayout::Scx),
                                       spread_objects(PackageLayout::Plain), spread_objects(PackageLayout::Scx)};
  // The fixed seed gives the same 400 runs each time, so a failing run can be found again by the
  // number in its trace. The four packages take turns and get 100 runs each.
  std::mt19937 random(62);
  std::size_t in_one_pass = 0;
  for (int run = 0; run < 400; ++run) {
    const Built& in = packages[static_cast<std::size_t>(run) % packages.size()];
    std::vector<Bytes> data;
    std::vector<std::vector<NewObject>> objects;
    // A run has at most six edits, so eight reserved places mean that neither vector reallocates.
    // Without this, growth could leave edits made earlier in the run with views of freed elements.
    data.reserve(8);
    objects.reserve(8);
    std::vector<PackageEdit> edits;
    // Mostly exports that have data, now and then any export or one past the table.
    std::size_t exports = in.package.exports.size();
    std::vector<std::size_t> holders;
    for (std::size_t i = 0; i < exports; ++i)
      if (in.package.exports[i].serial_size > 0) holders.push_back(i);
    // One pick in ten is the index just past the table, which must be refused. The lambda reads
    // `exports` by reference, so objects appended earlier in the run count as part of the table.
    const auto any_export = [&] { return random() % 10 == 0 ? exports : random() % exports; };
    const int count = 1 + static_cast<int>(random() % 6);
    for (int k = 0; k < count; ++k) {
      const auto fill = static_cast<std::uint8_t>(random());
      // Plain packages refuse an append, which would end most of their runs early, so it is drawn
      // once in twelve there and once in three for SCX.
      if (random() % (in.package.is_scx ? 3 : 12) == 0) {
        std::vector<NewObject>& added = objects.emplace_back();
        for (std::uint32_t n = random() % 3; n > 0; --n) {
          added.push_back({fmt::format("New{}_{}", run, added.size()), Bytes(random() % 50, fill)});
          // `exports` is raised only after the whole append, so this is the index the object will
          // get: with 4 exports, the second new object becomes 5.
          if (!added.back().data.empty()) holders.push_back(exports + added.size() - 1);
        }
        edits.push_back(AppendObjects{any_export(), added});
        exports += added.size();
      } else {
        const std::size_t length = random() % 4 == 0 ? 0 : random() % 80;  // emptied objects often
        const std::size_t pick = random() % 5 != 0 && !holders.empty() ? random() % holders.size() : holders.size();
        const std::size_t target = pick < holders.size() ? holders[pick] : any_export();
        // An emptied object cannot be replaced again, so it leaves the list to keep most runs
        // valid. One emptied through `any_export` stays in it, and a later pick of it gives a
        // refusal.
        if (length == 0 && pick < holders.size()) holders.erase(holders.begin() + static_cast<std::ptrdiff_t>(pick));
        edits.push_back(ReplaceObjectData{target, data.emplace_back(length, fill)});
      }
    }
    SCOPED_TRACE(run);
    const auto expected = in_turn(in, edits);
    EXPECT_EQ(apply_package_edits(in.package, in.bytes, edits), expected) << outcome(expected);
    const auto once = edit_package_in_one_pass(in.package, in.bytes, edits);
    // Stricter than agreement through the fallback: the names made here are short enough to read
    // back, so the one pass has to succeed exactly where the single edits do.
    EXPECT_EQ(once.has_value(), expected.has_value()) << outcome(expected);
    if (once && expected) {
      EXPECT_TRUE(*once == *expected);
    }
    in_one_pass += once.has_value();
  }
  // The one pass could agree with the reference by refusing a great deal, so more than half of the
  // 400 runs must really go through it.
  EXPECT_GT(in_one_pass, 200u) << "the one pass wrote too few of them";
}

// An append drops what lies between the last object's data and the import table: stray bytes
// there, and those behind objects that earlier edits emptied.
TEST(PackageEdits, AnAppendDropsWhatFollowsTheLastObjectsData) {
  const Built in = spread_objects(PackageLayout::Scx);
  ASSERT_EQ(in.package.exports[3].object_name, "Skin");
  ASSERT_EQ(in.package.exports[6].object_name, "Shine");
  const std::vector<NewObject> one = {{"Foo", Bytes(9, 0x44)}};
  const Bytes none;
  // Each list drops more than the one before. The first loses the 9 stray bytes behind Shine; with
  // Shine emptied the 4 before it go too; with Skin emptied another 3, which leaves Rifle last. In
  // the final list no object has data, so all 21 stray bytes go and the import table follows the
  // names directly.
  const std::vector<std::vector<PackageEdit>> runs = {
      {AppendObjects{0, one}},
      {ReplaceObjectData{6, none}, AppendObjects{0, one}},
      {ReplaceObjectData{6, none}, ReplaceObjectData{3, none}, AppendObjects{1, one}},
      {ReplaceObjectData{6, none}, ReplaceObjectData{1, none}, ReplaceObjectData{3, none}, AppendObjects{0, {}}},
  };
  for (const auto& edits : runs) {
    SCOPED_TRACE(edits.size());
    const auto expected = in_turn(in, edits);
    ASSERT_TRUE(expected) << outcome(expected);
    const auto once = edit_package_in_one_pass(in.package, in.bytes, edits);
    ASSERT_TRUE(once);
    EXPECT_TRUE(*once == *expected) << once->size() << " bytes instead of " << expected->size();
  }
}

// Layouts that one pass cannot edit as the single edits do go one edit at a time, with the same
// result: objects sharing their data, and data inside the name table.
TEST(PackageEdits, OddLayoutsGoOneEditAtATime) {
  const Built in = three_objects(PackageLayout::Scx);
  Bytes shared(in.bytes.begin(), in.bytes.begin() + in.package.export_offset);
  Bytes inside_names = shared;
  for (std::size_t i = 0; i < in.package.exports.size(); ++i) {
    const ExportEntry& e = in.package.exports[i];
    // Skin keeps its size but points to the start of Rifle's data, so the two ranges overlap.
    append_export_entry(shared, e, i == 2 ? in.package.exports[1].serial_offset : e.serial_offset);
    // Rifle's data now starts at the first name entry, before the end of the names, where the one
    // pass does not accept object data.
    append_export_entry(inside_names, e, i == 1 ? in.package.name_offset : e.serial_offset);
  }
  const Bytes data(12, 0x77);
  const std::vector<NewObject> one = {{"Foo", Bytes(3, 0x44)}};
  const std::vector<PackageEdit> edits = {ReplaceObjectData{3, data}, AppendObjects{0, one},
                                          ReplaceObjectData{1, data}};
  for (const Bytes& bytes : {shared, inside_names}) {
    const Built odd = parse_built(bytes);
    EXPECT_FALSE(edit_package_in_one_pass(odd.package, odd.bytes, edits));
    const auto expected = in_turn(odd, edits);
    EXPECT_EQ(apply_package_edits(odd.package, odd.bytes, edits), expected) << outcome(expected);
  }
}

}  // namespace
}  // namespace bs
