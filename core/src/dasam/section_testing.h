#pragma once
// For the tests of the section and seam steps: a working model filled by hand with named bones,
// sections with palettes, donor points with their binding (also as the binding copies that
// earlier steps take) and triangles, and a runner that collects the diagnostic lines.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "dasam/fit_testing.h"

namespace bs::fit_testing {

struct SectionModel {
  FitModel model;
  std::vector<std::string> body_materials{"Body"};
  std::vector<LightMaterial> light_materials;
  std::vector<std::string> diagnostics;

  // Bones named in order; each its own parent unless given.
  void name_bones(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      MeshBone bone;
      bone.name = name;
      bone.parent = model.bones.size();
      model.bones.push_back(bone);
    }
  }

  std::uint64_t section(std::string material, std::vector<std::uint8_t> palette, std::vector<std::uint16_t> vertices = {}) {
    SectionEntry entry;
    entry.section.position = 100 * (model.sections.size() + 1);
    entry.material = std::move(material);
    entry.palette = std::move(palette);
    model.sections.push_back(std::move(entry));
    model.section_vertices.push_back(std::move(vertices));
    return model.sections.size() - 1;
  }

  // A donor point; the binding is also its binding before step 24, after it and before step 26.
  std::uint16_t point(SkinVertex position, InfluenceList binding, std::uint8_t donor_bone = 0) {
    position.bones = {donor_bone, 0, 0, 0};
    position.weights = {255, 0, 0, 0};
    model.points.push_back(position);
    model.binding_before_24.push_back(binding);
    model.binding_after_24.push_back(binding);
    model.binding_before_26.push_back(binding);
    model.binding.push_back(std::move(binding));
    model.eyeball_marks.push_back(0);
    model.template_lip_bindings.emplace_back();
    return static_cast<std::uint16_t>(model.points.size() - 1);
  }

  std::uint32_t triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint64_t section = 0,
                         std::uint16_t kind = 0) {
    model.triangles.push_back({{a, b, c}, kind});
    model.triangle_sections.push_back(section);
    return static_cast<std::uint32_t>(model.triangles.size() - 1);
  }

  FitStepResult run(FitStepFunction step, std::map<std::string, std::string> env = {}) {
    FitInputs inputs;
    inputs.body_materials = body_materials;
    inputs.light_materials = light_materials;
    inputs.env = env_of(std::move(env));
    inputs.diagnostics = [this](std::string_view line) { diagnostics.emplace_back(line); };
    FitContext context{inputs, model, {}};
    return step(context);
  }
};

}  // namespace bs::fit_testing
