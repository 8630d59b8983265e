#include "dasam/reposing.h"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "dasam/fit_testing.h"
#include "dasam/fit_steps.h"
#include "skelett/lod_mesh.h"

namespace bs {
namespace {

using fit_testing::SamFit;

// Sam with the synthetic donor, run through steps 1 to 3 against a given reference.
struct Reposed {
  SamFit fit;
  FitModel model;
  FitStepResult done;

  explicit Reposed(std::optional<std::vector<std::uint8_t>> reference) {
    fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.5))).value();
    reference_bytes = std::move(reference);
    FitInputs inputs = fit.inputs();
    if (reference_bytes) inputs.reference_mesh = std::span<const std::uint8_t>(*reference_bytes);
    model = start_fit_model(fit.donor);
    FitContext context{inputs, model, {}};
    done = run_fit_steps(context, chosen_fit_steps({1, 2, 3}));
  }

  std::optional<std::vector<std::uint8_t>> reference_bytes;
};

float decoded(PackedVector v, int byte) { return (static_cast<float>((v.bits >> (8 * byte)) & 0xFF) - 128.0f) / 127.0f; }

TEST(ReposingTest, ReferencesThatStandLikeTheTargetMoveNothing) {
  SamFit fit;
  // Only the bone records and what follows them: the skeleton reads, the mesh body does not.
  const std::vector<MeshBone> bones = read_skeleton_bones(fit.sam.body, fit.package.names);
  const std::vector<std::uint8_t> bones_only(fit.sam.body.begin() + static_cast<std::ptrdiff_t>(bones.front().record_pos),
                                             fit.sam.body.end());
  ASSERT_FALSE(read_lod_mesh(bones_only, fit.package.names));
  ASSERT_EQ(read_skeleton_bones(bones_only, fit.package.names).size(), bones.size());

  struct Case {
    const char* name;
    std::vector<std::uint8_t> reference;
  };
  const Case cases[] = {
      {"the same skeleton on an unreadable body", bones_only},
      {"a moved jaw, which is never compared", fit.with_bone("BF Jaw", {0.5f, 0, 0})},
      {"a head within the tolerance", fit.with_bone("B Head", {0.015f, 0, 0})},
  };
  for (const Case& c : cases) {
    Reposed reposed(c.reference);
    ASSERT_TRUE(reposed.done) << c.name << ": " << reposed.done.error();
    EXPECT_EQ(reposed.model.differing_count, 0u) << c.name;
    EXPECT_TRUE(reposed.model.report.empty()) << c.name;
    EXPECT_EQ(reposed.model.points, reposed.fit.donor.points) << c.name;
  }
}

TEST(ReposingTest, ReferencesWithoutASurfaceFailOnceABoneDiffers) {
  SamFit fit;
  std::vector<std::uint8_t> moved_head = fit.with_bone("B Head", {0.03f, 0, 0});
  const std::vector<MeshBone> bones = read_skeleton_bones(moved_head, fit.package.names);
  const std::vector<std::uint8_t> bones_only(moved_head.begin() + static_cast<std::ptrdiff_t>(bones.front().record_pos),
                                             moved_head.end());
  EXPECT_EQ(Reposed(bones_only).done.error(), "das Bezugsmodell hat keine lesbare Flaeche");

  // A strip corner beyond the reference's vertices is refused, not read.
  testkit::SyntheticSam damaged = fit.sam;
  damaged.mesh.stream_indices[4] = 65000;
  const std::string error = Reposed(testkit::synthetic_sam_posed(damaged, "B Head", {0.03f, 0, 0})).done.error();
  EXPECT_TRUE(error.starts_with("Bezugsmodell: Abschnitt 0 verweist auf Vertex 65000")) << error;
}

TEST(ReposingTest, AMovedHeadMovesTheHeadPointsAndNothingElse) {
  SamFit fit;
  Reposed reposed(fit.with_bone("B Head", {0.03f, 0, 0}));
  ASSERT_TRUE(reposed.done) << reposed.done.error();
  const FitModel& model = reposed.model;
  ASSERT_EQ(model.differing_count, 1u);
  ASSERT_TRUE(model.differing_bones[7].differs);
  ASSERT_EQ(model.report.size(), 1u);
  const std::string& line = model.report[0];
  EXPECT_TRUE(line.starts_with("  Haut auf das Skelett des Ziels gelegt: 1 Knochen stehen anders als im Bezugsmodell "
                               "(bis 0.03), "))
      << line;
  EXPECT_TRUE(line.contains(" Punkte gewandert (bis 0.03), bei x ")) << line;

  // The head stands 0.03 further along the skeleton's x in the reference, so in the mesh frame
  // the target's head lies 0.03 further along x: head points follow by their head share.
  std::size_t moved = 0;
  std::size_t fully = 0;
  const auto& donor = reposed.fit.donor.points;
  for (std::size_t i = 0; i < donor.size(); ++i) {
    const SkinVertex& before = donor[i];
    const SkinVertex& after = model.points[i];
    if (after == before) continue;
    ++moved;
    EXPECT_GT(before.z, 148.0f) << "point " << i;
    const float dx = after.x - before.x;
    EXPECT_GT(dx, 0.0f) << "point " << i;
    EXPECT_LE(dx, 0.03f + 1e-5f) << "point " << i;
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    // Nothing turns, so the packed vectors keep their bytes.
    EXPECT_EQ(after.normal, before.normal);
    EXPECT_EQ(after.packed1, before.packed1);
    if (std::fabs(dx - 0.03f) < 1e-5f) ++fully;
  }
  EXPECT_GT(moved, 100u);
  EXPECT_GT(fully, 50u);
  EXPECT_TRUE(line.contains(fmt::format("{} Punkte gewandert", moved))) << line;
}

TEST(ReposingTest, ATurnedHeadTurnsTheTopOfTheHeadWithItsNormals) {
  SamFit fit;
  // The reference's head stores a quarter turn about z; the target's stores none, so the points
  // of the head turn by that quarter about the head bone (at x = y = 0, z = 158).
  const float h = std::sqrt(0.5f);
  Reposed reposed(fit.with_bone("B Head", {0, 0, 0}, std::array<float, 4>{0, 0, h, h}));
  ASSERT_TRUE(reposed.done) << reposed.done.error();
  ASSERT_EQ(reposed.model.differing_count, 1u);
  EXPECT_TRUE(reposed.model.report.at(0).contains("1 Knochen stehen anders als im Bezugsmodell (bis 0.00)"));
  std::size_t checked = 0;
  const auto& donor = reposed.fit.donor.points;
  for (std::size_t i = 0; i < donor.size(); ++i) {
    const SkinVertex& before = donor[i];
    const SkinVertex& after = reposed.model.points[i];
    if (before.z < 140.0f) {
      EXPECT_EQ(after, before) << "point " << i;
    }
    // The back of the skull is bound to the head bone alone.
    if (!(before.z > 170.0f && before.y > 2.0f)) continue;
    ++checked;
    EXPECT_NEAR(after.x, -before.y, 1e-4f) << "point " << i;
    EXPECT_NEAR(after.y, before.x, 1e-4f) << "point " << i;
    EXPECT_NEAR(after.z, before.z, 1e-4f) << "point " << i;
    EXPECT_NEAR(decoded(after.normal, 2), -decoded(before.normal, 1), 0.02f) << "point " << i;
    EXPECT_NEAR(decoded(after.normal, 1), decoded(before.normal, 2), 0.02f) << "point " << i;
    EXPECT_EQ(decoded(after.normal, 0), decoded(before.normal, 0)) << "point " << i;
  }
  EXPECT_GT(checked, 10u);
}

}  // namespace
}  // namespace bs
