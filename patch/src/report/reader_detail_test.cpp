/*
 * Checks that the failure texts of the game-file readers come out as English clauses before a
 * player can see them. Some inputs are real errors, made by giving the package, mesh, texture,
 * DDS, container and backup readers a few bytes they must refuse; the rest are written out or
 * built with the error types' own factories. A change to a reader's wording therefore fails here
 * as well as a change to the table of forms. Two tests walk tables of cases through
 * `english_detail`, one covers texts no form knows, and the last covers details inside whole
 * sentences.
 */
#include "report/reader_detail.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "dds/dds.h"
#include "hudbackup/hud_backup.h"
#include "umd/umd_archive.h"
#include "dagent/da_file_failure.h"
#include "reader/byte_writer.h"
#include "skelett/lod_mesh.h"
#include "staticmesh/static_mesh.h"
#include "textur/texture_body.h"
#include "upkg/package.h"

namespace bs {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The name table for the handmade bodies. It holds one name, so the byte 0, read as a name index,
// means "None" and ends a property list at once.
const std::vector<std::string> kNames = {"None"};

// A static mesh body whose vertex count is `count`: an empty property list, the bounding box,
// its valid flag and the sphere, then the count.
Bytes mesh_body_with_vertex_count(std::int64_t count) {
  Bytes body = {0};  // "None" ends the property list
  // The bytes added are zero: 24 for the box, 1 for its flag and 16 for the sphere, so the count
  // starts at offset 42 of the body. A zero flag is one of the two values the reader accepts. With
  // any other length the reader would take the wrong bytes for the count and report a different
  // failure.
  body.resize(body.size() + 24 + 1 + 16);
  // The count is signed, so a negative one such as -772138 can be written and must come back with
  // its sign in the reader's text.
  write_compact_index(count, body);
  return body;
}

// A texture body with an empty property list and `count` mip levels.
Bytes texture_body_with_mips(std::int64_t count) {
  Bytes body = {0};
  // Nothing follows the count. With 99 the reader must refuse the number itself; if it went on to
  // the levels first, it would report data that ends too early and the case would fail.
  write_compact_index(count, body);
  return body;
}

// Takes the error without asking whether there is one, so the body must be one that
// `read_static_mesh` refuses. The result is the debugging form, which sends the text through the
// wrapper forms of the table before its core is translated.
std::string static_mesh_error(const Bytes& body) { return debug_mesh_error(read_static_mesh(body, kNames).error()); }

// One row of a table test. The name goes only into the failure message, and the reader's text is a
// `std::string` because many rows build theirs at run time.
struct Case {
  const char* name;
  std::string reader_text;  // as the build or the check words it
  std::string english;
};

// The texts that German words or debugging forms give away.
constexpr std::array<std::string_view, 14> kNotForUsers = {
    "Lese(",    "Ende {",  "Format(\"", "Unplausib", "KeinPaket", "Kein Unreal", "brauche",
    "Vertexanz", "verweist", "Daten ", "unglaubw", "Flaeche",     "fehlt",      "Mipmap"};

// Every kind of failure of the package, static mesh, skeletal mesh, texture, DDS and Double Agent
// readers, in the form in which it reaches a reply, a note or the window.
TEST(ReaderDetail, EveryReaderFailureReadsAsEnglish) {
  // Four bytes are just enough to read a signature, so these fail on its value, 0x00000000. The
  // three bytes C1 83 2A of the first case are the start of the right signature in little-endian
  // order, and fail earlier because a fourth byte is needed.
  const Bytes zeros(4, 0);
  // Many rows nest forms. "FN2000_SAM_Sniper: " before a mesh error fits only the last form, which
  // splits off the name and needs the remainder to be known: the debugging wrapper is removed,
  // "Vertexanzahl -772138" becomes the vertex count clause, and "in FN2000_SAM_Sniper, " goes
  // before it. "FN2000new: 900 Sections sind nicht plausibel" also ends like the section count
  // form, but that form refuses the value "FN2000new: 900" because it holds ": ", so the last form
  // splits it first. The final row fits no form and passes through unchanged.
  const std::vector<Case> cases = {
      {"a package cut short", debug_package_error(parse_package(Bytes{0xC1, 0x83, 0x2A}).error()),
       "the data ends too early: at offset 0, 4 byte(s) were needed and 3 remained"},
      {"no package at all", debug_package_error(parse_package(zeros).error()),
       "it begins with 0x00000000, where an Unreal package begins with 0x9E2A83C1"},
      {"the same, shown", display_package_error(parse_package(zeros).error()),
       "it begins with 0x00000000, where an Unreal package begins with 0x9E2A83C1"},
      {"a name length", debug_package_error(PackageError::from_read(ReadError::unplausibel("Namenslaenge -61"))),
       "a name length of -61 is out of range"},
      {"a name without its end", display_read_error(ReadError::unplausibel("Name ohne Nullterminator (0x41)")),
       "a name ends in the byte 0x41 instead of a zero byte"},
      {"a property list", display_read_error(ReadError::unplausibel("Skins: 12 B angekuendigt, 9 B gelesen")),
       "the property Skins announces 12 bytes, but 9 were read"},
      {"a cut content file", "Lese(Ende { offset: 99, brauche: 9, habe: 1 })",
       "the data ends too early: at offset 99, 9 byte(s) were needed and 1 remained"},
      {"a static mesh's vertex count",
       fmt::format("FN2000_SAM_Sniper: {}", static_mesh_error(mesh_body_with_vertex_count(-772138))),
       "in FN2000_SAM_Sniper, a vertex count of -772138 is out of range"},
      {"a static mesh cut short", static_mesh_error(Bytes{0}),
       "the data ends too early: at offset 1, 4 byte(s) were needed and 0 remained"},
      {"an index past the vertices",
       fmt::format("google_SC4: {}", debug_mesh_error(MeshError::format("Index 56778 verweist hinter Vertexanzahl 16"))),
       "in google_SC4, the index 56778 points past the last of 16 vertices"},
      {"the box flag", display_mesh_error(MeshError::format("Box-IsValid = 7")),
       "the bounding box's valid flag is 7 instead of 0 or 1"},
      {"an index count", debug_mesh_error(MeshError::format("Indexanzahl 70000")),
       "an index count of 70000 is out of range"},
      {"a wireframe count", debug_mesh_error(MeshError::format("Drahtgitteranzahl -2")),
       "a wireframe index count of -2 is out of range"},
      {"a skeletal mesh's points", debug_mesh_error(read_lod_mesh(Bytes{0}, kNames).error()),
       "the data ends too early: at offset 1, 4 byte(s) were needed and 0 remained"},
      {"a skeletal mesh's property list",
       fmt::format("SamA: nicht mehr lesbar: {}",
                   debug_mesh_error(MeshError::format(
                       fmt::format("Eigenschaftsliste: {}", display_read_error(ReadError::ende(7, 4, 2)))))),
       "SamA no longer reads: in the property list, the data ends too early: at offset 7, 4 byte(s) were needed "
       "and 2 remained"},
      {"a face's wedge", debug_mesh_error(MeshError::format("Flaeche zeigt auf Wedge 9 von 4")),
       "a face points to wedge 9 of 4"},
      {"a face's material", debug_mesh_error(MeshError::format("Flaeche zeigt auf Material 3")),
       "a face points to material 3, which is not there"},
      {"points", debug_mesh_error(MeshError::format("unglaubwuerdige Punktzahl 0")),
       "a point count of 0 is out of range"},
      {"materials", debug_mesh_error(MeshError::format("unglaubwuerdige Materialzahl 257")),
       "a material count of 257 is out of range"},
      {"substitutes", debug_mesh_error(MeshError::format("unglaubwuerdige Ersatzmaterialzahl 257")),
       "a substitute material count of 257 is out of range"},
      {"the collapse map", debug_mesh_error(MeshError::format("Kollapskarte hat 3 statt 4 Eintraege")),
       "the collapse map has 3 entries instead of 4"},
      {"faces", debug_mesh_error(MeshError::format("unglaubwuerdige Flaechenzahl 500001")),
       "a face count of 500001 is out of range"},
      {"the face list", debug_mesh_error(MeshError::format("Flaechenfeld hat 2 statt 3")),
       "the face list has 2 entries instead of 3"},
      {"no material table", debug_mesh_error(MeshError::format("Materialtabelle hinter den Wedges nicht gefunden")),
       "the material table after the wedges is not there"},
      {"wedges", debug_mesh_error(MeshError::format("40 Wedges passen nicht in 100 B")),
       "40 wedges do not fit into 100 bytes"},
      {"the material table", debug_mesh_error(MeshError::format("Materialtabelle hat 1 statt 2")),
       "the material table has 1 entries instead of 2"},
      {"the point list", debug_mesh_error(MeshError::format("Punktfeld hat 5 statt 6")),
       "the point list has 5 entries instead of 6"},
      {"a render section",
       debug_mesh_error(MeshError::format("Abschnitt fuer Material 1 reicht bis Vertex 90, der Strom hat 80 Vertices")),
       "the section of material 1 reaches vertex 90, but the vertex stream holds 80 vertices"},
      {"mip levels", fmt::format("FN2000new_D: {}", debug_read_error(read_texture(texture_body_with_mips(99), kNames).error())),
       "in FN2000new_D, a mip level count of 99 is out of range"},
      {"a mip level", display_read_error(ReadError::unplausibel("Mipmap mit 9000 Byte")),
       "a mip level of 9000 bytes is out of range"},
      {"a palette", display_read_error(ReadError::unplausibel("Palette mit 300 Farben")),
       "a palette of 300 colours is out of range"},
      {"a texture's name", "Name \"UClamp\" fehlt in der Tabelle", "the name UClamp is not in the package's name table"},
      {"a picture that cannot be unpacked", "FN2000new_D: Format 11 nicht auspackbar",
       "the picture of FN2000new_D (Format 11) cannot be unpacked"},
      {"no DDS", read_dds(Bytes{'D', 'D', 'S', '?'}).error(), "it is not a DDS picture"},
      {"a DDS compression", "unbekanntes FourCC ATI2", "its compression ATI2 is unknown"},
      {"DDS bits", "24 Bit pro Pixel kann ich nicht lesen", "pictures of 24 bits per pixel cannot be read"},
      {"no picture data", "keine Bilddaten", "it holds no picture data"},
      {"Double Agent's object package", fmt::format("DA-Paket unlesbar: {}", debug_package_error(parse_package(zeros).error())),
       "the object package in it does not read: it begins with 0x00000000, where an Unreal package begins with "
       "0x9E2A83C1"},
      {"Double Agent's texture package",
       fmt::format("DA-Texturpaket: {}", debug_package_error(PackageError::from_read(ReadError::ende(20, 4, 0)))),
       "the texture package in it does not read: the data ends too early: at offset 20, 4 byte(s) were needed and "
       "0 remained"},
      {"an object not there", "FN2000new3 fehlt im DA-Paket", "the object FN2000new3 is not in the package"},
      {"an object's data", "FN2000new3: Daten ausserhalb", "the data of FN2000new3 lies outside the package"},
      {"a texture not there", "FN2000_SAM_Frame: FN2000new_D steckt nicht in CommonTex.lin",
       "the texture FN2000new_D of FN2000_SAM_Frame is not in CommonTex.lin"},
      {"sections", "FN2000new: Sections decken 30 von 60 Indizes", "in FN2000new, the sections cover 30 of 60 indices"},
      {"a section's start", "FN2000new: Section 2 beginnt bei 30, erwartet 27",
       "in FN2000new, section 2 begins at index 30 instead of 27"},
      {"a section's material", "FN2000new: Section 1 ohne Material", "in FN2000new, section 1 has no material"},
      {"a section count", "FN2000new: 900 Sections sind nicht plausibel", "in FN2000new, a section count of 900 is out of range"},
      {"a section record", "FN2000new: Section 3: Satz zu kurz", "in FN2000new, the record of section 3 is cut short"},
      {"no sheet at all", "kein einziges DA-Blatt gefunden", "none of Double Agent's sheets was found"},
      {"the goggles' sections", "google_SC4: Abschnitt 2 braucht 90 Indizes ab 30, die Liste hat 60",
       "in google_SC4, section 2 needs 90 indices from 30, but the list holds 60"},
      {"the goggles' parts", "google_SC4: Haupt- oder Gluehteil fehlt",
       "in google_SC4, the housing or the glowing part is missing"},
      {"the goggles' triangles", "google_SC4: Dreieck verweist auf Vertex 40, das Modell hat 16 Vertices",
       "in google_SC4, a triangle points to vertex 40, but the model has 16 vertices"},
      {"a goggle sheet not there", "gogo_n fehlt in CommonTex.lin", "gogo_n is not in CommonTex.lin"},
      {"a goggle sheet's channel", "gogo_s: Kanal A fehlt", "the channel A of gogo_s is missing"},
      {"a goggle sheet's size", "300x200 ist keine Zweierpotenz", "300x200 is not a power of two"},
      {"no goggle sheets", "Die DA-Brillenblaetter brauchen Buendel oder CommonTex",
       "the Double Agent goggles' sheets come from CommonTex.lin, which was not read"},
      {"the .lin reader's own words", "Ingredients_obj.usx is not in the .lin file",
       "Ingredients_obj.usx is not in the .lin file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(english_detail(c.reader_text), c.english) << c.name << ": " << c.reader_text;
    // This searches the expected text, not the result. The comparison above ties the two together,
    // so it keeps a German remnant from being written into the table as if it were right.
    for (const std::string_view giveaway : kNotForUsers) {
      EXPECT_EQ(c.english.find(giveaway), std::string::npos) << c.name;
    }
  }
}

// The older tool's backups and the game's container as the undo of SCCT Lanthorn's traces reads
// them: what makes a backup or the container unusable reads as English, with the numbers it holds.
TEST(ReaderDetail, TheUndoOfTheOlderToolReadsAsEnglish) {
  // Only the first four bytes, "the ", matter: 74 68 65 20 read in little-endian order give
  // 0x20656874. The cases below put two different backup prefixes before this error; each has its
  // own form, which drops the prefix and keeps the inner clause.
  const std::string not_a_package = debug_package_error(parse_package(Bytes{'t', 'h', 'e', ' ', 'o', 'l', 'd'}).error());
  // Serves two readers: it is too short for a container and does not begin as a picture backup
  // does.
  const Bytes tiny = {1, 2, 3};
  // Forty bytes get past the size check that stops `tiny`. The one byte set at offset 20, which is
  // 20 bytes before the end, is the lowest byte of the footer's mark, so the reader reports
  // 0x00000011.
  Bytes wrong_footer(40, 0);
  wrong_footer[20] = 0x11;
  // In the failed write, the path is split from the reason at the first colon followed by a space,
  // so the colon after the drive letter stays in the path. In the record past the end, the English
  // puts the byte count before the name, which the numbered places of the form allow. The
  // nine-byte picture backup begins with HUDB, so it is accepted as a backup and then found cut
  // short.
  const std::vector<Case> cases = {
      {"a package backup that is no package", "Sicherung unbrauchbar: " + not_a_package,
       "it begins with 0x20656874, where an Unreal package begins with 0x9E2A83C1"},
      {"the Sam backup", "Sam-Sicherung unbrauchbar: " + not_a_package,
       "it begins with 0x20656874, where an Unreal package begins with 0x9E2A83C1"},
      {"a container too small", display_archive_error(parse_umd_file(tiny).error()),
       "at 3 bytes it is too small for a container"},
      {"a container with another footer", display_archive_error(parse_umd_file(wrong_footer).error()),
       "it ends with 0x00000011, where the game's container ends with 0x9FE3C5A3"},
      {"a picture backup that is none", read_hud_backup(tiny).error(), "it is not SCCT Lanthorn's backup of pictures"},
      {"a picture backup cut short", read_hud_backup(Bytes{'H', 'U', 'D', 'B', 2, 0, 0, 0, 9}).error(),
       "the backup of pictures is cut short"},
      {"a hidden entry that is not there", "Kein Eintrag Ingredients_Obz.usx", "the entry Ingredients_Obz.usx is not there"},
      {"a record past the container's end",
       "paket.bak: 4 Bytes ab Offset 90 reichen ueber das Ende des Containers (20 B) -- nichts zurueckgeschrieben",
       "the 4 bytes of paket.bak from offset 90 reach past the end of the container (20 bytes); nothing was written "
       "back"},
      {"a failed write of the rewrite", "E/A-Fehler: Schreiben von C:\\SCCT\\System\\dynamic-pc.umd.neu: disk full",
       "C:\\SCCT\\System\\dynamic-pc.umd.neu could not be written (disk full)"},
  };
  for (const Case& c : cases) {
    // The raw text must be recognised as a system text even though the table knows it, since
    // `is_system_text` is also used to check replies, notes and window lines.
    EXPECT_TRUE(is_system_text(c.reader_text)) << c.name << ": " << c.reader_text;
    EXPECT_EQ(english_detail(c.reader_text), c.english) << c.name << ": " << c.reader_text;
    EXPECT_FALSE(is_system_text(c.english)) << c.name;
    // Not covered by the check above: "Vertexanz", "Mipmap" and "verweist", for example, are in
    // this list but not among the words `is_system_text` looks for.
    for (const std::string_view giveaway : kNotForUsers) {
      EXPECT_EQ(c.english.find(giveaway), std::string::npos) << c.name;
    }
  }
}

// Text that is no reader's form is left as it is when it is English, also where it holds a ": "
// and a name; a system text the table does not know never reaches the player as it is.
TEST(ReaderDetail, OtherTextsStayAsTheyAreUnlessTheyAreSystemTexts) {
  // The path and "FN2000new: 12 sides" both have the shape of a name before a reader's text. The
  // last form still refuses them, because what follows the ": " must itself be known to the table.
  for (const std::string_view text :
       {"C:\\Games\\SCCT\\System: the path is longer than Windows allows", "", "FN2000new: 12 sides"}) {
    EXPECT_EQ(english_reader_error(text), std::nullopt) << text;
    EXPECT_FALSE(is_system_text(text)) << text;
    EXPECT_EQ(english_detail(text), text);
  }
  // Near misses of real forms: "Lese(" lacks its closing parenthesis, and "Kein Eintrag" lacks the
  // space and name its form asks for. In "Kontrolle: FN2000: kaputt" the last form tries both
  // splits and fails, since "kaputt" is unknown and a name may not hold ": ".
  for (const std::string_view text : {"Lese(", "Naht laesst sich nicht schliessen", "Kontrolle: FN2000: kaputt",
                                      "Kein Eintrag", "Some([1, 2])"}) {
    EXPECT_EQ(english_reader_error(text), std::nullopt) << text;
    EXPECT_TRUE(is_system_text(text)) << text;
    // The whole text is replaced, so no part of it, not even a name or number, is carried into the
    // answer.
    EXPECT_EQ(english_detail(text), kUnknownSystemText) << text;
  }
}

// The details inside a sentence are made English; the sentence around them stays.
TEST(ReaderDetail, DetailsInsideASentence) {
  // The parenthesis of "Lese(" raises the depth to 2, so the first ")" belongs to the detail and
  // the second ends it. The ": " after "content" does no harm, because only the text inside the
  // detail is looked up.
  EXPECT_EQ(with_english_details("content: Data\\StaticMeshes\\Ingredients_Obj.usx does not read as a package "
                                 "(detail: Lese(Ende { offset: 99, brauche: 9, habe: 1 })). Install again."),
            "content: Data\\StaticMeshes\\Ingredients_Obj.usx does not read as a package (detail: the data ends too "
            "early: at offset 99, 9 byte(s) were needed and 1 remained). Install again.");
  // Two details in one sentence: the search goes on from the parenthesis that closed the first,
  // and that parenthesis is copied with the text between them. The "(x)" inside the quotes is not
  // counted towards the depth and stays part of the value.
  EXPECT_EQ(with_english_details("a (detail: Format(\"Vertexanzahl -1 (x)\")) b (detail: keine DDS-Datei)"),
            "a (detail: a vertex count of -1 (x) is out of range) b (detail: it is not a DDS picture)");
  // A detail whose parenthesis is never closed is the rest of the sentence.
  EXPECT_EQ(with_english_details("cut (detail: Lese("), fmt::format("cut (detail: {}", kUnknownSystemText));
}

}  // namespace
}  // namespace bs
