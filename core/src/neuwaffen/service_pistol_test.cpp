/*
 * Tests the pistol build from its pieces up to the folder reader. Small hand-written OBJ texts fix
 * how islands join and how one triangle is moved, while a shared fixture of two models checks
 * sorting, triangle order and report. Further cases set boxes on or next to the sorting limits and
 * check which fault is reported first. A box counts as 12 triangles throughout, which is what the
 * expected sizes are built from.
 */
#include "neuwaffen/service_pistol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "testkit/files.h"
#include "testkit/obj_text.h"
#include "testkit/pistol_models.h"
#include "testkit/temp_dir.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace tk = testkit;

// A parse failure is recorded and an empty model returned, so the calling test goes on without
// reading a missing value.
ObjModel parsed(const std::string& text) {
  auto model = parse_obj(text);
  EXPECT_TRUE(model) << model.error();
  return model ? std::move(*model) : ObjModel{};
}

using tk::add_service_suppressor;

TEST(FindObjIslands, JoinsTrianglesThroughSharedPositionNumbersOnly) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  tk::ObjText obj;
  // Face lines count positions from 1, so the NaN point is number 10 and the last two repeat the
  // coordinates of 2 and 3.
  for (const tk::ObjPoint p : {tk::ObjPoint{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0},
                               tk::ObjPoint{1, 1, 0}, {9, 9, 9}, {9, 8, 9}, {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}}) {
    obj.position(p);
  }
  obj.line("f 1 2 3")      // island A
      .line("f 4 5 6")     // island B
      .line("f 8 9 10")    // island C, one corner NaN
      .line("f 3 4 7")     // joins A and B
      .line("f 11 12 7");  // same coordinates as A's corners, but other position lines: only 7 joins it
  const std::vector<ObjIsland> islands = find_obj_islands(parsed(obj.text()));
  // Triangle 3 links position 3 of A to position 4 of B, and triangle 4 hangs on through position
  // 7. That leaves one island of four triangles, plus C.
  ASSERT_EQ(islands.size(), 2u);
  EXPECT_EQ(islands[0].triangles, (std::vector<std::uint32_t>{0, 1, 3, 4}));
  EXPECT_EQ(islands[0].box.min, (Vec3{0, 0, 0}));
  // x reaches 6 through B, which proves that the box covers the merged island and not just its
  // first triangle.
  EXPECT_EQ(islands[0].box.max, (Vec3{6, 1, 0}));
  EXPECT_EQ(islands[1].triangles, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(islands[1].box.min, (Vec3{9, 0, 0}));  // the NaN leaves x alone, its y and z count
  EXPECT_EQ(islands[1].box.max, (Vec3{9, 9, 9}));

  // Triangles that share nothing stay apart even when their coordinates coincide.
  const std::vector<ObjIsland> apart =
      find_obj_islands(parsed(tk::ObjText().triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}).triangle({0, 0, 0}, {1, 0, 0}, {0, 0, 1}).text()));
  // The two triangles have two corner points in common, but each wrote its own position lines.
  EXPECT_EQ(apart.size(), 2u);
}

TEST(BuildServicePistol, SortsEveryIslandAndReportsInOrder) {
  const tk::ServicePistolModels fixture = tk::service_pistol_models();
  const auto mesh = build_service_pistol(fixture.body, fixture.parts);
  ASSERT_TRUE(mesh) << mesh.error();
  // 36 is three boxes for the slide. 50 is two body boxes, the suppressor, two triangles of the
  // barrel and one more box. 24 is the visible cartridge and one larger box; the hidden cartridge
  // adds nothing.
  EXPECT_EQ(mesh->report, (std::vector<std::string>{
                              "Daempfer: Modell z 0.1300..0.3300 -> gestaucht x0.634 (Ende 28.796)",
                              "2 Koerper-Inseln lagen quer zur Fuge",
                              "Patronen im Magazin: 1 sichtbar behalten, 1 verdeckte weg",
                              "Dreiecke: Schlitten 36, Rahmen 50, Magazin 24",
                          }));
  // Slide: the body's slide and upper seam island, then the parts' slide part, each in the
  // quarter of its model.
  ASSERT_EQ(mesh->slide.size(), 36u);
  // Game z comes from model y. This island starts exactly on the slide's lower limit of -0.0117,
  // which still counts as slide.
  EXPECT_FLOAT_EQ(mesh->slide[0].corners[0].z, 104.1785f * -0.0117f + 4.5661f);
  // Starts below that limit at -0.013, so it lies across the seam and got here by its middle.
  EXPECT_FLOAT_EQ(mesh->slide[12].corners[0].z, 104.1785f * -0.013f + 4.5661f);
  // The quarter shows the source model: body corners have u from 0.5015 on, parts corners u up to
  // 0.4985.
  for (std::size_t i = 0; i < 24; ++i) EXPECT_GE(mesh->slide[i].corners[0].u, 0.5015f) << i;
  for (std::size_t i = 24; i < 36; ++i) EXPECT_LE(mesh->slide[i].corners[0].u, 0.4985f) << i;

  // Frame: body frame, lower seam island, then the parts in their order: suppressor (squeezed
  // between its rear end, which stays, and game X 28.796), the barrel's front face, the rest.
  ASSERT_EQ(mesh->frame.size(), 50u);
  float front = -1e9f;
  float rear = 1e9f;
  for (std::size_t i = 24; i < 36; ++i) {
    for (const MeshCorner& c : mesh->frame[i].corners) {
      front = std::max(front, c.x);
      rear = std::min(rear, c.x);
    }
  }
  // Can be compared exactly, because at z = w the term (z - w) * k is zero. The front end goes
  // through the rounded factor k and needs a tolerance.
  EXPECT_EQ(rear, 104.1785f * 0.13f + 2.0424f);
  EXPECT_NEAR(front, 28.796f, 1e-4f);
  // The barrel's front face lies at z 0.12 as a whole and is not compressed, since it is behind
  // the suppressor's start.
  for (std::size_t i = 36; i < 38; ++i) {
    for (const MeshCorner& c : mesh->frame[i].corners) EXPECT_EQ(c.x, 104.1785f * 0.12f + 2.0424f);
  }
  EXPECT_EQ(mesh->magazine.size(), 24u);
}

TEST(BuildServicePistol, ThresholdsDecideWhereAPartsIslandGoes) {
  struct Case {
    std::string_view name;
    tk::ObjPoint low;
    tk::ObjPoint high;
    std::size_t slide, frame, magazine;  // triangles beside the suppressor's 12 in the frame
  };
  // Several cases sit on a limit or just past it. The magazine island runs from y -0.025 to 0, so
  // its centre is exactly -0.0125; the cartridges differ by 0.0001 at the top. The box beside the
  // magazine and the off-centre rod both have their centre at x 0.02, beyond the 0.0125 of the
  // magazine and the 0.015 of the barrel.
  const Case cases[] = {
      {"slide from min y 0.008 on", {0.02f, 0.008f, 0}, {0.03f, 0.02f, 0.05f}, 12, 0, 0},
      {"below 0.008 the frame", {0.02f, 0.0079f, 0}, {0.03f, 0.02f, 0.05f}, 0, 12, 0},
      {"magazine box edge cy -0.0125", {-0.01f, -0.025f, -0.08f}, {0.01f, 0, -0.02f}, 0, 0, 12},
      {"cartridge with max y -0.035 shows", {-0.002f, -0.041f, -0.05f}, {0.002f, -0.035f, -0.045f}, 0, 0, 12},
      {"cartridge just below hides", {-0.002f, -0.041f, -0.05f}, {0.002f, -0.0351f, -0.045f}, 0, 0, 0},
      {"magazine-sized island beside the box", {0.01f, -0.1f, -0.08f}, {0.03f, -0.02f, -0.02f}, 0, 12, 0},
      {"barrel wholly in front of 0.09", {-0.005f, -0.005f, 0.09f}, {0.005f, 0.005f, 0.12f}, 0, 12, 0},
      {"barrel reaching back to 0.08 keeps its front", {-0.005f, -0.005f, 0.08f}, {0.005f, 0.005f, 0.12f}, 0, 2, 0},
      {"off-centre rod is frame, not barrel", {0.01f, -0.005f, 0.08f}, {0.03f, 0.005f, 0.12f}, 0, 12, 0},
  };
  for (const Case& c : cases) {
    tk::ObjText parts;
    // Without a suppressor the build fails before any sorting, so each case brings one along and
    // pays for it with 12 triangles in the frame.
    add_service_suppressor(parts).box(c.low, c.high);
    const auto mesh = build_service_pistol(tk::ObjText().box({0, 0, 0}, {0.01f, 0.01f, 0.01f}).text(), parts.text());
    ASSERT_TRUE(mesh) << c.name << ": " << mesh.error();
    EXPECT_EQ(mesh->slide.size(), 12 + c.slide) << c.name;  // the body box sits above the seam
    EXPECT_EQ(mesh->frame.size(), 12 + c.frame) << c.name;
    EXPECT_EQ(mesh->magazine.size(), c.magazine) << c.name;
  }
}

TEST(EmitServiceTriangle, MovesCornersIntoGameSpaceAndSheetQuarter) {
  // The third corner names texture coordinate 9 and normal 9, which do not exist, and so takes the
  // fallback values.
  const ObjModel model = parsed("v 0.01 0.02 0.2\nv 0 0 0.1\nv 0 0.01 0.3\nvt 1.2 1.2\nvt -1 0.5\nvn 1 2 3\n"
                                "f 1/1/1 2/2/2 3/9/9\n");
  std::vector<MeshTriangle> out;
  // The same triangle three times: in the body's quarter, in the parts' quarter, and compressed
  // with w = 0.1 and k = 0.5.
  emit_service_triangle(model, 0, out, 0.1f, 1, ServiceRegion::Body, false);
  emit_service_triangle(model, 0, out, 0.1f, 1, ServiceRegion::Parts, false);
  emit_service_triangle(model, 0, out, 0.1f, 0.5f, ServiceRegion::Parts, true);
  ASSERT_EQ(out.size(), 3u);

  const MeshCorner& a = out[0].corners[0];
  EXPECT_EQ(a.x, 104.1785f * 0.2f + 2.0424f);
  EXPECT_EQ(a.y, 104.1785f * 0.01f + 0.0042f);
  EXPECT_EQ(a.z, 104.1785f * 0.02f + 4.5661f);
  EXPECT_EQ((std::array{a.nx, a.ny, a.nz}), (std::array{3.0f, 1.0f, 2.0f}));  // (c, a, b), not scaled
  // A texture coordinate of 1.2 lands on the quarter's edge.
  EXPECT_EQ(a.u, 0.5015f + 0.497f);
  EXPECT_FLOAT_EQ(a.u, 0.9985f);
  // v is turned over on the way to the sheet: 1.2 is limited to 1 and lands at the quarter's
  // start, 0.0015.
  EXPECT_EQ(a.v, 0.0015f);
  EXPECT_EQ(out[1].corners[0].u, 0.0015f + 0.497f);
  EXPECT_FLOAT_EQ(out[1].corners[0].u, 0.4985f);
  EXPECT_EQ(out[1].corners[0].v, 0.5015f);
  // A u of -1 is limited to 0 and gives the left edge of the quarter.
  EXPECT_EQ(out[0].corners[1].u, 0.5015f);
  EXPECT_EQ(out[0].corners[1].v, 0.0015f + 0.497f * 0.5f);
  // Missing texture coordinates give (0, 0), a missing normal (0, 1, 0).
  const MeshCorner& bare = out[0].corners[2];
  // Here v is 0, which after turning over is the far edge at 0.0015 + 0.497.
  EXPECT_EQ((std::array{bare.u, bare.v}), (std::array{0.5015f, 0.0015f + 0.497f}));
  EXPECT_EQ((std::array{bare.nx, bare.ny, bare.nz}), (std::array{0.0f, 0.0f, 1.0f}));

  // Compressed: z' = (z - w) k + w, the start w stays; the normal's z grows by 1/k, unit length.
  const MeshTriangle& squeezed = out[2];
  // This corner lies at z = w = 0.1 and must not move.
  EXPECT_EQ(squeezed.corners[1].x, 104.1785f * 0.1f + 2.0424f);
  // z 0.2 becomes (0.2 - 0.1) * 0.5 + 0.1 = 0.15 before the scale to game units.
  EXPECT_EQ(squeezed.corners[0].x, 104.1785f * ((0.2f - 0.1f) * 0.5f + 0.1f) + 2.0424f);
  // Dividing the z of (1, 2, 3) by 0.5 gives (1, 2, 6), whose squares add up to 41.
  const float len = std::sqrt(1.0f + 4.0f + 36.0f);
  EXPECT_FLOAT_EQ(squeezed.corners[0].nx, 6.0f / len);
  EXPECT_FLOAT_EQ(squeezed.corners[0].ny, 1.0f / len);
  EXPECT_FLOAT_EQ(squeezed.corners[0].nz, 2.0f / len);
}

TEST(BuildServicePistol, FailsWithTheFirstModelsFault) {
  const tk::ServicePistolModels fixture = tk::service_pistol_models();
  const std::string bad_face = "v 0 0 0\nv 1 0 0\nf 1 2\n";
  // Both texts are faulty here, and the body's error is the one that must come back.
  EXPECT_EQ(build_service_pistol(bad_face, "v 1\n").error(), "Zeile 3: f mit 2 Ecken");
  EXPECT_EQ(build_service_pistol(fixture.body, "v 1\n").error(), "Zeile 1: v unvollstaendig");
  // Face numbers start at 1, so 99 tests the upper end of the range and the 0 below the lower one.
  EXPECT_EQ(build_service_pistol(fixture.body + "f 1 2 99\n", fixture.parts).error(),
            "model_1.obj: Ecke mit Positionsnummer 99 ausserhalb von 1..32");
  EXPECT_EQ(build_service_pistol(fixture.body, fixture.parts + "f 0 1 2\n").error(),
            "model_0.obj: Ecke mit Positionsnummer 0 ausserhalb von 1..56");

  // No island in front of 0.122, or one without depth there.
  EXPECT_EQ(build_service_pistol(fixture.body, fixture.body).error(), "kein Daempfer in model_0 gefunden");
  // Lies in front of 0.122 but has the same z everywhere, so its front and rear ends coincide.
  const std::string flat = tk::ObjText().triangle({0, 0, 0.2f}, {1, 0, 0.2f}, {0, 1, 0.2f}).text();
  EXPECT_EQ(build_service_pistol(fixture.body, flat).error(), "kein Daempfer in model_0 gefunden");
}

TEST(BuildServicePistolFromModels, ReadsBodyThenPartsFromTheFolder) {
  tk::TempDir dir("service-pistol");
  const tk::ServicePistolModels fixture = tk::service_pistol_models();

  // The folder is still empty, so the name in the error shows which file is read first.
  const auto missing = build_service_pistol_from_models(dir.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(path_to_utf8(dir.path() / "model_1.obj") + ": ")) << missing.error();

  tk::write_text(dir.path() / "model_1.obj", fixture.body);
  // The first line takes bytes 0 to 7. 0xC3 at byte 8 opens a two-byte sequence that the end of
  // the file cuts off.
  tk::write_text(dir.path() / "model_0.obj", "v 0 0 0\n\xC3");
  EXPECT_EQ(build_service_pistol_from_models(dir.path()).error(),
            path_to_utf8(dir.path() / "model_0.obj") + ": unvollstaendige UTF-8-Folge ab Byte 8");

  tk::write_text(dir.path() / "model_0.obj", fixture.parts);
  const auto mesh = build_service_pistol_from_models(dir.path());
  ASSERT_TRUE(mesh) << mesh.error();
  // The same counts as from the texts directly, so each file was used in its proper role.
  EXPECT_EQ(mesh->report.back(), "Dreiecke: Schlitten 36, Rahmen 50, Magazin 24");
}

}  // namespace
}  // namespace bs
