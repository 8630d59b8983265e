/*
 * Builds the package and the bundle from shared pieces: one synthetic Sam is copied for each model
 * and given that model's materials, and one donor serves every outfit. The model list is plain
 * data that esam_models makes, tests may change through esam_model, and esam_package turns into
 * exports. Materials are exported before the models because each mesh stores the references that
 * add_export returned for them.
 */
#include "testkit/esam_kit.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "testkit/package_builder.h"
#include "testkit/pictures.h"
#include "testkit/sheet_assets.h"
#include "testkit/skeletal_mesh_kit.h"
#include "testkit/synthetic_sam.h"
#include "testkit/whole_fit_kit.h"

namespace bs::testkit {

namespace {

constexpr const char* kGlow = "SamGoggleGlow";

// The letter is separate from the name because Sam_Naked uses the materials of SamA.
EsamModel sam_model(const std::string& name, const std::string& letter) {
  return {name, {"Sam" + letter + "Body", kGlow, "Sam" + letter + "Eye"}};
}

std::size_t bone_index(const std::string& name) {
  const std::vector<SamBone>& bones = synthetic_sam_bones();
  for (std::size_t b = 0; b < bones.size(); ++b) {
    if (bones[b].name == name) return b;
  }
  throw std::logic_error("synthetic Sam has no bone " + name);
}

}  // namespace

std::vector<EsamModel> esam_models() {
  return {sam_model("SamA", "A"), sam_model("Sam_Naked", "A"), sam_model("SamB", "B"), sam_model("SamC", "C"),
          sam_model("SamD", "D"), {"SamMask", {"SamMaskBody", kGlow, "SamDEye"}}};
}

// The reference points into the caller's vector, so adding or removing models can invalidate it.
EsamModel& esam_model(std::vector<EsamModel>& models, const std::string& name) {
  const auto found = std::ranges::find(models, name, &EsamModel::name);
  if (found == models.end()) throw std::logic_error("no model " + name);
  return *found;
}

// The linear search keeps the order of first use, which a sorted set would lose. The six models of
// esam_models name 18 materials, of which 10 differ.
std::vector<std::string> esam_material_names(std::span<const EsamModel> models) {
  std::vector<std::string> names;
  for (const EsamModel& model : models) {
    for (const std::string& material : model.materials) {
      if (std::ranges::find(names, material) == names.end()) names.push_back(material);
    }
  }
  return names;
}

Bytes esam_package(std::span<const EsamModel> models, double detail) {
  const SyntheticSam sam = synthetic_sam(detail);
  PackageBuilder builder(PackageLayout::Scx);
  builder.add_name("None");  // the bodies' empty property lists name it
  std::map<std::string, std::int64_t> material_refs;
  for (const std::string& name : esam_material_names(models)) {
    material_refs[name] = builder.add_export("Shader", name, {});
  }
  KitSkeletalMesh mesh = sam.mesh;
  const std::vector<SamBone>& bones = synthetic_sam_bones();
  // Name indices belong to this builder's name table, so they are set here and not in the
  // generator. Bone b of the mesh must be bone b of synthetic_sam_bones.
  for (std::size_t b = 0; b < bones.size(); ++b) mesh.bones[b].name_index = builder.add_name(bones[b].name);

  for (const EsamModel& model : models) {
    // Each model gets a copy, so that neither its materials nor SamA's raised bone carry over to
    // the next one.
    KitSkeletalMesh own = mesh;
    own.materials.clear();
    for (const std::string& material : model.materials) own.materials.push_back(material_refs.at(material));
    if (model.name == "SamA") {
      // A pose of its own, so that the other models are fitted against a reference that differs.
      own.bones[bone_index("B Spine1")].position[2] += 1.5f;
    }
    builder.add_export(model.class_name, model.name, skeletal_mesh_body(own).body);
  }
  return builder.build();
}

std::vector<AssetItem> esam_bundle(double detail) {
  // The donor is built and encoded once, and the six entries share its bytes through the pointer.
  const auto donor = std::make_shared<const Bytes>(hautblock_bytes(whole_fit_donor(detail)));
  std::vector<AssetItem> bundle;
  for (const char* skin : {"SamDiving_B", "SamSwat", "SamShanghai", "SamCuzumel", "SamSpy03", "SamSpidey"}) {
    bundle.push_back({std::string("haut/") + skin, donor});
  }
  bundle.push_back(png_asset("hautblatt/gemeinsam_d.png", flat_picture(32, 32, {120, 110, 90, 255})));
  bundle.push_back(png_asset("hautblatt/gemeinsam_n.png", flat_picture(32, 32, {128, 128, 255, 255})));
  bundle.push_back(png_asset("hautblatt/gemeinsam_s.png", flat_picture(32, 32, {40, 40, 40, 255})));
  bundle.push_back(png_asset("hautblatt/SamSwat_s.png", flat_picture(512, 512, {60, 60, 60, 255})));
  return bundle;
}

}  // namespace bs::testkit
