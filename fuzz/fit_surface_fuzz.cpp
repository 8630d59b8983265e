// Arbitrary bytes as the target mesh of an outfit fit, with a tiny donor of four points: reading
// the target (step 1), lending its binding to the donor (step 9) and the weight steps (steps 10
// and 11) either fail with a text or leave triangles whose corners are vertices of the target,
// a nearest triangle that exists for every donor point, and bindings in canonical order without
// zero weights.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dasam/fit_outfit.h"
#include "dasam/fit_steps.h"

namespace {

bs::ParsedHautblock tiny_donor() {
  bs::ParsedHautblock donor;
  const float corners[4][3] = {{-1, 0, 30}, {1, 0, 30}, {1, 0, 32}, {0, 21, 31}};
  for (std::uint8_t i = 0; i < 4; ++i) {
    bs::SkinVertex p;
    p.x = corners[i][0];
    p.y = corners[i][1];
    p.z = corners[i][2];
    p.normal = {0x0080FF80u};
    p.bones = {static_cast<std::uint8_t>(3 + i), 1, 0, 0};
    p.weights = {250, 5, 0, 0};
    donor.points.push_back(p);
  }
  donor.triangles = {{{0, 1, 2}, 0}, {{0, 2, 3}, 1}};
  return donor;
}

bool canonical(const bs::InfluenceList& list) {
  for (std::size_t k = 0; k < list.size(); ++k) {
    if (list[k].weight == 0) return false;
    if (k > 0 && (list[k - 1].weight < list[k].weight ||
                  (list[k - 1].weight == list[k].weight && list[k - 1].bone >= list[k].bone))) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bs::ParsedHautblock donor = tiny_donor();
  static const bs::Package package = [] {
    bs::Package p;
    // The test kit's skeleton names, so that bone records in the seeds resolve.
    p.names = {"None", "B Root", "B Pelvis", "B Spine", "B Head", "B Neck"};
    p.exports.push_back({.object_name = "Material"});
    return p;
  }();
  bs::FitInputs inputs;
  inputs.target_mesh = std::span<const std::uint8_t>(data, size);
  inputs.target_package = &package;
  inputs.donor = &donor;
  inputs.env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "PAARE") return std::string();
    return std::nullopt;
  };
  inputs.diagnostics = [](std::string_view) {};

  bs::FitModel model = bs::start_fit_model(donor);
  bs::FitContext context{inputs, model, {}};
  if (!bs::run_fit_steps(context, bs::chosen_fit_steps({1, 9, 10, 11}))) return 0;

  if (model.target_triangles.empty()) std::abort();
  for (const bs::TargetTriangle& t : model.target_triangles) {
    for (const std::uint16_t c : t.corners) {
      if (c >= model.target_vertices.size()) std::abort();
    }
    if (t.section >= model.sections.size()) std::abort();
  }
  if (model.binding.size() != donor.points.size() || model.nearest_triangle.size() != donor.points.size()) std::abort();
  for (std::size_t i = 0; i < donor.points.size(); ++i) {
    if (model.nearest_triangle[i] >= model.target_triangles.size() || !canonical(model.binding[i])) std::abort();
  }
  return 0;
}
