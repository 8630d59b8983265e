#include "testkit/whole_fit_kit.h"

#include <array>
#include <cstdint>

#include "testkit/synthetic_sam.h"

namespace bs::testkit {

namespace {

// The pelvis's number in the synthetic skeleton.
std::uint32_t pelvis_bone() {
  const std::vector<SamBone>& bones = synthetic_sam_bones();
  for (std::uint32_t b = 0; b < bones.size(); ++b) {
    if (bones[b].name == "B Pelvis") return b;
  }
  return 0;
}

}  // namespace

KitHautblock whole_fit_donor(double detail) {
  KitHautblock block = synthetic_donor(detail);
  const auto base = static_cast<std::uint16_t>(block.points.size());
  const std::uint8_t pelvis = donor_bone_of(pelvis_bone());
  for (int corner = 0; corner < 8; ++corner) {
    KitSkinVertex v;
    v.x = (corner & 1) ? kHolsterHigh[0] : kHolsterLow[0];
    v.y = (corner & 2) ? kHolsterHigh[1] : kHolsterLow[1];
    v.z = (corner & 4) ? kHolsterHigh[2] : kHolsterLow[2];
    v.u = static_cast<std::uint16_t>(corner * 256);
    v.v = static_cast<std::uint16_t>(2048 - corner * 256);
    v.bones = {pelvis, 0, 0, 0};
    v.weights = {255, 0, 0, 0};
    block.points.push_back(v);
  }
  // The six faces of the box, two triangles each.
  constexpr std::array<std::array<std::uint16_t, 4>, 6> kFaces{{
      {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}}};
  for (const auto& f : kFaces) {
    block.triangles.push_back({static_cast<std::uint16_t>(base + f[0]), static_cast<std::uint16_t>(base + f[1]),
                               static_cast<std::uint16_t>(base + f[2]), 0});
    block.triangles.push_back({static_cast<std::uint16_t>(base + f[0]), static_cast<std::uint16_t>(base + f[2]),
                               static_cast<std::uint16_t>(base + f[3]), 0});
  }
  return block;
}

}  // namespace bs::testkit
