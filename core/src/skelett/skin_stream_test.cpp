/*
 * Builds skeletal mesh bodies with the test kit, reads the mesh record from them, and checks how
 * the skin vertex stream is located, rewritten and followed by the rest of the body. Where exact
 * positions are checked, they come from those noted when the kit was written, so the finder isn't
 * measured against itself. Rejection tests change one property of the kit or of the record read
 * from it. The writing tests first find the stream, since the writer needs the found positions to
 * know which bytes to replace, then read the new body again from scratch.
 */
#include "skelett/skin_stream.h"

#include <gtest/gtest.h>

#include "skelett/bones.h"
#include "skelett/render_sections.h"
#include "skelett/kit_mesh_testing.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitSkeletalMesh;

const std::vector<std::string>& kNames = kit_mesh_testing::kit_names();
using kit_mesh_testing::Read;
using kit_mesh_testing::read_kit;
using kit_mesh_testing::skin_vertex_of;

TEST(SkinStream, FindsTheStreamBehindDecoys) {
  const KitSkeletalMesh kit = testkit::kit_skeletal_mesh();  // the decoys leave the stream as it is
  const Read read = kit_mesh_testing::read_decoyed_kit();
  auto stream = find_skin_vertex_stream(read.written.body, read.mesh);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->stream_start, read.written.stream_start);
  EXPECT_EQ(stream->vertices_end, read.written.vertices_end);
  EXPECT_EQ(stream->stream_end, read.written.stream_end);
  // The sizes must agree before the loop, which indexes both arrays by the kit's count.
  ASSERT_EQ(stream->vertices.size(), kit.stream_vertices.size());
  for (std::size_t i = 0; i < kit.stream_vertices.size(); ++i) {
    EXPECT_EQ(stream->vertices[i], skin_vertex_of(kit.stream_vertices[i])) << i;
  }
  EXPECT_EQ(stream->indices, kit.stream_indices);
}

TEST(SkinStream, TheFirstVertexMustLieStrictlyWithinTheToleranceOfTheAnchor) {
  // The anchor is the point of wedge 0, (0, 20, 30); 0.002 is exact in x at 0.
  struct Case {
    float x;
    bool found;
  };
  for (const Case c : {Case{0.002f, false}, Case{-0.002f, false}, Case{0.0019f, true}, Case{-0.0019f, true}}) {
    KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
    kit.stream_vertices[0].x = c.x;
    const Read read = read_kit(kit);
    EXPECT_EQ(find_skin_vertex_stream(read.written.body, read.mesh).has_value(), c.found) << c.x;
  }
  // The anchor follows wedge 0 to its point.
  KitSkeletalMesh moved = testkit::kit_skeletal_mesh();
  // Wedge 0 now names point 3, and the first vertex is moved in x and z to match it. A finder that
  // compared with point 0 whatever the wedge says would look for z 30 instead of 33 and miss the
  // stream.
  moved.wedges[0].point = 3;
  moved.stream_vertices[0].x = 0.0f;
  moved.stream_vertices[0].z = 33.0f;
  const Read read = read_kit(moved);
  EXPECT_TRUE(find_skin_vertex_stream(read.written.body, read.mesh));
}

TEST(SkinStream, WithoutAnAnchorOrAMatchingStreamThereIsNone) {
  const Read read = read_kit(testkit::kit_skeletal_mesh());
  // Both altered records are used with the unchanged body, which still holds a good stream, so a
  // miss can only come from the missing anchor.
  LodMeshRecord no_wedges = read.mesh;
  no_wedges.wedges.clear();
  EXPECT_FALSE(find_skin_vertex_stream(read.written.body, no_wedges));
  LodMeshRecord bad_wedge = read.mesh;
  // The mesh has points 0 to 3, so 4 is the first number without a point; the finder has to give
  // up instead of reading past the array.
  bad_wedge.wedges[0].point = 4;
  EXPECT_FALSE(find_skin_vertex_stream(read.written.body, bad_wedge));

  KitSkeletalMesh cut = testkit::kit_skeletal_mesh();
  cut.stream_indices.clear();
  cut.stream_index_count = 3;  // the indices run past the end of the body
  // The parts behind the stream must go as well: their bytes would otherwise stand where the three
  // missing indices are expected and could be read as the six bytes needed.
  cut.bones.clear();
  cut.before_bones.clear();
  cut.tail.clear();
  const Read cut_read = read_kit(cut);
  EXPECT_FALSE(find_skin_vertex_stream(cut_read.written.body, cut_read.mesh));
}

TEST(SkinStream, VertexCountsOutsideTheirRangeRejectTheCandidate) {
  for (const std::size_t count : {std::size_t{400'000}, std::size_t{400'001}}) {
    KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
    // Growing the array repeats the last vertex and leaves vertex 0 alone, so the anchor still
    // matches and only the count decides: 400,000 is the largest accepted, 400,001 is refused.
    kit.stream_vertices.resize(count, kit.stream_vertices.back());
    const Read read = read_kit(kit);
    EXPECT_EQ(find_skin_vertex_stream(read.written.body, read.mesh).has_value(), count == 400'000) << count;
  }
}

// A count that gives no indices is still a valid stream. It must end directly behind the count,
// because a wrong end would make a later rewrite cut or keep the wrong bytes.
TEST(SkinStream, AnIndexCountOfZeroOrBelowGivesNoIndices) {
  for (const std::int64_t count : {0, -3}) {
    KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
    kit.stream_indices.clear();
    kit.stream_index_count = count;
    const Read read = read_kit(kit);
    auto stream = find_skin_vertex_stream(read.written.body, read.mesh);
    ASSERT_TRUE(stream) << count;
    EXPECT_TRUE(stream->indices.empty());
    EXPECT_EQ(stream->stream_end, read.written.vertices_end + 5);  // the mark and the one-byte count
  }
}

// Unchanged vertices and indices must reproduce the body byte for byte, decoys included, which
// shows that reading loses nothing the writer needs.
TEST(SkinStream, WritingTheStreamBackGivesTheSameBody) {
  const Read read = kit_mesh_testing::read_decoyed_kit();
  auto stream = find_skin_vertex_stream(read.written.body, read.mesh);
  ASSERT_TRUE(stream);
  EXPECT_EQ(write_vertex_stream(read.written.body, *stream, stream->vertices, stream->indices), read.written.body);
}

TEST(SkinStream, ANewStreamKeepsEverythingInFrontAndMovesWhatFollows) {
  const Read read = kit_mesh_testing::read_decoyed_kit();
  auto stream = find_skin_vertex_stream(read.written.body, read.mesh);
  ASSERT_TRUE(stream);

  // 70 vertices make the count two bytes long.
  std::vector<SkinVertex> vertices(70, stream->vertices[0]);
  // Vertex 0 keeps its place because the second search needs it at the anchor. The others get
  // distinct x values, so that a lost or swapped vertex shows up in the comparison.
  for (std::size_t i = 1; i < vertices.size(); ++i) vertices[i].x = static_cast<float>(i);
  // 69 is the last of the 70 vertices, so the list reaches both ends of the new array.
  const std::vector<std::uint16_t> indices = {0, 69, 1};
  const Bytes body = write_vertex_stream(read.written.body, *stream, vertices, indices);

  auto mesh = read_lod_mesh(body, kNames);
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
  // The record is read from the new body without help from the old one; equality means that the
  // longer stream disturbed nothing the record holds.
  EXPECT_EQ(*mesh, read.mesh);
  auto again = find_skin_vertex_stream(body, *mesh);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->stream_start, stream->stream_start);
  EXPECT_EQ(again->vertices, vertices);
  EXPECT_EQ(again->indices, indices);
  EXPECT_EQ(find_render_sections(body, *mesh), find_render_sections(read.written.body, read.mesh));
  const auto bones = read_skeleton_bones(body, kNames);
  ASSERT_EQ(bones.size(), 3u);
  // The stream still starts at the same place, so the difference between the two ends is the whole
  // change in size, and the first bone record must have moved by exactly that much.
  EXPECT_EQ(bones[0].record_pos, read.written.bones_pos + (again->stream_end - stream->stream_end));
  // With both ends given, std::equal also compares the lengths, so bytes lost or added at the end
  // of the body fail too.
  EXPECT_TRUE(std::equal(body.begin() + static_cast<std::ptrdiff_t>(again->stream_end), body.end(),
                         read.written.body.begin() + static_cast<std::ptrdiff_t>(stream->stream_end),
                         read.written.body.end()));
}

TEST(SkinStream, SetMeshPointWritesOnlyPointsInsideTheArray) {
  const Read read = read_kit(testkit::kit_skeletal_mesh());
  Bytes body = read.written.body;
  // Point 4 is one past the last; the refusal must also leave the body untouched, which the next
  // comparison checks.
  EXPECT_FALSE(set_mesh_point(body, read.mesh, 4, {7, 8, 9}));
  EXPECT_EQ(body, read.written.body);
  EXPECT_TRUE(set_mesh_point(body, read.mesh, 3, {7, 8, 9}));
  auto mesh = read_lod_mesh(body, kNames);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->points[3], (std::array<float, 3>{7, 8, 9}));
  // The neighbour in front keeps its value, so the write began at the right byte.
  EXPECT_EQ(mesh->points[2], read.mesh.points[2]);

  // A body cut inside the last point: the stored count says 4, but point 3 does not fit.
  Bytes cut(read.written.body.begin(), read.written.body.begin() + static_cast<std::ptrdiff_t>(read.mesh.end_pos - 1));
  EXPECT_FALSE(set_mesh_point(cut, read.mesh, 3, {7, 8, 9}));
  // Point 2 lies wholly in front of the cut, so it can still be written: the limit is whether the
  // point's own bytes fit, not whether the whole array does.
  EXPECT_TRUE(set_mesh_point(cut, read.mesh, 2, {7, 8, 9}));
}

}  // namespace
}  // namespace bs
