#pragma once
// Device bones (steps 15 to 18). The target skeleton carries many small local bones for devices
// and the face rig ("BF ..."); the inherited binding hangs donor points on them wherever the
// target's surface happened to lie. These steps compare how the two skeletons use such bones and
// repair the binding: step 15 drops target bones that move a tight cluster of the target where the
// donor binds only wide-ranging bones; step 16 gives points of a rigid "BF" bone the share of the
// donor's own rigid bone at the same place, or frees them when the donor has none there; step 17
// raises points that alone did not follow their neighbourhood on such a bone; step 18 frees
// places that are stiff in the donor from the target's jaw.

#include <cstdint>
#include <span>
#include <vector>

#include "dasam/fit_model.h"

namespace bs {

// Per donor point: set when every donor triangle that uses it is of a light material's kind, or
// when no triangle uses it.
std::vector<std::uint8_t> light_only_marks(std::span<const HautTriangle> triangles, std::size_t point_count,
                                           std::span<const LightMaterial> light_materials);

// Per donor point the point whose own bytes stand for it: a light-only point reads the first
// point without the mark at its bit-identical position (itself when there is none); every other
// point reads itself.
std::vector<std::uint32_t> solid_twins(std::span<const SkinVertex> points, std::span<const std::uint8_t> light_only);

// Step 15: drops device bones where the donor binds only global bones; points left without any
// binding take the nearest untouched point's list.
FitStepResult drop_device_bones(FitContext& context);

// Step 16: pairs each rigid "BF" bone of the target with the donor's rigid bone at its place and
// sets the points' weight on it to the donor's share, or frees the points when there is none.
// Reads GERAET (probe point) once and BFSTAT once per target bone; fills `solid_twins` and
// `rigid_device_bones`.
FitStepResult rigid_devices(FitContext& context);

// Step 17: per paired bone, raises a point whose share lies far below the agreeing share of at
// least four mesh neighbours to their median.
FitStepResult neighbourhood_median(FitContext& context);

// Step 18: frees places that the donor binds stiffly to one bone from "BF Jaw" (not where "BF
// NVGoggles" also holds them); while the face is covered the lists before the change are kept in
// `jaw_backups`.
FitStepResult free_stiff_parts_from_jaw(FitContext& context);

}  // namespace bs
