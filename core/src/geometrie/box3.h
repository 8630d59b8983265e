#pragma once
// The box over some positions: it starts empty at +/-3.4028235e38 (the largest float), and a NaN
// coordinate leaves it unchanged.

#include "vektor/vec3.h"

namespace bs {

struct Box3 {
  Vec3 min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
  Vec3 max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

  void widen(Vec3 p) {
    // Comparisons with NaN are false, so a NaN coordinate changes nothing.
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
  Vec3 centre() const { return (min + max) * 0.5f; }
};

}  // namespace bs
