#include "testkit/whole_fit_kit.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "testkit/synthetic_sam.h"

namespace bs::testkit {

namespace {

// A bone's number in the synthetic skeleton.
std::uint32_t sam_bone(const std::string& name) {
  const std::vector<SamBone>& bones = synthetic_sam_bones();
  for (std::uint32_t b = 0; b < bones.size(); ++b) {
    if (bones[b].name == name) return b;
  }
  return 0;
}

std::uint8_t donor_bone(const std::string& name) { return donor_bone_of(sam_bone(name)); }

// The weight byte that a point's own slots give `bone`.
int weight_on(const KitSkinVertex& p, std::uint8_t bone) {
  int w = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    if (p.bones[s] == bone) w += p.weights[s];
  }
  return w;
}

void bind_wholly(KitSkinVertex& p, std::uint8_t bone) {
  p.bones = {bone, 0, 0, 0};
  p.weights = {255, 0, 0, 0};
}

// The landmarks of Sam's arms along x (the same on both sides).
constexpr float kShoulder = 16.0f;
constexpr float kWrist = 70.0f;
constexpr float kKnuckles = 79.0f;

// Bends one arm, `s` giving its side (+1 left at positive x, -1 right): the hand stretched by a
// fifth beyond the wrist, the fingers bent down and raised, the whole arm pushed back.
void bend_arm(KitSkinVertex& p, float s) {
  float h = s * p.x;
  if (h <= kShoulder) return;
  if (h > kWrist) h = kWrist + 1.2f * (h - kWrist);
  if (h > kKnuckles) {
    const float a = 25.0f * 3.14159265f / 180.0f;
    const float dx = h - kKnuckles;
    h = kKnuckles + std::cos(a) * dx;
    p.z -= std::sin(a) * dx;
    p.z += 1.2f;
  }
  p.x = s * h;
  p.y += 4.0f;
}

// A cap over the skull above the eyes, rigid on the head: rings of a half sphere that open
// downwards.
void add_cap(KitHautblock& block, int rings, int segments) {
  const std::array<float, 3> centre{0.0f, -1.0f, 164.0f};
  const float radius = 9.6f;
  const std::uint8_t head = donor_bone("B Head");
  const auto base = static_cast<std::uint16_t>(block.points.size());
  KitSkinVertex top;
  top.x = centre[0];
  top.y = centre[1];
  top.z = centre[2] + radius;
  bind_wholly(top, head);
  block.points.push_back(top);
  for (int r = 1; r <= rings; ++r) {
    const float polar = 0.8f * static_cast<float>(r) / static_cast<float>(rings);
    for (int k = 0; k < segments; ++k) {
      const float phi = 6.2831853f * static_cast<float>(k) / static_cast<float>(segments);
      KitSkinVertex v;
      v.x = centre[0] + radius * std::sin(polar) * std::cos(phi);
      v.y = centre[1] + radius * std::sin(polar) * std::sin(phi);
      v.z = centre[2] + radius * std::cos(polar);
      v.u = static_cast<std::uint16_t>(k * 2048 / segments);
      v.v = static_cast<std::uint16_t>(r * 2048 / (rings + 1));
      bind_wholly(v, head);
      block.points.push_back(v);
    }
  }
  auto at = [&](int r, int k) {
    return static_cast<std::uint16_t>(base + 1 + (r - 1) * segments + (k % segments));
  };
  for (int k = 0; k < segments; ++k) block.triangles.push_back({base, at(1, k + 1), at(1, k), 0});
  for (int r = 1; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      block.triangles.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1), 0});
      block.triangles.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k), 0});
    }
  }
}

// A tube below the hips, around the z axis from z 56 to 70 (the height of the neck in the
// other game's frame), on a donor bone of its own that matches no bone of Sam's; its lowest
// ring instead carries a little weight (less than half the scale) on a second bone of its own,
// the chin bone, whose whole weight sits on two loose points (no triangle uses them) around
// Sam's jaw bone.
void add_low_tube(KitHautblock& block, int rings, int segments) {
  const float radius = 4.0f;
  const std::uint8_t own = donor_bone_of(60);
  const std::uint8_t chin = donor_bone_of(61);
  const auto base = static_cast<std::uint16_t>(block.points.size());
  for (int r = 0; r <= rings; ++r) {
    const float z = 56.0f + 14.0f * static_cast<float>(r) / static_cast<float>(rings);
    for (int k = 0; k < segments; ++k) {
      const float phi = 6.2831853f * static_cast<float>(k) / static_cast<float>(segments);
      KitSkinVertex v;
      v.x = radius * std::cos(phi);
      v.y = radius * std::sin(phi);
      v.z = z;
      v.u = static_cast<std::uint16_t>(k * 2048 / segments);
      v.v = static_cast<std::uint16_t>(r * 2048 / rings);
      bind_wholly(v, own);
      if (r == 0) v.bones[0] = chin, v.weights[0] = 120;
      block.points.push_back(v);
    }
  }
  auto at = [&](int r, int k) { return static_cast<std::uint16_t>(base + r * segments + (k % segments)); };
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      block.triangles.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1), 0});
      block.triangles.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k), 0});
    }
  }
  // Their box holds Sam's jaw bone at (0, -4, 160) and no other bone, also when the fit moves
  // the head up to 1.5 down to Sam's pose.
  for (const std::array<float, 3> at_jaw : {std::array<float, 3>{-1.0f, -5.0f, 159.2f}, {1.0f, -3.0f, 162.2f}}) {
    KitSkinVertex v;
    v.x = at_jaw[0];
    v.y = at_jaw[1];
    v.z = at_jaw[2];
    bind_wholly(v, chin);
    block.points.push_back(v);
  }
}

// A light triangle laid over a triangle of the forehead just above the goggles, on copies of
// its corners: places shared by the body and the light material.
void add_forehead_light(KitHautblock& block) {
  const std::uint8_t head = donor_bone("B Head");
  for (const auto& t : std::vector<std::array<std::uint16_t, 4>>(block.triangles)) {
    bool fits = t[3] == 0;
    for (std::size_t c = 0; c < 3 && fits; ++c) {
      const KitSkinVertex& p = block.points[t[c]];
      fits = weight_on(p, head) == 255 && p.z > 168.0f && p.y < -6.0f && std::fabs(p.x) < 2.0f;
    }
    if (!fits) continue;
    const auto base = static_cast<std::uint16_t>(block.points.size());
    for (std::size_t c = 0; c < 3; ++c) block.points.push_back(block.points[t[c]]);
    block.triangles.push_back({base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2), 1});
    return;
  }
}

}  // namespace

KitHautblock whole_fit_donor(double detail, DonorFace face) {
  KitHautblock block = synthetic_donor(detail);
  const std::uint8_t spine = donor_bone("B Spine");
  const std::uint8_t spine2 = donor_bone("B Spine2");
  const std::uint8_t pouch = donor_bone("B PouchBack");
  const std::uint8_t radio = donor_bone("BF Radio");
  const std::uint8_t neck = donor_bone("B Neck");
  const std::uint8_t head = donor_bone("B Head");
  const std::uint8_t left_eye = donor_bone("BF L Eye");
  const std::uint8_t right_eye = donor_bone("BF R Eye");
  const std::vector<std::uint8_t> face_rig{donor_bone("BF Jaw"),     donor_bone("BF Cheeks"),
                                           donor_bone("BF UpMouth"), donor_bone("BF BtmMouth"),
                                           donor_bone("BF L Mouth"), donor_bone("BF R Mouth")};
  bool radio_point_moved = false;
  for (KitSkinVertex& p : block.points) {
    bend_arm(p, p.x > 0 ? 1.0f : -1.0f);
    if (weight_on(p, pouch) > 0) bind_wholly(p, spine);
    // A point of the radio's side ring that is no seam copy (its u is not 0).
    if (!radio_point_moved && weight_on(p, radio) == 255 && p.u != 0 && p.z > 126.5f && p.z < 127.5f) {
      bind_wholly(p, spine2);
      radio_point_moved = true;
    }
    for (std::size_t s = 0; s < 4; ++s) {
      const float r2 = p.x * p.x + p.y * p.y;
      if (p.bones[s] != neck || p.weights[s] < 128 || (p.z >= 150.0f && r2 < 36.0f)) continue;
      // Below the neck bone the rest goes to the upper spine.
      const int rest = p.weights[s] - 127;
      p.weights[s] = 127;
      std::size_t other = 4;
      for (std::size_t t = 0; t < 4; ++t) {
        if (p.bones[t] == spine2 && p.weights[t] > 0) other = t;
      }
      for (std::size_t t = 0; t < 4 && other == 4; ++t) {
        if (p.weights[t] == 0) other = t;
      }
      p.bones[other] = spine2;
      p.weights[other] = static_cast<std::uint8_t>(p.weights[other] + rest);
    }
    if (face == DonorFace::mask) {
      bool on_face = false;
      for (const std::uint8_t bone : face_rig) on_face = on_face || weight_on(p, bone) > 0;
      if (on_face) bind_wholly(p, head);
      // The eyeballs sit a unit higher, out of the mouth's reach once the skin is re-posed.
      if (weight_on(p, left_eye) == 255 || weight_on(p, right_eye) == 255) p.z += 1.0f;
    }
  }
  add_forehead_light(block);
  add_cap(block, 18, 64);
  add_low_tube(block, 14, 16);
  const auto base = static_cast<std::uint16_t>(block.points.size());
  const std::uint8_t pelvis = donor_bone("B Pelvis");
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
