#pragma once
// The mouth (steps 13 and 14). Step 13 measures how compact each donor bone's region is, finds
// the target's mouth, tells for donor points near it whether the donor moves them with its jaw
// or with the head, and rebinds those whose inherited binding lies on the other lip. Step 14
// tells an open mouth from a mask: a mask is freed from the target's fine mouth bones; for an
// open mouth the reference mesh, read as the open-mouth template, lends the lips its bindings.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dasam/fit_model.h"
#include "dasam/influence.h"

namespace bs {

// Mouth side marks of donor points.
inline constexpr std::uint8_t kMouthSideNone = 0;
inline constexpr std::uint8_t kMouthSideHead = 1;
inline constexpr std::uint8_t kMouthSideJaw = 255;

// (weight on "BF Jaw" and bones ending "BtmMouth" + half the weight on bones ending " Mouth") /
// all weight, in f32; 0 for a list without weight. Bones beyond `bones` count only in the total.
float jaw_share(const InfluenceList& list, std::span<const MeshBone> bones);

// Fills `template_lip_bindings` for the unmarked donor points within 5.0 of the mouth centre
// from the nearest template triangle near the mouth (preferring one whose binding lies on the
// point's mouth side), in target bone numbers; returns how many points got a binding. Fails with
// "Vorbild: {}" (the mesh reader's or the strip check's text), "Vorbild: kein Renderteil",
// "Vorbild: keine Abschnitte" or "Vorbild: kein Dreieck am Mund".
std::expected<std::uint64_t, std::string> analyse_template(
    std::span<const std::uint8_t> reference, const Package& package, std::span<const SkinVertex> points,
    std::vector<std::optional<InfluenceList>>& template_lip_bindings, std::span<const std::uint8_t> eyeball_marks,
    const std::array<float, 3>& mouth_centre, std::span<const std::uint8_t> mouth_side_marks,
    std::span<const MeshBone> target_bones);

// Step 13: spreads, mouth centre, mouth side marks and the rebinding to the right side.
FitStepResult mouth_side(FitContext& context);

// Step 14: the covered-face flag, and the mask's freeing or the template's lip bindings.
FitStepResult open_mouth(FitContext& context);

}  // namespace bs
