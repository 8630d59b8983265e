#pragma once
// Packages holding static meshes whose tail-block skip marks are right for where their bodies
// land, as in the game's packages.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/package_builder.h"
#include "testkit/static_mesh_kit.h"

namespace bs::testkit {

// One export: a kit mesh (its body written for its place in the package) or raw data.
struct KitObject {
  std::string class_name;
  std::string name;
  std::optional<KitStaticMesh> mesh;
  Bytes data;  // used when `mesh` is empty
};

KitObject mesh_object(std::string name, KitStaticMesh mesh);
KitObject data_object(std::string class_name, std::string name, Bytes data);

// One import, as PackageBuilder::add_import takes it.
struct KitImport {
  std::string class_package;
  std::string class_name;
  std::string object_name;
  std::int32_t outer = 0;
};

// An object of another class whose bytes happen to read as a static mesh body, but whose tail
// block does not read where the object stands (its skip mark points in front of it), as some
// models, polygons, textures and fonts of real packages do.
KitObject mesh_lookalike_object(std::string class_name, std::string name);

// The package with every object in order. A first build finds where each body lands; the
// second writes the bodies for those places (their lengths do not depend on it). The imports
// come first, in order, so the first is object -1, the next -2 and so on; the imports of the
// objects' classes follow them.
Bytes package_with_objects(const std::vector<KitObject>& objects, PackageLayout layout = PackageLayout::Plain,
                           const std::vector<KitImport>& imports = {});

}  // namespace bs::testkit
