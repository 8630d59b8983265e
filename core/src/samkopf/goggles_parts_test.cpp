#include "samkopf/goggles_parts.h"

#include <gtest/gtest.h>

#include <optional>

#include "testkit/goggles_head_kit.h"
#include "testkit/skeletal_mesh_kit.h"
#include "upkg/package.h"

namespace bs {
namespace {

using Point = std::array<float, 3>;

// Sections written straight into a skin stream: every triangle has its own three vertices, so
// triangles meet only through corner positions, as across the texture seams of a real head.
struct Sections {
  SkinVertexStream stream;
  std::vector<RenderSection> sections;
  std::vector<ImportEntry> imports;
  std::vector<std::int64_t> materials;

  void add(const std::string& material, const std::vector<std::array<Point, 3>>& triangles) {
    RenderSection section;
    section.first_index = stream.indices.size();
    section.material = static_cast<std::uint16_t>(sections.size());
    for (const auto& corners : triangles) {
      std::array<std::uint16_t, 3> t{};
      for (std::size_t k = 0; k < 3; ++k) {
        t[k] = static_cast<std::uint16_t>(stream.vertices.size());
        SkinVertex v;
        v.x = corners[k][0];
        v.y = corners[k][1];
        v.z = corners[k][2];
        stream.vertices.push_back(v);
      }
      testkit::append_strip_triangle(stream.indices, section.first_index, t);
    }
    section.after_palette = stream.indices.size() - section.first_index - 2;
    sections.push_back(section);
    imports.push_back({"Engine", "Shader", material, 0});
    materials.push_back(-static_cast<std::int64_t>(imports.size()));
  }

  std::vector<GogglesPart> classify(const EnvLookup& env = no_env_variable,
                                    const DiagnosticSink& sink = drop_diagnostic_line) const {
    auto parts = classify_goggles_parts(sections, imports, materials, stream, env, sink);
    EXPECT_TRUE(parts) << parts.error();
    return parts ? *parts : std::vector<GogglesPart>{};
  }
};

// The corners of a triangle, as the stream holds them.
std::array<Point, 3> corners_of(const SectionTriangle& t, const SkinVertexStream& stream) {
  std::array<Point, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) out[k] = {stream.vertices[t[k]].x, stream.vertices[t[k]].y, stream.vertices[t[k]].z};
  return out;
}

std::vector<std::array<Point, 3>> corners_of(const std::vector<SectionTriangle>& list, const SkinVertexStream& stream) {
  std::vector<std::array<Point, 3>> out;
  for (const SectionTriangle& t : list) out.push_back(corners_of(t, stream));
  return out;
}

const std::array<Point, 3> kHigh = {{{0, 0, 80}, {2, 0, 80}, {0, 0, 82}}};

TEST(GogglesParts, MaterialWordsChooseGogglesSectionsAndLenses) {
  const struct {
    const char* material;
    bool goggles;
    bool glow;
  } cases[] = {{"ESam_Binoc", true, true},      {"ESam_Glow", true, true},       {"Goggle_Gear", true, false},
               {"PLASTIC", true, false},        {"SamEquipment", true, false},   {"Head", false, false},
               {"", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    Sections mesh;
    mesh.add(c.material, {kHigh});
    const std::vector<GogglesPart> parts = mesh.classify();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].glow, c.glow);
    EXPECT_EQ(parts[0].goggles_count, c.goggles ? 1u : 0u);
    EXPECT_EQ(parts[0].rest.size(), c.goggles ? 0u : 1u);
    EXPECT_EQ(parts[0].section, mesh.sections[0]);
  }

  // Only imports name materials: an export reference, a reference past the imports and a
  // material number past the list give no name and so no goggles.
  for (const std::int64_t reference : {std::int64_t{1}, std::int64_t{-2}, std::int64_t{0}}) {
    Sections mesh;
    mesh.add("Plastic", {kHigh});
    mesh.materials[0] = reference;
    EXPECT_EQ(mesh.classify()[0].goggles_count, 0u) << reference;
  }
  Sections past;
  past.add("Plastic", {kHigh});
  past.sections[0].material = 1;
  EXPECT_EQ(past.classify()[0].goggles_count, 0u);
}

// A seed above 78.5 floods over an edge whose corners are other vertices at (nearly) the same
// positions, down to a triangle whose lowest corner is exactly 62, and no further; a triangle
// whose lowest corner is exactly 78.5 is no seed. The last rest triangle meets the flooded one
// at a right angle, so the hole protection leaves it.
Sections seed_and_flood(bool coplanar_below) {
  Sections mesh;
  const std::array<Point, 3> seed = {{{0, -3, 80}, {1, -3, 80}, {0, -3, 79}}};
  // 0.005 off: the same point on the 1/64 grid.
  const std::array<Point, 3> flooded = {{{1.005f, -3, 80}, {0, -3, 79}, {1, -3, 62}}};
  const std::array<Point, 3> at_seed_height = {{{5, -3, 78.5f}, {6, -3, 90}, {5, -3, 90}}};
  const Point third = coplanar_below ? Point{2, -3, 61.9f} : Point{1, 2, 61.9f};
  const std::array<Point, 3> below = {{{1, -3, 62}, {1.005f, -3, 80}, third}};
  mesh.add("ESam_Plastic", {seed, flooded, at_seed_height, below});
  return mesh;
}

TEST(GogglesParts, SeedsAboveTheLineFloodOverSharedPositionsDownTo62) {
  const Sections mesh = seed_and_flood(false);
  const std::vector<GogglesPart> parts = mesh.classify();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(corners_of(parts[0].goggles, mesh.stream),
            (std::vector<std::array<Point, 3>>{{{{0, -3, 80}, {1, -3, 80}, {0, -3, 79}}},
                                               {{{1.005f, -3, 80}, {0, -3, 79}, {1, -3, 62}}}}));
  EXPECT_EQ(parts[0].goggles_count, 2u);
  ASSERT_EQ(parts[0].rest.size(), 2u);
  EXPECT_EQ(corners_of(parts[0].rest[0], mesh.stream)[0], (Point{5, -3, 78.5f}));
  EXPECT_EQ(corners_of(parts[0].rest[1], mesh.stream)[2], (Point{1, 2, 61.9f}));
}

TEST(GogglesParts, HoleProtectionReturnsGogglesTrianglesInTheRestPlanPassByPass) {
  // The rest triangle below now lies in the goggles' plane: the flooded triangle closes the hole
  // above it and returns, then the seed closes the hole the returned one left.
  const Sections mesh = seed_and_flood(true);
  std::vector<std::string> lines;
  const std::vector<GogglesPart> parts =
      mesh.classify([](std::string_view name) { return name == "BRILLEPROBE" ? std::optional<std::string>("") : std::nullopt; },
                    [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].goggles.empty());
  EXPECT_EQ(parts[0].goggles_count, 0u);
  // Returned triangles follow the rest in the order they returned.
  ASSERT_EQ(parts[0].rest.size(), 4u);
  EXPECT_EQ(corners_of(parts[0].rest[2], mesh.stream)[2], (Point{1, -3, 62}));
  EXPECT_EQ(corners_of(parts[0].rest[3], mesh.stream)[2], (Point{0, -3, 79}));
  // Nothing is left open, so the y range prints its empty bounds.
  EXPECT_EQ(lines, std::vector<std::string>{
                       "    Lochschutz: 2 Dreiecke bleiben stehen, danach 0 Lochkanten              offen (davon 0 "
                       "hinten, y 340282346638528859811704183484516925440.0..-340282346638528859811704183484516925440.0)"});
}

TEST(GogglesParts, HoleProbeCountsTheEdgesLeftOpenAndOnlyWhenAsked) {
  const Sections mesh = seed_and_flood(false);
  std::vector<std::string> lines;
  const DiagnosticSink sink = [&](std::string_view line) { lines.emplace_back(line); };
  mesh.classify(no_env_variable, sink);
  EXPECT_TRUE(lines.empty());
  mesh.classify([](std::string_view name) { return name == "BRILLEPROBE" ? std::optional<std::string>("1") : std::nullopt; },
                sink);
  // The edge between the flooded triangle and the one below it at y -3: open and behind.
  EXPECT_EQ(lines, std::vector<std::string>{"    Lochschutz: 0 Dreiecke bleiben stehen, danach 1 Lochkanten              "
                                            "offen (davon 1 hinten, y -3.0..-3.0)"});
}

TEST(GogglesParts, HoleProtectionComparesThePlanesAcrossTheOpenEdge) {
  // A goggles triangle in the plane y = 0 and a head triangle across its lower edge, turned about
  // that edge: |cos| of their normals decides, whichever way either faces.
  const struct {
    Point third;
    bool flipped;
    bool returns;
  } cases[] = {
      {{1, 0, 70}, false, true},    // in the same plane
      {{1, 0, 70}, true, true},     // the same plane, facing the other way
      {{1, -1, 79}, false, true},   // |cos| 0.707
      {{1, -4, 77}, false, false},  // |cos| 0.6
      {{1, -4, 77}, true, false},
      {{1, -10, 80}, false, false},  // a right angle
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.third[1] << " " << c.third[2] << (c.flipped ? " flipped" : ""));
    Sections mesh;
    mesh.add("ESam_Plastic", {kHigh});
    const Point a = kHigh[0];
    const Point b = kHigh[1];
    mesh.add("ESam_Head", {c.flipped ? std::array<Point, 3>{b, a, c.third} : std::array<Point, 3>{a, b, c.third}});
    const std::vector<GogglesPart> parts = mesh.classify();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].goggles_count, c.returns ? 0u : 1u);
    EXPECT_EQ(parts[0].rest.size(), c.returns ? 1u : 0u);
    EXPECT_EQ(parts[1].rest.size(), 1u);
  }
}

TEST(GogglesParts, StripsFollowTheAlternatingRuleAndCheckTheirVertices) {
  RenderSection section;
  section.first_index = 1;
  section.after_palette = 4;  // six indices from 1, one of which lies beyond the list
  SkinVertexStream stream;
  stream.vertices.resize(5);
  stream.indices = {9, 0, 1, 2, 3, 3};
  const auto triangles = section_strip_triangles(section, 0, stream);
  ASSERT_TRUE(triangles) << triangles.error();
  // (0, 1, 2) at an even place, (1, 3, 2) turned at an odd one, (2, 3, 3) left out.
  EXPECT_EQ(*triangles, (std::vector<SectionTriangle>{{0, 1, 2}, {1, 3, 2}}));

  stream.indices[3] = 7;
  EXPECT_EQ(section_strip_triangles(section, 4, stream).error(), "Abschnitt 4 verweist auf Vertex 7, der Strom hat 5 Vertices");
  Sections mesh;
  mesh.add("ESam_Plastic", {kHigh});
  mesh.stream.vertices.pop_back();
  EXPECT_EQ(classify_goggles_parts(mesh.sections, mesh.imports, mesh.materials, mesh.stream, no_env_variable,
                                   drop_diagnostic_line)
                .error(),
            "Abschnitt 0 verweist auf Vertex 2, der Strom hat 2 Vertices");
}

// A head whose housing and lens sections hold the given numbers of goggles triangles, all high
// on the head, as a SkeletalMesh body with its package.
struct WrittenHead {
  testkit::Bytes package_bytes;
  Package package;
  std::vector<std::uint8_t> body;
};

WrittenHead written_head(int housing, int lenses) {
  testkit::KitHeadModel model{"SamA", {}};
  model.sections.push_back(testkit::quad_patch("ESam_Head", 2, 2, {.y = 5, .z0 = 0, .z1 = 60}));
  for (const auto& [material, count] : {std::pair{"ESam_Plastic", housing}, std::pair{"ESam_Glow", lenses}}) {
    testkit::HeadSection section =
        testkit::quad_patch(material, (count + 1) / 2, 1, {.x0 = 0, .x1 = 30, .z0 = 80, .z1 = 88});
    section.triangles.resize(static_cast<std::size_t>(count));
    model.sections.push_back(section);
  }
  WrittenHead head;
  head.package_bytes = testkit::head_models_package({model});
  auto package = parse_package(head.package_bytes);
  EXPECT_TRUE(package);
  head.package = *package;
  const auto data = export_data(head.package.exports.at(0), head.package_bytes);
  head.body.assign(data->begin(), data->end());
  return head;
}

TEST(GogglesParts, SwappableGogglesNeedFiftyHousingAndTenLensTriangles) {
  const struct {
    int housing;
    int lenses;
    bool swappable;
  } cases[] = {{50, 10, true}, {49, 10, false}, {50, 9, false}, {0, 60, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.housing << " / " << c.lenses);
    const WrittenHead head = written_head(c.housing == 0 ? 60 : c.housing, c.lenses);
    // Without a housing: the same mesh with its housing section named as a second lens.
    Package package = head.package;
    if (c.housing == 0) package.imports[1].object_name = "ESam_Binoc";
    EXPECT_EQ(has_swappable_goggles(head.body, package, no_env_variable, drop_diagnostic_line), c.swappable);
  }

  // A body the mesh reader rejects has none.
  const WrittenHead head = written_head(50, 10);
  const std::vector<std::uint8_t> cut(head.body.begin(), head.body.begin() + 40);
  EXPECT_FALSE(has_swappable_goggles(cut, head.package, no_env_variable, drop_diagnostic_line));
}

}  // namespace
}  // namespace bs
