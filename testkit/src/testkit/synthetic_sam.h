#pragma once
// A synthetic Sam for the outfit fitting's tests and benchmarks: a procedural skeleton with
// every bone the fitting's steps look for by name, a skin of capsules and spheres around it
// written as a real SkeletalMesh body with body, "glow" and "eye" sections, the package that
// holds it, and a donor skin ("DAHT") of the same shapes with its own bone numbering, seam
// duplicates and kind-1 (light) triangles.
//
// Sizes follow the fitting's constants: about 180 units tall, arms along x (the left arm at
// positive x in the mesh frame, where x and y are the skeleton's world x and y negated), the
// face towards negative y, hands about 14 long, eyeballs of radius 1.2, a rigid device on the
// back. `detail` scales the number of rings and segments of every part (1.0 gives about 5,000
// target vertices; the donor is finer, about three times as many points).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs::testkit {

// One bone of the synthetic skeleton: its name, its parent's number and where it stands in the
// mesh frame.
struct SamBone {
  std::string name;
  std::uint32_t parent = 0;
  std::array<float, 3> position{};
};

// Every bone in skeleton order: "B" (the root), "B Pelvis", trunk, "B PouchBack", neck, head,
// the face rig ("BF Jaw", "BF L Eye", "BF R Eye", "BF Cheeks", four mouth bones), "BF
// NVGoggles", the rigid device "BF Radio", then per side "L" and "R" the clavicle, upper arm,
// forearm, hand and Finger0 to Finger31, and "B R Shoulder" and "B R Wrist".
const std::vector<SamBone>& synthetic_sam_bones();

// The section materials in section order.
inline constexpr std::array<const char*, 3> kSamMaterials = {"SamBody", "SamGoggleGlow", "SamEye"};

struct SyntheticSam {
  KitSkeletalMesh mesh;            // bone names and materials refer to `package`'s tables
  Bytes body;                      // the mesh's serial bytes
  Bytes package;                   // materials as exports 1 to 3, the mesh as export "SamA"
  std::vector<std::string> names;  // the package's name table
};

SyntheticSam synthetic_sam(double detail = 1.0);

// Sam's body with one bone's stored position (relative to its parent, in the skeleton's frame)
// moved by `offset` and, when given, its stored orientation replaced: a reference pose that
// differs from Sam's own in that bone and in the bones below it.
Bytes synthetic_sam_posed(const SyntheticSam& sam, const std::string& bone, std::array<float, 3> offset,
                          std::optional<std::array<float, 4>> orientation = std::nullopt);

// The donor's bone number of target bone `bone` (a fixed permutation of 0..63).
std::uint8_t donor_bone_of(std::uint32_t bone);

// The donor skin: the same shapes as Sam's, finer, each part's seam column duplicated at the
// same position, eyeballs bound wholly to their eye bone, the goggle lenses as kind-1 triangles.
KitHautblock synthetic_donor(double detail = 1.0);

}  // namespace bs::testkit
