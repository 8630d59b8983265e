#pragma once
// OBJ models of the two pistols built from models, small but with an island of every kind their
// builders sort: the service pistol's body (model_1.obj) and parts (model_0.obj), and the
// FiveSeven's four models. Each set can be written into a folder or handed over as the
// program's built-in files.

#include <filesystem>
#include <map>
#include <string>

#include "bausatz/build_context.h"
#include "testkit/obj_text.h"

namespace bs::testkit {

// File name to OBJ text.
using ObjFiles = std::map<std::string, std::string>;

// The service pistol's suppressor alone: in front of z 0.122, from z 0.13 to 0.33.
ObjText& add_service_suppressor(ObjText& obj);

struct ServicePistolModels {
  std::string body;   // model_1.obj
  std::string parts;  // model_0.obj
};

// One island of each kind, with the sorting thresholds written exactly where they hold: the
// body's slide and frame with an island across the seam either way; the parts' suppressor,
// magazine, a hidden and a showing cartridge, a slide part, the barrel and a frame part.
ServicePistolModels service_pistol_models();
ObjFiles service_pistol_files();

// An island of each kind in model_0.obj (magazine, slide, frame, magazine triangles cut at and
// wholly above y 0.2, a triangle that welds away), a box for the other three. The suppressor
// spans z -1.0 to -0.2; the laser box measures 1 x 1 x 1 in game units.
ObjFiles fiveseven_models();

// The files as a set of built-in files, in name order.
AssetSet obj_asset_set(const ObjFiles& files);

// Writes every file into `folder`, which must exist.
void write_obj_files(const std::filesystem::path& folder, const ObjFiles& files);

}  // namespace bs::testkit
