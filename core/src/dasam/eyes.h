#pragma once
// The eyeballs (step 12): each donor eyeball, a compact group of points bound wholly to one
// donor bone, is matched with the nearest target eye bone and bound in the target's three
// zones: the iris cap rigid on the eye bone, a ring shared with its parent, the rest on the
// parent. Skin points beyond the eye that inherited the eye bone give its weight up. Also the
// least-squares sphere fit that finds the eyeballs' centres.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "dasam/fit_model.h"
#include "dasam/influence.h"

namespace bs {

struct Sphere {
  std::array<float, 3> centre{};
  float radius = 0;
  float largest_residual = 0;  // the largest | |p - centre| - radius | over the points

  friend bool operator==(const Sphere&, const Sphere&) = default;
};

// The sphere |p|^2 = 2 c.p + k nearest the points in the least-squares sense, solved from the
// normal equations in f64. Nothing for fewer than four points, for points that fix no sphere
// (a pivot below 1e-9, such as coplanar points) and for a squared radius that is not positive
// and finite.
std::optional<Sphere> fit_sphere(std::span<const std::array<float, 3>> points);

// Removes every influence whose bone passes `moves` and returns their weights summed (wrapping
// at 16 bits). A list left empty becomes [(fallback, sum)]; otherwise the heaviest remaining
// influence (the last of equally heavy ones) takes the sum, at most 255. A list without such an
// influence stays as it is and gives 0.
std::uint16_t hand_over_weight(InfluenceList& list, const std::function<bool(std::uint8_t bone)>& moves,
                               std::uint8_t fallback);

// Step 12: rebinds the matched donor eyeballs, sets their eyeball marks and takes the eye bone's
// weight from skin points beyond its mixing distance; one report line per eyeball.
FitStepResult fit_eyes(FitContext& context);

}  // namespace bs
