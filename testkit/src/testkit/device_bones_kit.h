#pragma once
// A working model for the device-bone steps of the outfit fitting: a target whose device bone
// moves a tight cluster of vertices, and a donor over that cluster that has a rigid part of its
// own there, has none (its points hang on wide-ranging bones), or has a rigid part whose points
// are doubled at the same positions by light-only points bound elsewhere. The earlier steps'
// values that the device steps read (the inherited binding, point spreads, eyeball marks, the
// mouth centre) are filled as those steps would leave them for such a scene.

#include <cstddef>
#include <cstdint>
#include <string>

#include "dasam/fit_model.h"

namespace bs::testkit {

// Target bones of the scene.
inline constexpr std::uint8_t kScenePelvis = 0;    // "B Pelvis"
inline constexpr std::uint8_t kSceneSpine = 1;     // "B Spine": the wide body
inline constexpr std::uint8_t kSceneDevice = 2;    // the device bone, named by the options
inline constexpr std::uint8_t kSceneGoggles = 3;   // "BF NVGoggles"
inline constexpr std::uint8_t kSceneEye = 4;       // "BF L Eye"

// Donor bone numbers of the donor's own bytes.
inline constexpr std::uint8_t kDonorGlobal = 1;  // the donor's body bone
inline constexpr std::uint8_t kDonorOther = 0;   // a second wide bone
inline constexpr std::uint8_t kDonorPart = 7;    // the donor's rigid part

// The light material's triangle kind of the light-only points.
inline constexpr std::uint16_t kSceneLightKind = 1;

enum class DonorDevice : std::uint8_t {
  rigid_part,   // the device points belong wholly to donor bone 7
  none,         // the device points hang on donor bones 1 and 0 (128 and 127)
  light_twins,  // as rigid_part, each point preceded by a light-only twin bound wholly to bone 1
};

struct DeviceSceneOptions {
  DonorDevice donor = DonorDevice::rigid_part;
  const char* device_name = "BF Radio";
  std::size_t device_points = 27;  // donor points over the device (a cube grid, tight)
  float donor_offset = 0.0f;       // the donor's device points shifted along x
  std::size_t donor_body_side = 11;  // the donor body's grid is side x side over the same extent
};

// The target cluster: 27 vertices on a 3 x 3 x 3 grid of spacing 0.5 around (0, 20, 100), bound
// wholly to the device bone; the body: 11 x 11 vertices in the plane y = 0 (x -20..20, z
// 60..140) bound wholly to "B Spine". One section over all vertices with the palette 0..4.
// The donor: the device points on a cube grid around the same centre (shifted by the offset),
// every one inheriting [(2, 255)]; then 11 x 11 body points like the target's (or a finer grid
// over the same extent), bound to donor bone 1 and inheriting [(1, 255)]. Device points of the donor's part have point spread 1.0,
// all others 40.0. The mouth centre lies far away.
FitModel device_scene(const DeviceSceneOptions& options = {});

// The first donor point of the body (after the device points and their twins); its points run
// along z first, then x.
std::size_t device_scene_body_start(const DeviceSceneOptions& options);

}  // namespace bs::testkit
