/*
 * Checks how OBJ text becomes a triangle model and which faults stop it. Most tests feed a short
 * text to parse_obj and compare zero-based corner indices, value lists or exact error texts; the
 * degenerate filter also gets hand-made triangles. Parsing lets faces with absent positions
 * through, so a reader has to run check_obj_positions before it indexes positions by corner. The
 * last two tests go through file sources, which read either a folder on disk or entries held in
 * memory.
 */
#include "neuwaffen/obj_model.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <memory>

#include "testkit/files.h"
#include "testkit/obj_text.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace tk = testkit;

// The three index triples of a model's triangles, for compact comparisons.
std::vector<std::array<std::int32_t, 3>> positions_of(const ObjModel& model) {
  // Indices come out zero-based, so `f 1 2 3` appears here as {0, 1, 2}. Texture and normal
  // numbers are left out and need comparisons of their own.
  std::vector<std::array<std::int32_t, 3>> out;
  for (const ObjTriangle& t : model.triangles) {
    out.push_back({t.corners[0].position, t.corners[1].position, t.corners[2].position});
  }
  return out;
}

constexpr std::string_view kThreePositions = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n";

TEST(ParseObj, StopsAtTheFirstFaultyLineWithItsNumber) {
  struct Case {
    std::string_view name;
    std::string text;
    std::string_view error;
  };
  const std::string eleven_lines = std::string(kThreePositions) + "# c\n\n\no x\ng y\ns 1\n\n";
  // The three faces of "only degenerate faces" repeat a position at corners 0 and 1, 1 and 2, and
  // 0 and 2, so every pair has to be compared before the model ends up empty. A face without any
  // `v` line ends in the same error, since a model needs a position as well as a triangle.
  const Case cases[] = {
      {"face of two corners", eleven_lines + "f 1 2\nf 1 2 3\n", "Zeile 12: f mit 2 Ecken"},
      {"face without corners", "v 0 0 0\nf\n", "Zeile 2: f mit 0 Ecken"},
      {"v with two numbers", "v 0 0 0\nv 1 0 0\nv 1 2\n", "Zeile 3: v unvollstaendig"},
      {"v with a word", "v 1 2 drei\n", "Zeile 1: v unvollstaendig"},
      {"vt second value no number", "v 0 0 0\nvt 0.5 x\n", "Zeile 2: vt unvollstaendig"},
      {"vt with one value", "vt 0.5\n", "Zeile 1: vt unvollstaendig"},
      {"vn missing value", "vn 0 1\n", "Zeile 1: vn unvollstaendig"},
      {"first fault wins", "v 1\nf 1 2\n", "Zeile 1: v unvollstaendig"},
      {"line numbers count CR LF lines", "v 0 0 0\r\n\r\nv 1 x 0\r\n", "Zeile 3: v unvollstaendig"},
      {"numbers as OBJ writers never do", "v 1,5 0 0\n", "Zeile 1: v unvollstaendig"},
      {"hexadecimal", "v 0x1 0 0\n", "Zeile 1: v unvollstaendig"},
      {"exponent without digits", "v 1e 0 0\n", "Zeile 1: v unvollstaendig"},
      {"sign alone", "v - 0 0\n", "Zeile 1: v unvollstaendig"},
      {"no faces", std::string(kThreePositions), "OBJ ohne Geometrie"},
      {"empty text", "", "OBJ ohne Geometrie"},
      {"faces without positions", "f 1 2 3\n", "OBJ ohne Geometrie"},
      {"only degenerate faces", std::string(kThreePositions) + "f 1 1 2\nf 1 2 2\nf 3 2 3\n", "OBJ ohne Geometrie"},
      {"-0.0 equals 0.0", "v 0 0 0\nv -0.0 0 -0\nv 1 0 0\nf 1 2 3\n", "OBJ ohne Geometrie"},
      {"corners 0 and 2 alike through other lines", "v 0 0 0\nv 1 0 0\nv 0 0 0\nf 1 2 3\n", "OBJ ohne Geometrie"},
  };
  for (const Case& c : cases) {
    const auto model = parse_obj(c.text);
    // error() may only be called on a result that holds no model, so a case that parses by mistake
    // has to end the test here.
    ASSERT_FALSE(model) << c.name;
    EXPECT_EQ(model.error(), c.error) << c.name;
  }
}

// A face of n corners becomes n - 2 triangles around its first corner. A texture or normal number
// that is empty or unreadable takes the corner's position number instead.
TEST(ParseObj, FansFacesAndFillsMissingNumbersFromThePosition) {
  const auto model = parse_obj(std::string(kThreePositions) +
                               "f 1/1/1 2/2/2 3/3/3 4/4/4\n"
                               "f 1//5 2//6 3//7\n"
                               "f 7 7// 7/x/\n");
  ASSERT_TRUE(model) << model.error();
  // The quad becomes (0, 1, 2) and (0, 2, 3); the face of 7s names positions that do not exist
  // and stays for the model's reader to report.
  ASSERT_EQ(model->triangles.size(), 4u);
  EXPECT_EQ(positions_of(*model), (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {6, 6, 6}}));
  EXPECT_EQ(model->triangles[1].corners[2], (ObjCorner{3, 3, 3}));
  const auto& c = model->triangles[2].corners;
  // `1//5` has no texture number, so position 1 fills it: the indices are 0, 0 and 4.
  EXPECT_EQ(c[0], (ObjCorner{0, 0, 4}));
  EXPECT_EQ(c[1], (ObjCorner{1, 1, 5}));
  EXPECT_EQ(c[2], (ObjCorner{2, 2, 6}));
  // `7`, `7//` and `7/x/` must give the same corner; the `x` is no error, unlike a word on a `v`
  // line.
  for (const ObjCorner& corner : model->triangles[3].corners) EXPECT_EQ(corner, (ObjCorner{6, 6, 6}));
}

TEST(ParseObj, ReadsValuesAsWrittenAndIgnoresWhatItDoesNotKnow) {
  const std::string lf =
      "# a comment\n"
      "o Kasten\n"
      "V 9 9 9\n"  // keywords are case-sensitive
      "v 1.5 -2 3e-1 1\n"
      "v\t+.5  2.  -1E2\n"
      "v 1e40 -1e40 1e-50\n"
      "v nan Inf -infinity\n"
      "vt 0.25 0.75 0.5\n"
      "vn 0 2 0\n"
      "usemtl x\n"
      "f 1 2 3\n";
  const auto model = parse_obj(lf);
  ASSERT_TRUE(model) << model.error();
  // Four and not five, because the `V` line is skipped. Values after the third on a `v` line, or
  // after the second on a `vt` line, are dropped.
  ASSERT_EQ(model->positions.size(), 4u);
  EXPECT_EQ(model->positions[0], (Vec3{1.5f, -2, 0.3f}));
  EXPECT_EQ(model->positions[1], (Vec3{0.5f, 2, -100}));
  const float inf = std::numeric_limits<float>::infinity();
  // 1e40 is above the largest float (about 3.4e38) and becomes infinity instead of an error; 1e-50
  // is below the smallest subnormal and becomes 0.
  EXPECT_EQ(model->positions[2], (Vec3{inf, -inf, 0}));
  // NaN never compares equal, not even to itself, so this position is tested number by number.
  EXPECT_TRUE(std::isnan(model->positions[3].x));
  EXPECT_EQ(model->positions[3].y, inf);
  EXPECT_EQ(model->positions[3].z, -inf);
  EXPECT_EQ(model->texcoords, (std::vector<TexCoord>{{0.25f, 0.75f}}));
  EXPECT_EQ(model->normals, (std::vector<Vec3>{{0, 2, 0}}));

  // CR LF line breaks read the same; a final line without its break counts too.
  std::string crlf;
  for (const char ch : lf) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // Takes off the last CR and LF, so the text ends in `f 1 2 3` with no break. Losing that line
  // would leave no triangle, and parsing would fail.
  crlf.pop_back();
  crlf.pop_back();
  const auto same = parse_obj(crlf);
  ASSERT_TRUE(same) << same.error();
  EXPECT_EQ(same->texcoords, model->texcoords);
  EXPECT_EQ(same->normals, model->normals);
  EXPECT_EQ(same->triangles, model->triangles);
  // Only the first position is compared: the fourth contains NaN, so the whole lists could never
  // be equal.
  EXPECT_EQ(same->positions[0], model->positions[0]);

  // Any Unicode white space separates tokens, the ideographic space U+3000 as well.
  const auto wide = parse_obj("v\u30001\u00A02\u20033\nv 0 0 0\nv 0 1 0\nf\u30001 2\u30003\n");
  ASSERT_TRUE(wide) << wide.error();
  EXPECT_EQ(wide->positions[0], (Vec3{1, 2, 3}));
  EXPECT_EQ(positions_of(*wide), (std::vector<std::array<std::int32_t, 3>>{{0, 1, 2}}));
}

TEST(DropDegenerateObjTriangles, KeepsTheOrderOfTheRestAndWhatItCannotTest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Entries 0 and 3 are one point under two indices, and 4 and 5 are alike except that NaN equals
  // nothing. This tells a comparison of positions from a comparison of indices.
  const std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {nan, 0, 0}, {nan, 0, 0}};
  const auto tri = [](std::int32_t a, std::int32_t b, std::int32_t c) {
    return ObjTriangle{{ObjCorner{a, a, a}, ObjCorner{b, b, b}, ObjCorner{c, c, c}}};
  };
  // tri(-1, 0, 0) repeats position 0 but also names a missing one. The missing one decides and the
  // triangle stays, while tri(1, 1, 2), with all its positions present, goes.
  std::vector<ObjTriangle> triangles{tri(0, 1, 2), tri(0, 1, 3), tri(2, 1, 0), tri(4, 5, 1),
                                     tri(1, 2, 9), tri(-1, 0, 0), tri(1, 1, 2)};
  drop_degenerate_obj_triangles(triangles, positions);
  // (0, 1, 3) meets itself at corners 0 and 2; NaN equals nothing, so (4, 5, 1) stays; faces
  // naming a missing position stay for check_obj_positions.
  EXPECT_EQ(triangles, (std::vector<ObjTriangle>{tri(0, 1, 2), tri(2, 1, 0), tri(4, 5, 1), tri(1, 2, 9), tri(-1, 0, 0)}));
}

// The message gives the number in the file's own one-based form. `-2` is reported as out of range
// and not counted back from the end of the list, and an empty position number, as in `/3/3`, reads
// as 0.
TEST(CheckObjPositions, NamesTheFileAndTheNumberAsWritten) {
  struct Case {
    std::string_view face;
    std::string_view error;
  };
  const Case cases[] = {
      {"f 1 2 3", ""},
      {"f 1 2 4", "model_0.obj: Ecke mit Positionsnummer 4 ausserhalb von 1..3"},
      {"f 0 1 2", "model_0.obj: Ecke mit Positionsnummer 0 ausserhalb von 1..3"},
      {"f 1 -2 3", "model_0.obj: Ecke mit Positionsnummer -2 ausserhalb von 1..3"},
      {"f 1 2 /3/3", "model_0.obj: Ecke mit Positionsnummer 0 ausserhalb von 1..3"},
      {"f 1 2 3 900", "model_0.obj: Ecke mit Positionsnummer 900 ausserhalb von 1..3"},
  };
  for (const Case& c : cases) {
    // Three positions make 1..3 the valid range. In `f 1 2 3 900` the first triangle passes, and
    // the second one, made of corners 1, 3 and 900, fails.
    const auto model = parse_obj(fmt::format("v 0 0 0\nv 1 0 0\nv 0 1 0\n{}\n", c.face));
    ASSERT_TRUE(model) << c.face;
    const auto checked = check_obj_positions(*model, "model_0.obj");
    EXPECT_EQ(checked ? std::string() : checked.error(), c.error) << c.face;
  }
}

TEST(ObjCornerValues, FallBackOutsideTheirListsAndLandInTheirSheetQuarter) {
  // With one `vt` and one `vn` line, corner 0 names an entry that exists, corner 1 a number past
  // the end and corner 2 one before the start.
  const auto model = parse_obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1.2 -0.5\nvn 0 0 2\nf 1/1/1 2/2/2 3/-1/-1\n");
  ASSERT_TRUE(model) << model.error();
  const auto& c = model->triangles[0].corners;
  // Values inside the list come back as written, even beyond 0..1; limiting them is left to
  // obj_sheet_texcoord.
  EXPECT_EQ(obj_texcoord_or_zero(*model, c[0]), (TexCoord{1.2f, -0.5f}));
  EXPECT_EQ(obj_normal_or_up(*model, c[0]), (Vec3{0, 0, 2}));
  for (const ObjCorner& corner : {c[1], c[2]}) {
    EXPECT_EQ(obj_texcoord_or_zero(*model, corner), (TexCoord{0, 0}));
    EXPECT_EQ(obj_normal_or_up(*model, corner), (Vec3{0, 1, 0}));
  }
  // 1.2 and -0.5 are clamped onto the quarter's edges.
  EXPECT_EQ(obj_sheet_texcoord({1.2f, -0.5f}, 0.5015f, 0.0015f), (TexCoord{0.5015f + 0.497f, 0.0015f + 0.497f}));
  // NaN counts as 0 and leaves u at u0; t = 1 gives v0 + 0.497 (1 - 1) = v0, the upper edge of the
  // quarter.
  EXPECT_EQ(obj_sheet_texcoord({std::numeric_limits<float>::quiet_NaN(), 1}, 0.0015f, 0.5015f),
            (TexCoord{0.0015f, 0.5015f}));
}

TEST(ReadObjModel, PassesSourceErrorsOnAndRefusesBytesThatAreNotText) {
  const auto bytes = [](std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  };
  const std::string box = tk::ObjText().box({0, 0, 0}, {1, 1, 1}).text();
  const AssetSet files = std::make_shared<const std::vector<AssetItem>>(std::vector<AssetItem>{
      {"model_0.obj", bytes(box)},
      {"model_1.obj", bytes("v 1 2\n")},
      {"model_2.obj", bytes("v 0 0 0\n# \xE4rger\nf 1 1 1\n")},
  });
  const FileSource source = embedded_file_source(files);

  const auto model = read_obj_model(source, "model_0.obj");
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->positions.size(), 8u);
  EXPECT_EQ(model->triangles.size(), 12u);
  EXPECT_EQ(read_obj_model(source, "model_1.obj").error(), "Zeile 1: v unvollstaendig");
  // The first line takes bytes 0 to 7 and `# ` bytes 8 and 9, so the stray byte is number 10. It
  // sits in a comment line that the parser would skip, which shows that the UTF-8 check runs over
  // the whole file first.
  EXPECT_EQ(read_obj_model(source, "model_2.obj").error(),
            "model_2.obj: kein Text (ungueltige UTF-8-Folge von 1 Byte ab Byte 10)");
  EXPECT_EQ(read_obj_model(source, "model_3.obj").error(), "model_3.obj nicht eingebettet");
}

TEST(FileSources, ReadFromTheirFolderOrTheirEntriesOnly) {
  tk::TempDir dir("obj-source");
  tk::write_text(dir.path() / "model_0.obj", "v 1 2 3\n");
  const FileSource folder = folder_file_source(dir.path());
  EXPECT_EQ(folder("model_0.obj"), tk::bytes_of("v 1 2 3\n"));

  const auto missing = folder("model_1.obj");
  ASSERT_FALSE(missing);
  // A file that cannot be read is reported under its full path. The words after the prefix are not
  // compared, only that some follow.
  const std::string prefix = path_to_utf8(dir.path() / "model_1.obj") + ": ";
  EXPECT_TRUE(missing.error().starts_with(prefix)) << missing.error();
  EXPECT_GT(missing.error().size(), prefix.size());
  // A name never leads out of the folder.
  for (const std::string_view name : {"../model_0.obj", "..\\x", "/etc/passwd", "C:\\x.obj"}) {
    // A refused name is reported under the folder alone, without the name joined to it.
    const auto refused = read_folder_file(dir.path() / "sub", name);
    ASSERT_FALSE(refused) << name;
    EXPECT_TRUE(refused.error().starts_with(path_to_utf8(dir.path() / "sub") + ": ")) << refused.error();
  }

  // Of two entries with the same name the first one counts, and an entry without bytes reads as an
  // empty file, not as a missing one.
  const AssetSet files = std::make_shared<const std::vector<AssetItem>>(std::vector<AssetItem>{
      {"a.obj", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1})},
      {"a.obj", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{2})},
      {"leer", nullptr},
  });
  const FileSource embedded = embedded_file_source(files);
  EXPECT_EQ(embedded("a.obj"), (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(embedded("leer"), std::vector<std::uint8_t>{});
  EXPECT_EQ(embedded("A.obj").error(), "A.obj nicht eingebettet");
  // A null set behaves like a set without entries.
  EXPECT_EQ(embedded_file_source(nullptr)("a.obj").error(), "a.obj nicht eingebettet");
}

}  // namespace
}  // namespace bs
