// The synthetic Sam is read back through the content library's own readers: the fitting's tests
// rely on its mesh, skeleton and donor being what they claim.
#include "testkit/synthetic_sam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "dasam/fit_outfit.h"
#include "dasam/hautblock.h"
#include "skelett/bones.h"
#include "skelett/lod_mesh.h"
#include "skelett/render_sections.h"
#include "skelett/skin_stream.h"
#include "upkg/package.h"

namespace bs::testkit {
namespace {

// The body is a view that owns no bytes, so the SyntheticSam it was read from has to stay alive as
// long as this is used; the tests keep it in a local.
struct ReadSam {
  Package package;
  std::span<const std::uint8_t> body;
  LodMeshRecord mesh;
  SkinVertexStream stream;
  std::vector<RenderSection> sections;
};

// Uses EXPECT with early returns because fatal assertions need a function returning void. After a
// failure the caller gets a partly filled result, which its own size checks then catch.
ReadSam read_sam(const SyntheticSam& sam) {
  ReadSam read;
  auto package = parse_package(sam.package);
  EXPECT_TRUE(package);
  if (!package) return read;
  read.package = *package;
  for (const ExportEntry& entry : read.package.exports) {
    if (entry.object_name == "SamA") read.body = *export_data(entry, sam.package);
  }
  // Also covers a missing "SamA" export: the view would be empty and differ from the bytes built.
  EXPECT_EQ(std::vector<std::uint8_t>(read.body.begin(), read.body.end()), sam.body);
  auto mesh = read_lod_mesh(read.body, read.package.names);
  EXPECT_TRUE(mesh);
  if (!mesh) return read;
  read.mesh = *mesh;
  auto stream = find_skin_vertex_stream(read.body, read.mesh);
  EXPECT_TRUE(stream);
  if (stream) read.stream = *stream;
  read.sections = find_render_sections(read.body, read.mesh);
  return read;
}

TEST(SyntheticSamTest, MeshReadsBackWithItsSectionsStripsAndBindings) {
  const SyntheticSam sam = synthetic_sam();
  const ReadSam read = read_sam(sam);
  ASSERT_EQ(read.stream.vertices.size(), sam.mesh.stream_vertices.size());
  EXPECT_GT(read.stream.vertices.size(), 4000u);
  ASSERT_EQ(read.sections.size(), 3u);

  // Runs on across the sections, as the mesh has one face list for all of them.
  std::size_t face = 0;
  for (std::size_t s = 0; s < read.sections.size(); ++s) {
    const RenderSection& section = read.sections[s];
    const std::int64_t material = read.mesh.materials[section.material];
    // Material references count exports from 1, hence the subtraction.
    EXPECT_EQ(read.package.exports[material - 1].object_name, kSamMaterials[s]);
    // The strip, read with alternating winding and degenerate joins skipped, gives exactly the
    // section's faces in order.
    const std::size_t end = section.first_index + section.after_palette + 2;
    // A strip of n triangles has n + 2 indices, so with 5 triangles there are 7 indices and i
    // takes 5 values.
    for (std::size_t i = section.first_index; i + 2 < end; ++i) {
      const std::uint16_t a = read.stream.indices[i], b = read.stream.indices[i + 1], c = read.stream.indices[i + 2];
      if (a == b || b == c || a == c) continue;
      // The parity is counted from the section's first index and includes the degenerate triangles
      // skipped above, since they too flip the winding.
      const bool odd = (i - section.first_index) % 2 != 0;
      const std::array<std::uint16_t, 3> corners = odd ? std::array<std::uint16_t, 3>{b, a, c} : std::array{a, b, c};
      ASSERT_LT(face, read.mesh.faces.size());
      EXPECT_EQ(read.mesh.faces[face].wedges, corners) << "face " << face;
      EXPECT_EQ(read.mesh.faces[face].material, s);
      ++face;
    }
    EXPECT_EQ(face, section.first_face + section.face_count);
    // Every vertex of the section is bound fully through its palette.
    const auto& palette = sam.mesh.sections[s].palette;
    for (std::uint64_t v = section.min_vertex; v <= section.max_vertex; ++v) {
      const SkinVertex& vertex = read.stream.vertices[v];
      int total = 0;
      for (int slot = 0; slot < 4; ++slot) {
        total += vertex.weights[slot];
        // A slot without weight binds nothing, so its bone number is not checked.
        if (vertex.weights[slot] != 0) {
          EXPECT_LT(vertex.bones[slot], palette.size());
        }
      }
      EXPECT_EQ(total, 255);
    }
  }
  EXPECT_EQ(face, read.mesh.faces.size());
}

// The skeleton does not depend on detail, so half detail is enough. The stored positions are
// negated in x and y and relative to the parent; matching the table shows that the reader undoes
// both, within the rounding of the float sums.
TEST(SyntheticSamTest, SkeletonHasEveryBoneWhereItSays) {
  const SyntheticSam sam = synthetic_sam(0.5);
  const ReadSam read = read_sam(sam);
  const std::vector<MeshBone> bones = read_skeleton_bones(read.body, read.package.names);
  const std::vector<SamBone>& expected = synthetic_sam_bones();
  ASSERT_EQ(bones.size(), expected.size());
  const std::vector<std::array<float, 3>> positions = bone_world_positions(bones);
  for (std::size_t i = 0; i < bones.size(); ++i) {
    EXPECT_EQ(bones[i].name, expected[i].name);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(positions[i][a], expected[i].position[a], 1e-3) << expected[i].name;
  }
  // The loop above compares with the same table the mesh was built from and cannot notice a bone
  // missing from both, so the names are also spelled out here.
  std::set<std::string> names;
  for (const MeshBone& bone : bones) names.insert(bone.name);
  for (const char* name : {"B", "B Pelvis", "B Spine2", "B PouchBack", "B Neck", "B Head", "BF Jaw", "BF L Eye", "BF R Eye",
                           "BF Cheeks", "BF UpMouth", "BF BtmMouth", "BF NVGoggles", "BF Radio", "B L Clavicle",
                           "B L Finger31", "B R Finger01", "B R Shoulder", "B R Wrist"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
}

TEST(SyntheticSamTest, DonorHasItsOwnBonesSeamTwinsAndLightTriangles) {
  const KitHautblock kit = synthetic_donor();
  auto donor = read_hautblock(hautblock_bytes(kit));
  ASSERT_TRUE(donor);
  EXPECT_TRUE(check_donor(*donor));
  // Half as many points again as the target, the least margin that counts as finer here.
  EXPECT_GT(donor->points.size(), 3 * synthetic_sam().mesh.stream_vertices.size() / 2);

  std::size_t light = 0;
  for (const HautTriangle& t : donor->triangles) light += t.kind == 1;
  EXPECT_GT(light, 0u);
  EXPECT_LT(light, donor->triangles.size());

  std::set<std::array<std::uint32_t, 3>> positions;
  std::size_t twins = 0;
  for (const SkinVertex& p : donor->points) {
    // Compares the raw bits, since a seam twin has to be an exact copy and not merely close.
    std::array<std::uint32_t, 3> bits{};
    std::memcpy(bits.data(), &p.x, 4);
    std::memcpy(&bits[1], &p.y, 4);
    std::memcpy(&bits[2], &p.z, 4);
    // An insertion that fails means an earlier point already had this position.
    twins += !positions.insert(bits).second;
  }
  EXPECT_GT(twins, 100u);

  // The donor names bones by its own numbers: the left eye's points carry only its number.
  std::uint32_t left_eye = 0;
  for (std::uint32_t i = 0; i < synthetic_sam_bones().size(); ++i) {
    if (synthetic_sam_bones()[i].name == "BF L Eye") left_eye = i;
  }
  const std::array<float, 3> eye = synthetic_sam_bones()[left_eye].position;
  std::size_t eye_points = 0;
  for (const SkinVertex& p : donor->points) {
    // The radius is 1.2 plus a little for rounding. Distance alone would not do: the head sphere's
    // surface passes about 0.95 from the eye's centre, so the full weight on the eye bone singles
    // out the eyeball.
    if (std::hypot(p.x - eye[0], p.y - eye[1], p.z - eye[2]) < 1.21f && p.weights[0] == 255 &&
        p.bones[0] == donor_bone_of(left_eye)) {
      ++eye_points;
    }
  }
  EXPECT_GT(eye_points, 20u);
  EXPECT_NE(donor_bone_of(left_eye), left_eye);
}

// Detail multiplies rings and segments alike, so the point count grows roughly with its square:
// 1.6 gives about 2.5 times as many, well over the 1.5 asked for.
TEST(SyntheticSamTest, DetailScalesBothSkins) {
  EXPECT_GT(synthetic_sam(1.6).mesh.stream_vertices.size(), 3 * synthetic_sam(1.0).mesh.stream_vertices.size() / 2);
  EXPECT_GT(synthetic_donor(1.6).points.size(), 3 * synthetic_donor(1.0).points.size() / 2);
}

}  // namespace
}  // namespace bs::testkit
