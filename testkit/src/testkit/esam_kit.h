#pragma once
// A synthetic ESam.ukx for Sam's outfit insertion: Sam's models SamA, Sam_Naked and SamB to
// SamD as synthetic Sams (the same skin and skeleton, each with materials of its own), SamA
// posed differently so that the others are fitted against a reference pose, and "SamMask",
// another model that shares SamD's eye material. Tests change the model list for their cases
// (a model of another class, two models sharing a body material). The bundle holds a donor skin
// for every outfit ("haut/...") and the suit sheet pictures ("hautblatt/...").

#include <array>
#include <span>
#include <string>
#include <vector>

#include "bausatz/build_context.h"
#include "testkit/files.h"

namespace bs::testkit {

// The detail of the kit's Sams and donors: small, since every insertion runs whole fits.
inline constexpr double kEsamDetail = 0.4;

// One model of the package: its export name, its class, and the materials of its three
// sections (body, goggle glow, eye) in that order.
struct EsamModel {
  std::string name;
  std::array<std::string, 3> materials;
  std::string class_name = "SkeletalMesh";
};

// SamA, Sam_Naked (both "SamABody", "SamAEye"), SamB to SamD ("Sam<X>Body", "Sam<X>Eye"), all
// with "SamGoggleGlow", then SamMask ("SamMaskBody", "SamGoggleGlow", "SamDEye").
std::vector<EsamModel> esam_models();

// The model's entry in the list (which must hold it), for tests that change it.
EsamModel& esam_model(std::vector<EsamModel>& models, const std::string& name);

// Every material name of the models, each once, in order of first use.
std::vector<std::string> esam_material_names(std::span<const EsamModel> models);

// The package in the SCX layout: one "Shader" export per material, then the models in list
// order. SamA's skeleton has "B Spine1" raised by 1.5; every other model has Sam's own pose.
Bytes esam_package(std::span<const EsamModel> models, double detail = kEsamDetail);

// The skin blocks of every outfit, "haut/SamDiving_B", "haut/SamSwat", "haut/SamShanghai",
// "haut/SamCuzumel", "haut/SamSpy03", "haut/SamSpidey" (the whole-fit donor each), the shared
// sheets "hautblatt/gemeinsam_d.png", "_n.png", "_s.png" (32 x 32) and SWAT's own specular
// picture "hautblatt/SamSwat_s.png" (512 x 512).
std::vector<AssetItem> esam_bundle(double detail = kEsamDetail);

}  // namespace bs::testkit
