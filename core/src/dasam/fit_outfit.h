#pragma once
// Fitting one Double Agent outfit skin onto Sam's skeletal mesh: the donor is checked, copied
// into a new working model and run through the fitting's steps in order; the result is the
// mesh's new serial bytes with counts and report lines, or the first error's German text (no
// report line survives a failure). Nothing is read from or written to files, and the call
// shares nothing: developer variables come through `env`, diagnostic lines go to `diagnostics`.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "dasam/fit_model.h"
#include "dasam/fit_steps.h"

namespace bs {

std::expected<OutfitFitResult, std::string> fit_outfit_skin(std::span<const std::uint8_t> target_mesh,
                                                            const Package& target_package,
                                                            const ParsedHautblock& donor,
                                                            std::span<const std::string> body_materials,
                                                            std::span<const LightMaterial> light_materials,
                                                            std::optional<std::span<const std::uint8_t>> reference_mesh,
                                                            const EnvLookup& env, const DiagnosticSink& diagnostics);

// The same with the given steps in place of the whole table (for tests and benchmarks).
std::expected<OutfitFitResult, std::string> fit_outfit_skin_with_steps(const FitInputs& inputs,
                                                                       std::span<const FitStep> steps);

// The donor refused before any step runs: a skin without points ("Spenderhaut hat keine
// Punkte"), whose placeholder sections would have no point to copy, or a triangle corner that
// names no point ("Spenderdreieck {} verweist auf Punkt {}, die Haut hat nur {} Punkte").
std::expected<void, std::string> check_donor(const ParsedHautblock& donor);

// A new working model holding a copy of the donor's points, triangles, extra list and rounding
// flag, with one empty binding per point.
FitModel start_fit_model(const ParsedHautblock& donor);

}  // namespace bs
