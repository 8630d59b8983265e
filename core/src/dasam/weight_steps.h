#pragma once
// The two steps that follow the inherited binding: step 10 smooths weight steps that the
// donor's own surface carries more steeply than the target's skin allows over the same length,
// place by place; step 11 measures, per bone of the donor's own skeleton, which share of its
// points' inherited binding falls on the target's head and neck.

#include <cstdint>
#include <span>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/influence.h"

namespace bs {

// 0.5 x the sum over the bones of either list of |share in a - share in b| (a missing bone
// counts 0): 0 for equal lists, 1 for lists without a common bone.
float weight_step(const WeightShares& a, const WeightShares& b);

// Per target vertex the weight step per model unit that its skin allows: over the edges of the
// triangles at the vertex (each edge once per triangle, edges shorter than 0.001 or with an
// unbound end left out), the upper-quartile value, or the largest with `largest`; 0 without edges.
std::vector<float> target_steepness(std::span<const TargetTriangle> triangles, std::span<const SkinVertex> vertices,
                                    std::span<const InfluenceList> bindings, bool largest);

// Step 10 (STEIL, STUFEN).
FitStepResult steep_steps(FitContext& context);

// Step 11 (PAARE): fills head_share_by_donor_bone.
FitStepResult head_pairs(FitContext& context);

}  // namespace bs
