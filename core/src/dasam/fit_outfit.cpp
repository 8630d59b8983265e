/*
 * Runs a donor skin through a list of fitting steps and hands back the finished result or the
 * first error text. The donor is checked first, then copied into a fresh model that the steps
 * change through a shared context. Only after the last step succeeds are the report and the eye
 * section names moved from the model into the result.
 */
#include "dasam/fit_outfit.h"

#include <fmt/format.h>

namespace bs {

std::expected<void, std::string> check_donor(const ParsedHautblock& donor) {
  // Only points are required; a donor with points and no triangles passes.
  if (donor.points.empty()) return std::unexpected(std::string("Spenderhaut hat keine Punkte"));
  const std::size_t count = donor.points.size();
  for (std::size_t t = 0; t < donor.triangles.size(); ++t) {
    for (const std::uint16_t corner : donor.triangles[t].corners) {
      // Valid corners run from 0 to count - 1, so with 3 points a corner of 3 is already refused.
      // The message counts triangles from 0.
      if (corner >= count) {
        return std::unexpected(
            fmt::format("Spenderdreieck {} verweist auf Punkt {}, die Haut hat nur {} Punkte", t, corner, count));
      }
    }
  }
  return {};
}

FitModel start_fit_model(const ParsedHautblock& donor) {
  FitModel model;
  model.points = donor.points;
  model.triangles = donor.triangles;
  model.extra = donor.extra;
  model.rounding = donor.rounding;
  // Keeps binding parallel to points from the start, so a step may index it by point number.
  model.binding.resize(donor.points.size());
  return model;
}

std::expected<OutfitFitResult, std::string> fit_outfit_skin_with_steps(const FitInputs& inputs,
                                                                       std::span<const FitStep> steps) {
  // Dereferences the donor at once, so inputs.donor must not be null.
  if (auto checked = check_donor(*inputs.donor); !checked) return std::unexpected(checked.error());
  FitModel model = start_fit_model(*inputs.donor);
  // The context refers to inputs and model rather than owning them; the side starts out empty.
  FitContext context{inputs, model, {}};
  if (auto done = run_fit_steps(context, steps); !done) return std::unexpected(done.error());
  OutfitFitResult result = std::move(model.result);
  // These two lines replace whatever a step put in the same fields of model.result; steps must
  // push to the model's own lists.
  result.report = std::move(model.report);
  result.eye_section_names = std::move(model.eye_section_names);
  return result;
}

std::expected<OutfitFitResult, std::string> fit_outfit_skin(std::span<const std::uint8_t> target_mesh,
                                                            const Package& target_package,
                                                            const ParsedHautblock& donor,
                                                            std::span<const std::string> body_materials,
                                                            std::span<const LightMaterial> light_materials,
                                                            std::optional<std::span<const std::uint8_t>> reference_mesh,
                                                            const EnvLookup& env, const DiagnosticSink& diagnostics) {
  // Holds addresses of the parameters, so it must not outlive this call.
  const FitInputs inputs{target_mesh, &target_package, &donor, body_materials, light_materials,
                         reference_mesh, env, diagnostics};
  return fit_outfit_skin_with_steps(inputs, fit_steps());
}

}  // namespace bs
