#pragma once
// How the options' three weapon bytes become build passes: the rifle's and the pistol's variant
// and whether the knife comes from Double Agent. One pass where one weapon source serves every
// chosen weapon; otherwise a pass per weapon (rifle first), the knife riding on the first Double
// Agent pass or getting a pass of its own.

#include <vector>

#include "bausatz/build_context.h"

namespace bs {

struct BuildPasses {
  bool single = false;               // one pass is enough: it goes through the route choice
  std::vector<BuildContext> passes;  // in build order; exactly one when `single`
  BuildContext base;                 // everything that is not per weapon
};

BuildPasses plan_build_passes(const BuildOptions& options);

}  // namespace bs
