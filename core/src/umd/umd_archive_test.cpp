/*
 * Tests the container reader from the inside out: damaged footers and directories, name decoding,
 * lookup by name, and last whole files on disk. Most containers are built in memory, either byte
 * by byte through container_with_directory and compact, to place a fault exactly, or through
 * UmdBuilder when only the contents matter. Lookup tests run the same cases with the name index
 * and without it, because both ways have to give the same answers. Errors are mostly compared as
 * whole values, so message texts and byte positions are part of what is fixed here.
 */
#include "umd/umd_archive.h"

#include <gtest/gtest.h>

#include <optional>

#include "reader/byte_writer.h"
#include "testkit/files.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "umd/umd_name_index.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::UmdBuilder;
using testkit::UmdDirectoryEntry;

// A container whose directory is `directory` as given, right after `data`.
Bytes container_with_directory(const Bytes& directory, std::size_t data = 16) {
  Bytes out(data, 0xAB);
  append_bytes(out, directory);
  // The footer is built before it is appended, so out.size() + 20 is the size of the finished
  // file. With the default 16 data bytes dir_offset is 16.
  append_bytes(out, testkit::umd_footer(static_cast<std::uint32_t>(data), static_cast<std::uint32_t>(out.size() + 20)));
  return out;
}

Bytes compact(std::int64_t value) {
  Bytes out;
  write_compact_index(value, out);
  return out;
}

// Each case breaks one condition of the footer check, in the order the reader tests them: length,
// magic, then dir_offset.
TEST(UmdDirectory, FooterFaults) {
  // The footer alone, with dir_offset 0: the directory would have to end where it starts, and 0 >=
  // 20 - 20 is refused.
  Bytes exactly_footer = testkit::umd_footer(0, 20);
  Bytes wrong_magic = container_with_directory(compact(0));
  // The magic is the footer's first word and stored low byte first, so clearing this byte turns
  // 0x9FE3C5A3 into 0x9FE3C500, the value the message shows.
  wrong_magic[wrong_magic.size() - 20] = 0x00;
  Bytes dir_in_footer = container_with_directory(compact(0), 16);
  // The offset field lies 4 bytes into the footer, hence size - 16. The file has 16 + 1 + 20 = 37
  // bytes, so 17 is the first offset refused.
  put_u32(dir_in_footer, dir_in_footer.size() - 16, 17);  // dir_offset = file size - 20
  Bytes dir_behind = dir_in_footer;
  // Close to the top of the 32-bit range, where adding the footer size in 32 bits would wrap
  // around.
  put_u32(dir_behind, dir_behind.size() - 16, 0xFFFFFFF0);
  const struct {
    const char* name;
    Bytes file;
    ArchiveError error;
  } cases[] = {
      {"empty", {}, ArchiveError::kein_archiv("Datei zu klein (0 Bytes) fuer einen Fussblock")},
      {"19 bytes", Bytes(19, 0xA3), ArchiveError::kein_archiv("Datei zu klein (19 Bytes) fuer einen Fussblock")},
      {"20 bytes, good magic", exactly_footer, ArchiveError::kein_archiv("dir_offset 0x00000000 liegt hinter der Tabelle")},
      {"wrong magic", wrong_magic,
       ArchiveError::kein_archiv(
           "Kennung 0x9FE3C500 statt 0x9FE3C5A3 am Dateiende (der Kopf dieses Formats steht HINTEN)")},
      {"dir_offset at the footer", dir_in_footer, ArchiveError::kein_archiv("dir_offset 0x00000011 liegt hinter der Tabelle")},
      {"dir_offset far behind", dir_behind, ArchiveError::kein_archiv("dir_offset 0xFFFFFFF0 liegt hinter der Tabelle")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_umd_file(c.file).error(), c.error);
  }
  EXPECT_EQ(display_archive_error(parse_umd_file(Bytes(19, 0)).error()),
            "Kein Epic-Archiv: Datei zu klein (19 Bytes) fuer einen Fussblock");
}

// ReadError::ende carries the position, the bytes needed and the bytes left. The expected values
// pin down which read failed, not merely that decoding failed.
TEST(UmdDirectory, DirectoryFaultsWithExactPositions) {
  // One entry with a claimed name length and a separately chosen number of name bytes. With (10,
  // 4) the name starts at 2, after two one-byte compact values, and the error is ende(2, 10, 4).
  // With 4097 all the bytes are present, so only the length limit can refuse it.
  auto entry_bytes = [](std::int64_t length, std::size_t name_bytes) {
    Bytes out = compact(1);
    append_bytes(out, compact(length));
    out.resize(out.size() + name_bytes, 'x');
    return out;
  };
  Bytes cut_u32 = testkit::umd_directory_bytes({{"ab", 1, 2, 3}});
  // The full directory takes 1 + 1 + 3 + 12 = 17 bytes, the name being stored with its zero. Cut
  // to 15, the flags start at 13 and have 2 of their 4 bytes, hence ende(13, 4, 2).
  cut_u32.resize(cut_u32.size() - 2);  // flags lack two bytes
  // A compact index whose first byte announces another one that does not follow.
  Bytes cut_count = {0x40};
  const struct {
    const char* name;
    Bytes directory;
    ArchiveError error;
  } cases[] = {
      {"count too large", compact(10'000'001), ArchiveError::kein_archiv("Unplausible Eintragsanzahl 10000001")},
      {"count negative", compact(-1), ArchiveError::kein_archiv("Unplausible Eintragsanzahl -1")},
      {"count cut", cut_count, ArchiveError::from_read(ReadError::ende(1, 1, 0))},
      {"name length 0", entry_bytes(0, 0), ArchiveError::from_read(ReadError::unplausibel("Namenslaenge 0"))},
      {"name length 4097", entry_bytes(4097, 4097), ArchiveError::from_read(ReadError::unplausibel("Namenslaenge 4097"))},
      {"name cut", entry_bytes(10, 4), ArchiveError::from_read(ReadError::ende(2, 10, 4))},
      {"flags cut", cut_u32, ArchiveError::from_read(ReadError::ende(13, 4, 2))},
      {"count past entries", compact(10'000'000), ArchiveError::from_read(ReadError::ende(4, 1, 0))},
  };
  // The second check also shows that decoding stops at the footer: behind the lone 0x40 the whole
  // file still has 20 bytes, yet the error reports none left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_umd_directory(c.directory).error(), c.error);
    // Inside a whole file the positions stay relative to the directory.
    EXPECT_EQ(parse_umd_file(container_with_directory(c.directory)).error(), c.error);
  }
  EXPECT_EQ(display_archive_error(ArchiveError::from_read(ReadError::unplausibel("Namenslaenge 0"))),
            "Tabellenfehler: Unplausibler Wert: Namenslaenge 0");
  EXPECT_EQ(debug_archive_error(ArchiveError::from_read(ReadError::ende(12, 4, 2))),
            "Lese(Ende { offset: 12, brauche: 4, habe: 2 })");
  // Quotes inside the message are escaped in the debug form.
  EXPECT_EQ(debug_archive_error(ArchiveError::kein_archiv("Name \"x\"")), "KeinArchiv(\"Name \\\"x\\\"\")");
  EXPECT_EQ(display_archive_error(ArchiveError::io("Zugriff verweigert")), "E/A-Fehler: Zugriff verweigert");
}

TEST(UmdDirectory, NamesCountsAndTrailingBytes) {
  // The longest name allowed: 4095 characters and the zero make the limit of 4096.
  Bytes longest = compact(1);
  append_bytes(longest, compact(4096));
  longest.resize(longest.size() + 4095, 'a');
  longest.push_back(0);
  // Bytes 0 to 11 fill the three words, so the offset read from 0, 1, 2, 3 must be 0x03020100.
  for (int i = 0; i < 12; ++i) longest.push_back(static_cast<std::uint8_t>(i));
  const auto one = decode_umd_directory(longest).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name.size(), 4095u);
  EXPECT_EQ(one[0].offset, 0x03020100u);

  // No entries, then anything: ignored.
  Bytes none = compact(0);
  none.insert(none.end(), {1, 2, 3, 4, 5});
  EXPECT_TRUE(decode_umd_directory(none).value().empty());

  // Bytes after the first zero are dropped; a name without a zero keeps all its bytes; a name
  // that is not UTF-8 keeps its raw bytes beside the readable text.
  Bytes odd = compact(3);
  // The length covers all six bytes, including those after the first zero; the reader must skip
  // them all to find the offset word in the right place.
  append_bytes(odd, compact(6));
  odd.insert(odd.end(), {'a', 'b', 0, 'c', 'd', 0});
  for (int i = 0; i < 12; ++i) odd.push_back(0);
  append_bytes(odd, compact(3));
  odd.insert(odd.end(), {'x', 'y', 'z'});
  for (int i = 0; i < 12; ++i) odd.push_back(0);
  append_bytes(odd, compact(4));
  odd.insert(odd.end(), {'M', 0xE4, 'P', 0});
  for (int i = 0; i < 12; ++i) odd.push_back(0);
  const auto entries = decode_umd_directory(odd).value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "ab");
  EXPECT_EQ(entries[1].name, "xyz");
  // 0xE4 starts a multi-byte UTF-8 sequence that "P" does not continue, so it becomes U+FFFD, the
  // bytes EF BF BD, while raw_name keeps it.
  EXPECT_EQ(entries[2].name, "M\xEF\xBF\xBDP");
  EXPECT_EQ(entries[2].raw_name, "M\xE4P");
}

TEST(UmdDirectory, TenMillionEntriesPassTheBoundButNotTheBytes) {
  // The count is allowed; the bytes behind it cannot hold the entries, and nothing is reserved
  // beyond what they could hold.
  Bytes directory = compact(10'000'000);
  // The count itself takes 4 bytes, so the first name length is looked for at position 4 with 0
  // bytes left.
  EXPECT_EQ(decode_umd_directory(directory).error(), ArchiveError::from_read(ReadError::ende(4, 1, 0)));
}

// Two entries share the file name Ingredients_Obj.usx, one with backslashes and one with slashes,
// so a bare name is ambiguous and a longer path has to decide.
UmdArchive sample_archive() {
  UmdBuilder b;
  b.add_entry("Data\\Animations\\ESam.ukx", {1});
  b.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", {2});
  b.add_entry("Data/Textures/Ingredients_Obj.usx", {3});
  b.add_entry("Data\\Magma\\DataPC\\hud_PC.mgb", {4});
  b.add_entry("readme.txt", {5});
  return parse_umd_file(b.build()).value();
}

// Besides case, the cases fix that the two separators are not interchangeable, that a trailing
// part must begin at a path component ("sam.ukx" fails), and that a leading separator in the
// wanted name is matched literally.
TEST(UmdLookup, FullAndTrailingNamesIgnoringCase) {
  UmdArchive archive = sample_archive();
  const struct {
    const char* wanted;
    std::expected<std::string, std::string> found;
  } cases[] = {
      {"ESAM.UKX", "Data\\Animations\\ESam.ukx"},
      {"animations\\esam.ukx", "Data\\Animations\\ESam.ukx"},
      {"data\\animations\\esam.ukx", "Data\\Animations\\ESam.ukx"},
      {"README.TXT", "readme.txt"},
      {"Ingredients_Obj.usx", std::unexpected("Ingredients_Obj.usx matches more than one container entry")},
      {"StaticMeshes\\Ingredients_Obj.usx", "Data\\StaticMeshes\\Ingredients_Obj.usx"},
      {"textures/ingredients_obj.usx", "Data/Textures/Ingredients_Obj.usx"},
      {"Textures\\Ingredients_Obj.usx", std::unexpected("Textures\\Ingredients_Obj.usx is not in the container")},
      {"Obj.usx", std::unexpected("Obj.usx is not in the container")},
      {"sam.ukx", std::unexpected("sam.ukx is not in the container")},
      {"\\ESam.ukx", std::unexpected("\\ESam.ukx is not in the container")},
  };
  // Once through the index built on reading, once by walking the entries.
  for (bool indexed : {true, false}) {
    // Without an index the lookup falls back to the walk. The indexed pass has to run first, as
    // nothing in this loop builds the index again.
    if (!indexed) archive.name_index.reset();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.wanted) + (indexed ? " indexed" : " walked"));
      EXPECT_EQ(find_container_entry(archive, c.wanted), c.found);
    }
  }
}

TEST(UmdLookup, IndexAgreesWithTheWalkOnAwkwardNames) {
  UmdArchive archive;
  // Names that are empty, end in a separator, double it or mix both kinds. For the wanted name ""
  // both "" and "a\" match, the second because its last character is a separator followed by
  // nothing, so the result is ambiguous either way.
  for (const char* name : {"", "a\\", "a\\b", "A\\B", "x/a\\b", "b", "c\\\\d", "d"})
    archive.entries.push_back({name, name, 0, 0, 0});
  const UmdNameIndex index(archive.entries);
  for (const char* wanted : {"", "a", "b", "a\\b", "d", "\\d", "c\\\\d", "x/a\\b", "a\\"}) {
    archive.name_index.reset();
    const auto walked = find_container_entry(archive, wanted);
    // Rebuilt for each name, since the reset above dropped it to force the walk.
    index_umd_names(archive);
    EXPECT_EQ(find_container_entry(archive, wanted), walked) << wanted;
  }
}

// Full-name lookup must take the first of several equal names, where find_container_entry would
// report ambiguity, and must find "" and "a\" as ordinary names.
TEST(UmdLookup, FullNamesIgnoringCaseIndexedAndWalked) {
  UmdArchive archive;
  for (const char* name : {"Data\\A.utx", "x\\data\\a.utx", "DATA\\A.UTX", "b", "a\\", "", "Data/A.utx"})
    archive.entries.push_back({name, name, 0, 0, 0});
  const struct {
    const char* name;
    std::optional<std::size_t> found;
  } cases[] = {
      {"data\\a.utx", 0},  // the first of two entries that differ only in case
      {"DATA/A.UTX", 6},
      {"a.utx", std::nullopt},  // a trailing part is not a full name
      {"B", 3},
      {"a\\", 4},
      {"", 5},
      {"\\b", std::nullopt},
  };
  for (bool indexed : {true, false}) {
    // The archive is put together by hand and starts without an index, so the first pass has to
    // build it.
    if (indexed) {
      index_umd_names(archive);
    } else {
      archive.name_index.reset();
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (indexed ? " indexed" : " walked"));
      EXPECT_EQ(find_entry_by_full_name(archive, c.name), c.found);
    }
  }
}

TEST(UmdFile, ReadsDirectoryAndEntriesFromDisk) {
  testkit::TempDir dir("umd");
  UmdBuilder b;
  b.add_entry("Data\\StaticMeshes\\Ingredients_Obj.usx", Bytes(37, 0x11), 7);
  b.add_entry("Data\\Maps\\map.dds", Bytes(16, 0x22));
  b.add_entry("Data\\Empty.txt", {});
  // Two recognisable values, to see that the last two footer words arrive unchanged and in the
  // right order.
  b.set_footer_words(0xAABBCCDD, 0x11223344);
  const Bytes file = b.build();
  const auto path = dir.path() / "dynamic-pc.umd";
  testkit::write_file(path, file);

  const UmdArchive archive = read_umd_directory(path).value();
  EXPECT_EQ(archive.path, path);
  EXPECT_EQ(archive.file_size, file.size());
  EXPECT_EQ(archive.dir_offset, b.directory_offset());
  EXPECT_EQ(archive.footer_word4, 0xAABBCCDDu);
  EXPECT_EQ(archive.footer_word5, 0x11223344u);
  ASSERT_EQ(archive.entries.size(), 3u);
  // Directory order is kept though the data lies the other way round.
  EXPECT_EQ(archive.entries[0].name, "Data\\StaticMeshes\\Ingredients_Obj.usx");
  EXPECT_GT(archive.entries[0].offset, archive.entries[1].offset);
  EXPECT_EQ(archive.entries[0].flags, 7u);
  EXPECT_EQ(read_umd_entry(archive, archive.entries[0]).value(), Bytes(37, 0x11));
  // An entry without data is a success with no bytes, not an error.
  EXPECT_EQ(read_umd_entry(archive, archive.entries[2]).value(), Bytes{});

  EXPECT_EQ(read_umd_entry_named(path, "MAP.DDS").value(), Bytes(16, 0x22));
  EXPECT_EQ(read_umd_entry_named(path, "nothing.dds").error(), "nothing.dds is not in the container");
  // The same through the directory read before.
  EXPECT_EQ(read_umd_entry_named(archive, "MAP.DDS").value(), Bytes(16, 0x22));
  EXPECT_EQ(read_umd_entry_named(archive, "Data\\Empty.txt").value(), Bytes{});
  EXPECT_EQ(read_umd_entry_named(archive, "nothing.dds").error(), "nothing.dds is not in the container");

  // An entry reaching past the end of the file is found out when it is read.
  UmdEntry beyond = archive.entries[1];
  // Nearly 4 GiB, far more than this small file holds, so the read must be refused from the
  // measured file length.
  beyond.size = 0xFFFFFFF0;
  const auto error = read_umd_entry(archive, beyond).error();
  EXPECT_EQ(error.kind, ArchiveError::Kind::Io);
}

TEST(UmdFile, MissingOrForeignFilesAreNamed) {
  testkit::TempDir dir("umd");
  const auto missing = read_umd_directory(dir.path() / "none.umd");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ArchiveError::Kind::Io);
  EXPECT_TRUE(display_archive_error(missing.error()).starts_with("E/A-Fehler: ")) << display_archive_error(missing.error());
  // Here the directory could not be read, so the message has the display form and does not mention
  // the wanted name.
  EXPECT_TRUE(read_umd_entry_named(dir.path() / "none.umd", "x").error().starts_with("E/A-Fehler: "));

  testkit::write_file(dir.path() / "short.umd", Bytes(19, 0));
  EXPECT_EQ(read_umd_entry_named(dir.path() / "short.umd", "x").error(),
            "Kein Epic-Archiv: Datei zu klein (19 Bytes) fuer einen Fussblock");

  // An entry whose data lies beyond the file: the named read says which name and why.
  Bytes file = testkit::umd_directory_bytes({{"big.bin", 0, 1000, 0}});
  Bytes whole(16, 0);
  append_bytes(whole, file);
  append_bytes(whole, testkit::umd_footer(16, static_cast<std::uint32_t>(whole.size() + 20)));
  testkit::write_file(dir.path() / "cut.umd", whole);
  const auto cut = read_umd_entry_named(dir.path() / "cut.umd", "big.bin");
  // Failures of the entry read carry the wanted name and the debug form, unlike failures of the
  // directory read above.
  EXPECT_TRUE(cut.error().starts_with("big.bin: Io(\"")) << cut.error();
}

TEST(UmdFile, TheSyntheticGameContainerHoldsItsPackages) {
  testkit::TempDir dir("game");
  const auto root = testkit::make_game_folder(dir.path() / "SCCT");
  const auto umd = testkit::game_path(root, "System\\dynamic-pc.umd");
  const auto archive = read_umd_directory(umd).value();
  // Entry count, lookup and contents are checked against the generated folder: the packed bytes
  // must equal those of the loose file at the same path.
  EXPECT_EQ(archive.entries.size(), testkit::dynamic_pc_entries().size());
  EXPECT_EQ(find_container_entry(archive, "ingredients_obj.usx").value(), "Data\\StaticMeshes\\Ingredients_Obj.usx");
  EXPECT_EQ(read_umd_entry_named(umd, "Ingredients_Obj.usx").value(),
            testkit::read_file(testkit::game_path(root, "Data\\StaticMeshes\\Ingredients_Obj.usx")));
}

}  // namespace
}  // namespace bs
