#pragma once
// For the outfit fitting's tests: the synthetic Sam read as a package with a donor skin and
// reference bodies with one bone moved or turned, skin vertices at a place, and a lookup of
// developer variables from a table.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dasam/fit_outfit.h"
#include "testkit/synthetic_sam.h"
#include "upkg/package.h"

namespace bs::fit_testing {

inline SkinVertex at(float x, float y, float z) {
  SkinVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// The point with the donor's own bone and weight bytes set.
inline SkinVertex with_bytes(SkinVertex p, std::array<std::uint8_t, 4> bones, std::array<std::uint8_t, 4> weights) {
  p.bones = bones;
  p.weights = weights;
  return p;
}

inline EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

// Runs one step on the model with the developer variables `env`, collecting its diagnostic lines.
inline FitStepResult run_fit_step(FitModel& model, FitStepFunction step, std::map<std::string, std::string> env,
                                  std::vector<std::string>& diagnostics) {
  FitInputs inputs;
  inputs.env = env_of(std::move(env));
  inputs.diagnostics = [&diagnostics](std::string_view line) { diagnostics.emplace_back(line); };
  FitContext context{inputs, model, {}};
  return step(context);
}

struct SamFit {
  testkit::SyntheticSam sam = testkit::synthetic_sam(0.6);
  Package package = parse_package(sam.package).value();
  ParsedHautblock donor;

  FitInputs inputs() const {
    FitInputs in;
    in.target_mesh = sam.body;
    in.target_package = &package;
    in.donor = &donor;
    return in;
  }

  std::vector<std::uint8_t> with_bone(const std::string& name, std::array<float, 3> offset,
                                      std::optional<std::array<float, 4>> orientation = std::nullopt) const {
    return testkit::synthetic_sam_posed(sam, name, offset, orientation);
  }
};

}  // namespace bs::fit_testing
