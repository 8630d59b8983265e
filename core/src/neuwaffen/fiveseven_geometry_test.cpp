/*
 * Checks how four OBJ models become the pistol's triangle lists, using small models from the test
 * kit served from memory or from a temporary folder. Except for the single-triangle test, the
 * tests start from fiveseven_models(), some with a file swapped or dropped, and look at the lists,
 * the report or the error text. Expected corners are written out with the coordinate rule X = 8.42
 * - 13.4874 z, Y = 0.0042 - 13.4874 x, Z = 13.4874 y - 1.9972, so a change to those numbers has to
 * be repeated here. The island sorting is read from its report line, because the lists do not hold
 * the island counts.
 */
#include "neuwaffen/fiveseven_geometry.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <map>
#include <memory>

#include "testkit/files.h"
#include "testkit/obj_text.h"
#include "testkit/pistol_models.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace tk = testkit;

using tk::fiveseven_models;

// A name left out of the map is reported by the source as not embedded, which the error test uses
// to stand for a missing model.
FileSource source_of(const tk::ObjFiles& models) { return embedded_file_source(tk::obj_asset_set(models)); }

// A failed build is recorded with its error text, and the caller then goes on with an empty mesh.
// The error is only streamed when the check fails, so error() is not touched on a good result.
FiveSevenMesh built(const std::map<std::string, std::string>& models, Fassung fassung) {
  auto mesh = build_fiveseven_geometry(source_of(models), fassung);
  EXPECT_TRUE(mesh) << mesh.error();
  return mesh ? std::move(*mesh) : FiveSevenMesh{};
}

// The box of every corner of some triangles.
ObjBox box_of(std::span<const MeshTriangle> triangles) {
  ObjBox box;
  for (const MeshTriangle& t : triangles) {
    // The corners are already in game coordinates, so max.x belongs to the smallest model z, the
    // front end.
    for (const MeshCorner& c : t.corners) box.widen({c.x, c.y, c.z});
  }
  return box;
}

TEST(BuildFiveSevenGeometry, BewaehrtShortensFillsAndFitsWithItsReport) {
  const FiveSevenMesh mesh = built(fiveseven_models(), Fassung::Bewaehrt);
  // The whole report is compared, so an added, missing or reordered line fails. The factor comes
  // from the tip: X 32 needs z = (8.42 - 32) / 13.4874 = -1.748, which lies 1.548 from the rear
  // end at -0.2, while the model is 0.8 long; 1.548 / 0.8 = 1.935. Above 1, it stretches this
  // short test model.
  EXPECT_EQ(mesh.report, (std::vector<std::string>{
                             "Daempfer nativ: Modell z -1.000..-0.200, Spitze bei x 21.9 (gestaucht waere 32, Faktor 1.935)",
                             "Schlitten faehrt 0.3353 nach vorn (Ausgangslage)",
                             "Fassung: Bewaehrt",
                             "Visierfuss-Fuellblock: 12 Dreiecke",
                             "5 Kanteninseln: 3 Magazin, 1 Schlitten, 1 Rahmen",
                             "Lasermodul in den OCP-Kasten gesetzt (Skalierung 9.20/3.00/4.14)",
                             "Dreiecke: Schlitten 24, Rahmen 36, Magazin 13, Laser 12",
                         }));

  // The slide ends 13.4874 x 0.3353 = 4.5223 further along X than the coordinate rule gives.
  ASSERT_EQ(mesh.slide.size(), 24u);
  // The test slide spans z -0.5 to 0.5. Only the first 12 triangles are measured, as the filler
  // block behind them would widen the box.
  EXPECT_NEAR(box_of(std::span(mesh.slide).first(12)).max.x, 8.42f + 13.4874f * 0.5f + 4.5223f, 1e-4f);
  EXPECT_NEAR(box_of(std::span(mesh.slide).first(12)).min.x, 8.42f - 13.4874f * 0.5f + 4.5223f, 1e-4f);
  // Then the filler block in its own spot of the sheet.
  for (std::size_t i = 12; i < 24; ++i) {
    // All 36 corners of the block share one sheet point, so it takes its colour from a single spot
    // and needs no picture area of its own.
    for (const MeshCorner& c : mesh.slide[i].corners) EXPECT_EQ((std::array{c.u, c.v}), (std::array{0.0811194f, 0.4072508f}));
  }
  const MeshCorner& first = mesh.slide[12].corners[0];
  // Model point (-0.093, 0.564, 0.8147) through the plain coordinate rule; the slide's 4.5223 is
  // not added on top.
  EXPECT_EQ((std::array{first.x, first.y, first.z}),
            (std::array{8.42f - 13.4874f * 0.8147f, 0.0042f - 13.4874f * -0.093f, 13.4874f * 0.564f - 1.9972f}));
  EXPECT_EQ((std::array{first.nx, first.ny, first.nz}), (std::array{0.0f, 0.0f, 1.0f}));

  // Frame: its island, then model_1.obj, then the suppressor, whose front end now reaches X 32.
  ASSERT_EQ(mesh.frame.size(), 36u);
  // 12 island triangles and 12 from model_1.obj come first, so the suppressor starts at index 24.
  // A change in the order of appending breaks this offset.
  const ObjBox suppressor = box_of(std::span(mesh.frame).subspan(24));
  EXPECT_NEAR(suppressor.max.x, 32.0f, 1e-4f);
  // Exact comparison is possible here because the rear end is the fixed point of the scaling: (z -
  // l) k + l gives l for z = l, whatever k is.
  EXPECT_EQ(suppressor.min.x, 8.42f - 13.4874f * -0.2f);

  // The magazine triangle cut at y 0.2 keeps its first corner and has the other two at 0.2.
  ASSERT_EQ(mesh.magazine.size(), 13u);
  // The corners above the limit are pulled down to it rather than the triangle being clipped, so
  // the count stays the same and no new corners arise.
  const auto& cut = mesh.magazine[12].corners;
  EXPECT_EQ(cut[0].z, 13.4874f * 0.1f - 1.9972f);
  EXPECT_EQ(cut[1].z, 13.4874f * 0.2f - 1.9972f);
  EXPECT_EQ(cut[2].z, 13.4874f * 0.2f - 1.9972f);

  // The laser module fills the box X 7.62..16.82, Y -1.5..1.5, Z -3.32..0.82.
  const ObjBox laser = box_of(mesh.laser);
  // The box sides are 9.20, 3.00 and 4.14, the same numbers as the scaling in the report, because
  // the test module measures 1 along each game axis.
  EXPECT_NEAR(laser.min.x, 7.62f, 1e-5f);
  EXPECT_NEAR(laser.max.x, 16.82f, 1e-4f);
  EXPECT_NEAR(laser.min.y, -1.5f, 1e-5f);
  EXPECT_NEAR(laser.max.y, 1.5f, 1e-4f);
  EXPECT_NEAR(laser.min.z, -3.32f, 1e-5f);
  EXPECT_NEAR(laser.max.z, 0.82f, 1e-4f);
  for (const MeshTriangle& t : mesh.laser) {
    // The three axes are scaled by different factors, which changes the length of a normal, so the
    // fitted normals have to be brought back to length 1.
    for (const MeshCorner& c : t.corners) EXPECT_NEAR(length(Vec3{c.nx, c.ny, c.nz}), 1.0f, 1e-6f);
  }
}

// The suppressor line still names the factor 1.935, but here it is only information; the lines for
// the filler block and the laser fitting are absent, and the slide has 12 triangles instead of 24.
TEST(BuildFiveSevenGeometry, GenauKeepsTheModelsAsTheyAre) {
  const FiveSevenMesh mesh = built(fiveseven_models(), Fassung::Genau);
  EXPECT_EQ(mesh.report, (std::vector<std::string>{
                             "Daempfer nativ: Modell z -1.000..-0.200, Spitze bei x 21.9 (gestaucht waere 32, Faktor 1.935)",
                             "Schlitten faehrt 0.3353 nach vorn (Ausgangslage)",
                             "Fassung: Genau",
                             "5 Kanteninseln: 3 Magazin, 1 Schlitten, 1 Rahmen",
                             "Dreiecke: Schlitten 12, Rahmen 36, Magazin 13, Laser 12",
                         }));
  // The tip stays at 8.42 + 13.4874 = 21.9074, the 21.9 of the report.
  EXPECT_EQ(box_of(std::span(mesh.frame).subspan(24)).max.x, 8.42f - 13.4874f * -1.0f);
  const ObjBox laser = box_of(mesh.laser);
  EXPECT_NEAR(laser.max.x - laser.min.x, 1.0f, 1e-5f);
  // The module's largest model x is 1 / 13.4874, so the game's smallest Y is 0.0042 - 1 = -0.9958:
  // the axis changes its sign, and max becomes min.
  EXPECT_EQ(laser.min.y, 0.0042f - 13.4874f * (1.0f / 13.4874f));
}

// Two triangles belong to one island only if they share an edge, that is two corners that count as
// equal after welding. Welding goes by position and not by line number, so models that repeat
// their v lines still hold together.
TEST(BuildFiveSevenGeometry, EdgeIslandsJoinOnlyThroughSharedWeldedEdges) {
  struct Case {
    std::string_view name;
    std::string model;
    std::string_view line;
  };
  // Both faces use the first position and otherwise different ones, so they share a corner but no
  // edge and must stay two islands.
  tk::ObjText touching;
  const std::size_t shared = touching.position({0, 0, 0});
  for (const tk::ObjPoint p : {tk::ObjPoint{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}) touching.position(p);
  touching.line(fmt::format("f {} {} {}", shared, shared + 1, shared + 2))
      .line(fmt::format("f {} {} {}", shared, shared + 3, shared + 4));
  const Case cases[] = {
      {"touching at one corner", touching.text(), "2 Kanteninseln: 0 Magazin, 0 Schlitten, 2 Rahmen"},
      {"coincident edge through other lines",
       tk::ObjText().triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).triangle({1, 0, 0}, {0, 1, 0}, {1, 1, 0}).text(),
       "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"edge within a millionth",
       tk::ObjText().triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).triangle({1.0000001f, 0, 0}, {0, 1, 0}, {1, 1, 0}).text(),
       "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"edges apart by 1e-5",
       tk::ObjText().triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).triangle({1.00001f, 0, 0}, {0, 1, 0}, {1, 1, 0}).text(),
       "2 Kanteninseln: 0 Magazin, 0 Schlitten, 2 Rahmen"},
      {"welded corners drop a triangle",
       tk::ObjText().triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).triangle({3, 0, 0}, {3, 0, 1e-7f}, {3, 1, 0}).text(),
       "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
  };
  for (const Case& c : cases) {
    auto models = fiveseven_models();
    // Only model_0.obj is split into islands here; the other three models stay valid so that the
    // build reaches its report.
    models["model_0.obj"] = c.model;
    const FiveSevenMesh mesh = built(models, Fassung::Genau);
    ASSERT_EQ(mesh.report.size(), 5u) << c.name;
    // Without the filler line of Bewaehrt, the island line is the fourth of five. The dropped
    // triangle of the last case forms no island: its corners at z 0 and 1e-7 weld into one.
    EXPECT_EQ(mesh.report[3], c.line) << c.name;
  }
}

// Each box is one island, judged by its extents alone. The limits themselves still count as
// inside, and the neighbouring cases step over one limit by 0.0001 or 0.001 at most, which sends
// the island to the frame.
TEST(BuildFiveSevenGeometry, IslandBoxesMeetTheClassRulesAtTheirLimits) {
  struct Case {
    std::string_view name;
    tk::ObjPoint low;
    tk::ObjPoint high;
    std::string_view line;
  };
  // The boxes at x 0.5 to 0.6 lie outside the well box of -0.08 to 0.08, so only the depth of min
  // y can make them magazine. The slide rows vary three limits: min y 0.31, max y 0.373 and min z
  // -0.7.
  const Case cases[] = {
      {"min y -0.556", {0.5f, -0.556f, -2}, {0.6f, 0.5f, 2}, "1 Kanteninseln: 1 Magazin, 0 Schlitten, 0 Rahmen"},
      {"min y -0.5559 and wide", {0.5f, -0.5559f, -2}, {0.6f, 0.5f, 2}, "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"well box at its limits", {-0.08f, -0.55f, 0.3f}, {0.08f, 0.48f, 1}, "1 Kanteninseln: 1 Magazin, 0 Schlitten, 0 Rahmen"},
      {"well box one side out", {-0.08f, -0.55f, 0.3f}, {0.0801f, 0.48f, 1}, "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"slide at its limits", {-0.2f, 0.31f, -0.7f}, {0.2f, 0.373f, 2}, "1 Kanteninseln: 0 Magazin, 1 Schlitten, 0 Rahmen"},
      {"slide too low", {-0.2f, 0.3099f, -0.7f}, {0.2f, 0.4f, 2}, "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"slide too flat", {-0.2f, 0.31f, -0.7f}, {0.2f, 0.3729f, 2}, "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
      {"slide reaching too far back", {-0.2f, 0.31f, -0.7001f}, {0.2f, 0.4f, 2}, "1 Kanteninseln: 0 Magazin, 0 Schlitten, 1 Rahmen"},
  };
  for (const Case& c : cases) {
    auto models = fiveseven_models();
    models["model_0.obj"] = tk::ObjText().box(c.low, c.high).text();
    const FiveSevenMesh mesh = built(models, Fassung::Genau);
    ASSERT_EQ(mesh.report.size(), 5u) << c.name;
    EXPECT_EQ(mesh.report[3], c.line) << c.name;
  }
}

TEST(EmitFiveSevenTriangle, PlacesEachKindAndRegion) {
  // The face names texture and normal number 5 where the model has one of each. Such numbers are
  // allowed and fall back to defaults, unlike position numbers, which must exist.
  auto model = parse_obj("v 0.1 0.3 0.4\nv 0 0.1 -0.2\nv 0 0 1\nvt 0.25 0.75\nvn 1 2 3\nf 1/1/1 2/5/5 3/5/5\n");
  ASSERT_TRUE(model) << model.error();
  const FiveSevenSuppressor suppressor{0.4f, 0.5f};
  std::vector<MeshTriangle> out;
  for (std::uint8_t region = 0; region < 4; ++region) {
    emit_fiveseven_triangle(*model, 0, out, region, FiveSevenKind::Frame, suppressor);
  }
  // Each quarter is inset by 0.0015 and 0.497 wide, so region 0 runs from 0.0015 to 0.4985 and
  // does not touch its neighbour at 0.5.
  const std::array<std::array<float, 2>, 4> origins{{{0.0015f, 0.0015f}, {0.5015f, 0.0015f}, {0.0015f, 0.5015f}, {0.5015f, 0.5015f}}};
  for (std::size_t r = 0; r < 4; ++r) {
    const MeshCorner& c = out[r].corners[0];
    EXPECT_EQ(c.u, origins[r][0] + 0.497f * 0.25f) << r;
    // The sheet's v runs against the OBJ's: 0.75 becomes 0.25, and in region 0 that is 0.0015 +
    // 0.497 * 0.25 = 0.12575.
    EXPECT_EQ(c.v, origins[r][1] + 0.497f * (1.0f - 0.75f)) << r;
    // Missing texture coordinates are (0, 0): the quarter's lower left corner.
    EXPECT_EQ(out[r].corners[1].u, origins[r][0]) << r;
    EXPECT_EQ(out[r].corners[1].v, origins[r][1] + 0.497f) << r;
  }
  const MeshCorner& plain = out[0].corners[0];
  EXPECT_EQ((std::array{plain.x, plain.y, plain.z}),
            (std::array{8.42f - 13.4874f * 0.4f, 0.0042f - 13.4874f * 0.1f, 13.4874f * 0.3f - 1.9972f}));
  // The axes turn (x, y, z) into (-z, -x, y), and the length stays as the file gave it: no
  // normalising for a frame triangle.
  EXPECT_EQ((std::array{plain.nx, plain.ny, plain.nz}), (std::array{-3.0f, -1.0f, 2.0f}));
  // A missing normal is (0, 1, 0), turned to (-0, -0, 1).
  EXPECT_EQ((std::array{out[0].corners[1].nx, out[0].corners[1].ny, out[0].corners[1].nz}), (std::array{0.0f, 0.0f, 1.0f}));

  // After clearing, out[0] is the slide, out[1] the suppressor and out[2] the magazine version of
  // the same triangle.
  out.clear();
  emit_fiveseven_triangle(*model, 0, out, 0, FiveSevenKind::Slide, suppressor);
  emit_fiveseven_triangle(*model, 0, out, 0, FiveSevenKind::Suppressor, suppressor);
  emit_fiveseven_triangle(*model, 0, out, 0, FiveSevenKind::Magazine, suppressor);
  EXPECT_EQ(out[0].corners[0].x, 8.42f - 13.4874f * (0.4f - 0.3353f));
  // The suppressor's rear end (z = l) stays; z 1.0 moves to (1.0 - l) k + l.
  EXPECT_EQ(out[1].corners[0].x, 8.42f - 13.4874f * 0.4f);
  // With l = 0.4 and k = 0.5, z 1.0 becomes 0.6 * 0.5 + 0.4 = 0.7.
  EXPECT_EQ(out[1].corners[2].x, 8.42f - 13.4874f * ((1.0f - 0.4f) * 0.5f + 0.4f));
  // Scaling z by k means dividing the normal's z by k so that it stays upright on the surface: (1,
  // 2, 3) becomes (1, 2, 6), whose squared length is 41, and only then are the axes turned.
  const float len = std::sqrt(1.0f + 4.0f + 36.0f);
  EXPECT_FLOAT_EQ(out[1].corners[0].nx, -6.0f / len);
  EXPECT_FLOAT_EQ(out[1].corners[0].ny, -1.0f / len);
  EXPECT_FLOAT_EQ(out[1].corners[0].nz, 2.0f / len);
  // y 0.3 is held at the well top 0.2, while y 0.1 of the next corner lies below it and passes
  // unchanged.
  EXPECT_EQ(out[2].corners[0].z, 13.4874f * 0.2f - 1.9972f);
  EXPECT_EQ(out[2].corners[1].z, 13.4874f * 0.1f - 1.9972f);
}

TEST(BuildFiveSevenGeometry, StopsAtTheFirstModelThatFails) {
  const auto error_with = [](std::initializer_list<std::pair<const char*, std::string>> changes) {
    auto models = fiveseven_models();
    for (const auto& [name, text] : changes) {
      // An empty text means the model is taken out of the set, not that it is an empty file.
      if (text.empty()) {
        models.erase(name);
      } else {
        models[name] = text;
      }
    }
    const auto mesh = build_fiveseven_geometry(source_of(models), Fassung::Bewaehrt);
    return mesh ? std::string("(built)") : mesh.error();
  };
  const std::string six_lines = "v 0 0 0\nv 1 0 0\nv 0 1 0\n\n# x\nf 1 2 3\n";
  EXPECT_EQ(error_with({{"model_2.obj", ""}}), "model_2.obj nicht eingebettet");
  EXPECT_EQ(error_with({{"model_1.obj", six_lines + "v 1 2\n"}}), "Zeile 7: v unvollstaendig");
  EXPECT_EQ(error_with({{"model_0.obj", "v 1\n"}, {"model_1.obj", "v 2\n"}}), "Zeile 1: v unvollstaendig");
  // The first line takes bytes 0 to 7 with its line break, so the bad byte is at offset 8, counted
  // from 0.
  EXPECT_EQ(error_with({{"model_2.obj", "v 0 0 0\n\xFF\n"}}),
            "model_2.obj: kein Text (ungueltige UTF-8-Folge von 1 Byte ab Byte 8)");
  // The text reads cleanly line by line; the face fails only in the later check of its numbers
  // against the three positions, which OBJ counts from 1.
  EXPECT_EQ(error_with({{"model_1.obj", six_lines + "f 1 2 4\n"}}),
            "model_1.obj: Ecke mit Positionsnummer 4 ausserhalb von 1..3");

  // A suppressor without two different finite ends along z cannot be shortened.
  const std::string flat = "v 0 0 -1\nv 1 0 -1\nv 0 1 -1\nf 1 2 3\n";
  // The three models have zero extent, no number at all, and an infinite end. Each would leave the
  // factor k without a usable value.
  const std::string no_z = "v 0 0 nan\nv 1 0 nan\nv 0 1 nan\nf 1 2 3\n";
  const std::string endless = "v 0 0 -inf\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  for (const std::string& model : {flat, no_z, endless}) {
    EXPECT_EQ(error_with({{"model_3.obj", model}}), "kein Daempfer in model_3 gefunden") << model;
  }
}

TEST(BuildFiveSevenGeometryFromFolder, ReadsTheFourModelsFromTheFolder) {
  tk::TempDir dir("fiveseven");
  const auto models = fiveseven_models();
  for (const auto& [name, text] : models) {
    if (name != "model_3.obj") tk::write_text(dir.path() / name, text);
  }
  const auto missing = build_fiveseven_geometry_from_folder(dir.path(), Fassung::Genau);
  ASSERT_FALSE(missing);
  // Only the path in front is compared, since the text behind it is not fixed by this test.
  EXPECT_TRUE(missing.error().starts_with(path_to_utf8(dir.path() / "model_3.obj") + ": ")) << missing.error();

  tk::write_text(dir.path() / "model_3.obj", models.at("model_3.obj"));
  const auto mesh = build_fiveseven_geometry_from_folder(dir.path(), Fassung::Genau);
  ASSERT_TRUE(mesh) << mesh.error();
  EXPECT_EQ(mesh->report.back(), "Dreiecke: Schlitten 12, Rahmen 36, Magazin 13, Laser 12");
}

}  // namespace
}  // namespace bs
